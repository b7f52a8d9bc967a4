# The installed layout: one folder, ${QUORVANE_PROGRAM_INSTALL_DIR} under the prefix, holds the programs
# and every file the window finds beside itself, so it can be copied or removed as a whole; bin/ holds
# links to the programs, and share/ the desktop entry, icons and AppStream metadata that put the window
# in the desktop's application menu and software centre, the manual pages, the shell completion and
# the package's copyright and changelog.
include(GNUInstallDirs)

set(QUORVANE_INSTALL_STEPS ${CMAKE_CURRENT_LIST_DIR}/install_steps.cmake)
find_program(QUORVANE_HELP2MAN help2man REQUIRED)
# The AppStream component id: the maker's domain reversed, then the product.
set(QUORVANE_APPSTREAM_ID example.brindlecote.quorvane)

# Everything the install takes from the build: `cmake --build build --target delivery` before
# `cmake --install build` or packaging.
add_custom_target(delivery)

# Installs a program into the program folder, with a link to it in bin/. The link is relative, so the
# prefix can be moved or staged (DESTDIR); the program follows it to find its own folder.
function(quorvane_install_program target)
  add_dependencies(delivery ${target})
  install(TARGETS ${target} RUNTIME DESTINATION ${QUORVANE_PROGRAM_INSTALL_DIR})
  install(CODE "
    include(\"${QUORVANE_INSTALL_STEPS}\")
    quorvane_install_link(\"${QUORVANE_PROGRAM_INSTALL_DIR}\" \"${CMAKE_INSTALL_BINDIR}\" \"${target}\"
                          \"${CMAKE_CURRENT_BINARY_DIR}/install-links\")
  ")
endfunction()

# Installs the desktop entry made from template, naming the installed program by its full path (the
# prefix is known only when installing: cmake --install --prefix).
function(quorvane_install_desktop_entry template target)
  install(CODE "
    include(\"${QUORVANE_INSTALL_STEPS}\")
    quorvane_install_desktop_entry(\"${template}\" \"${QUORVANE_PROGRAM_INSTALL_DIR}/${target}\"
                                   \"${CMAKE_INSTALL_DATADIR}/applications\" \"${CMAKE_CURRENT_BINARY_DIR}/install-entry\")
  ")
endfunction()

# The manual page of a program, made by help2man from its --help and --version (include adds the
# sections those do not give) and installed compressed. Part of the target `delivery`.
function(quorvane_install_manual target name include)
  set(page ${CMAKE_CURRENT_BINARY_DIR}/${target}.1)
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -DHELP2MAN=${QUORVANE_HELP2MAN} -DPROGRAM=$<TARGET_FILE:${target}> -DNAME=${name}
            -DINCLUDE=${include} -DPAGE=${page} -P ${PROJECT_SOURCE_DIR}/cmake/make_manual.cmake
    DEPENDS ${target} ${include} ${PROJECT_SOURCE_DIR}/cmake/make_manual.cmake
    COMMENT "Making the manual page of ${target}"
    VERBATIM)
  add_custom_target(${target}_manual ALL DEPENDS ${page}.gz)
  add_dependencies(delivery ${target}_manual)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
