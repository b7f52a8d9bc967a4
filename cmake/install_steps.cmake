# Steps run by cmake --install (script mode), included by the rules of QuorvaneInstall.cmake.
# Files are made in a staging folder of the build and then installed with file(INSTALL), which adds
# DESTDIR, says what it installs and records it in install_manifest.txt.

# The full path of a folder under the prefix (or the folder itself when it is absolute).
function(quorvane_installed_path folder out)
  if(IS_ABSOLUTE "${folder}")
    set(${out} "${folder}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${folder}" PARENT_SCOPE)
  endif()
endfunction()

# A staging folder of its own for each destination, so that two installs at once (the tests' install
# into the build and the package's) do not make each other's files.
function(quorvane_staging_folder base out)
  string(MD5 key "$ENV{DESTDIR}|${CMAKE_INSTALL_PREFIX}")
  set(${out} "${base}/${key}" PARENT_SCOPE)
endfunction()

function(quorvane_install_link programFolder binFolder name staging)
  quorvane_staging_folder("${staging}" staging)
  quorvane_installed_path("${programFolder}" program)
  quorvane_installed_path("${binFolder}" bin)
  file(RELATIVE_PATH target "${bin}" "${program}/${name}")
  file(MAKE_DIRECTORY "${staging}")
  file(REMOVE "${staging}/${name}")
  file(CREATE_LINK "${target}" "${staging}/${name}" SYMBOLIC)
  file(INSTALL DESTINATION "${bin}" TYPE FILE FILES "${staging}/${name}")
endfunction()

# Exec= of a desktop entry for one program path: quoted when it holds a reserved character, with the
# characters that are special inside quotes escaped, '%' doubled, and then every backslash doubled
# again as the entry's string value requires.
function(quorvane_desktop_exec path out)
  if(path MATCHES "[\n\r]")
    message(FATAL_ERROR "A desktop entry cannot start a program whose path holds a line break: ${path}")
  endif()
  set(exec "${path}")
  if(exec MATCHES "[] \t\"'\\><~|&;$*?#()`[]")
    string(REPLACE "\\" "\\\\" exec "${exec}")
    string(REPLACE "\"" "\\\"" exec "${exec}")
    string(REPLACE "`" "\\`" exec "${exec}")
    string(REPLACE "$" "\\$" exec "${exec}")
    set(exec "\"${exec}\"")
  endif()
  string(REPLACE "%" "%%" exec "${exec}")
  string(REPLACE "\\" "\\\\" exec "${exec}")
  set(${out} "${exec}" PARENT_SCOPE)
endfunction()

function(quorvane_install_desktop_entry template program applications staging)
  quorvane_staging_folder("${staging}" staging)
  quorvane_installed_path("${program}" QUORVANE_PROGRAM)
  quorvane_desktop_exec("${QUORVANE_PROGRAM}" QUORVANE_EXEC)
  string(REPLACE "\\" "\\\\" QUORVANE_TRY_EXEC "${QUORVANE_PROGRAM}")
  get_filename_component(name "${template}" NAME_WLE)
  configure_file("${template}" "${staging}/${name}" @ONLY)
  quorvane_installed_path("${applications}" destination)
  file(INSTALL DESTINATION "${destination}" TYPE FILE FILES "${staging}/${name}")
endfunction()
