# The Debian package, made by CPack's DEB generator from the same install rules as `cmake --install`,
# under /usr: scripts/package builds the target `delivery` and runs cpack in build/, which writes
# build/quorvane_<version>_<architecture>.deb.

# The package's copyright and changelog (native: changelog.gz, compressed without a time stamp).
set(changelog ${CMAKE_BINARY_DIR}/packaging/changelog)
add_custom_command(OUTPUT ${changelog}.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/packaging/changelog ${changelog}
  COMMAND gzip -9 -n -f ${changelog}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog
  VERBATIM)
add_custom_target(quorvane_changelog ALL DEPENDS ${changelog}.gz)
add_dependencies(delivery quorvane_changelog)
set(docFolder ${CMAKE_INSTALL_DATADIR}/doc/quorvane)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${changelog}.gz DESTINATION ${docFolder})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The install steps see /usr as the prefix (the desktop entry names the program by its path there),
# while the files go into CPack's staging folder.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Brindlecote <${QUORVANE_SUPPORT_EMAIL}>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${QUORVANE_HOME_PAGE})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert measurement units inside spreadsheet workbooks")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Quorvane converts the numbers of spreadsheet workbooks from one unit to
another in place: Excel workbooks in the formats .xlsx, .xlsm, .xlsb and
the older .xls, and OpenDocument spreadsheets (.ods), each saved in its own
format. It knows 38 conversions: inches to centimeters, pounds to kilograms,
gallons to liters, Fahrenheit to Celsius and back, and more.
Every cell of the chosen scope (the entire workbook, the active sheet or a
block of cells) that shows a number gets the converted number; formulas,
text, dates and everything else stay as they were. A workbook is either
fully converted and saved, or left exactly as it was.
.
The package holds the window, quorvane, in the desktop's application menu,
and the command quorvane-convert for scripts and machines without a desktop.")
# The libraries the programs link, worked out by dpkg-shlibdeps. The plugins Qt loads at run time
# (the X11 platform, the .ico reader) come with libqt6gui6.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
