# The installed layout: one folder, ${QUORVANE_PROGRAM_INSTALL_DIR} under the prefix, holds the programs
# and every file the window finds beside itself, so it can be copied or removed as a whole; bin/ holds
# links to the programs, and share/ the desktop entry and icons that put the window in the desktop's
# application menu.
include(GNUInstallDirs)

set(QUORVANE_INSTALL_STEPS ${CMAKE_CURRENT_LIST_DIR}/install_steps.cmake)

# Installs a program into the program folder, with a link to it in bin/. The link is relative, so the
# prefix can be moved or staged (DESTDIR); the program follows it to find its own folder.
function(quorvane_install_program target)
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
