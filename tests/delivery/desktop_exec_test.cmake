# Exec= lines for program paths that need quoting or escaping, as they stand in the entry's file.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/install_steps.cmake)

set(failures 0)
function(expect path expected)
  quorvane_desktop_exec("${path}" exec)
  if(NOT exec STREQUAL expected)
    message(SEND_ERROR "for [${path}]\n  got      [${exec}]\n  expected [${expected}]")
  endif()
endfunction()

expect("/opt/quorvane/quorvane" "/opt/quorvane/quorvane")
expect("/home/ann/My Programs/quorvane" "\"/home/ann/My Programs/quorvane\"")
expect("/home/ann/100%/quorvane" "/home/ann/100%%/quorvane")
expect("/home/ann/a&b/quorvane" "\"/home/ann/a&b/quorvane\"")
# Inside quotes $ " ` and \ take a backslash, and the entry's string form doubles every backslash.
expect("/home/ann/$x \"y\"/quorvane" "\"/home/ann/\\\\$x \\\\\"y\\\\\"/quorvane\"")
expect("/home/ann/back\\slash/quorvane" "\"/home/ann/back\\\\\\\\slash/quorvane\"")
expect("/home/ann/it's/quorvane" "\"/home/ann/it's/quorvane\"")
