# The release packages, made by CPack from the install rules:
#   cpack -G DEB    in a Release build:          dormcut_<version>_amd64.deb, everything under /usr
#   cpack -G ZIP    in the Windows cross build:  dormcut-<version>-win64.zip
# (`cmake --build DIR --target package` makes the one that fits the build.) The programs and the
# manual pages in them are whatever the project's install rules install; this file adds the
# documents each package carries and describes the packages. Only for dormcut built on its own:
# inside another project the packaging is that project's.
if(NOT CMAKE_SOURCE_DIR STREQUAL PROJECT_SOURCE_DIR)
  return()
endif()

set(CPACK_PACKAGE_NAME dormcut)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "mark inactive users of a TARNWICK BBS host as deleted")
set(CPACK_PACKAGE_DESCRIPTION
  "dormcut reads the configuration of a TARNWICK bulletin-board host, scans the
fixed-size records of its user base (users.dat and users.idx) and marks as
deleted, in place, every user who has not called for a given number of days.
On a terminal it shows a full-screen colour display; redirected, as in a
nightly job, it writes its final screen as plain lines.

dormcut-report previews such a purge without writing anything, as a table,
CSV or JSON. Every purge is recorded in a log beside the user base, and
dormcut-undo takes a purge back from it, byte for byte. dormcut-mkhost makes
a host of made-up users to try them all on first.")
set(CPACK_STRIP_FILES ON)
# The contact named in the packages; set it to the address that takes the users' reports.
set(DORMCUT_PACKAGE_CONTACT "the dormcut authors <dormcut@example.org>"
  CACHE STRING "Maintainer named in the release packages")
set(CPACK_PACKAGE_CONTACT "${DORMCUT_PACKAGE_CONTACT}")

set(dormcut_package_dir ${PROJECT_BINARY_DIR}/package)

if(WIN32)
  # The zip is unpacked into one folder of its own: the programs beside their README, the licence
  # and the nightly batch file, each as Windows text (CR LF).
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME dormcut-${PROJECT_VERSION}-win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(dormcut_windows_texts
    README.md README.txt
    LICENSE LICENSE.txt
    docs/examples/nightly-purge.bat nightly-purge.bat)
  set(dormcut_windows_files)
  while(dormcut_windows_texts)
    list(POP_FRONT dormcut_windows_texts source name)
    file(READ ${PROJECT_SOURCE_DIR}/${source} text)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE ${dormcut_package_dir}/${name} "${text}")
    list(APPEND dormcut_windows_files ${dormcut_package_dir}/${name})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${source})
  endwhile()
  install(FILES ${dormcut_windows_files} DESTINATION .)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION admin)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The C++ runtime is linked in, so dpkg-shlibdeps finds the C library alone.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

  # /usr/share/doc/dormcut: the copyright file in Debian's machine-readable form, its licence text
  # taken from LICENSE; the changelog; the examples of a nightly purge, to copy and edit.
  file(READ ${PROJECT_SOURCE_DIR}/cmake/debian/copyright.head copyright)
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
  string(FIND "${licence}" "Permission is hereby granted" start)
  string(SUBSTRING "${licence}" ${start} -1 licence)
  string(STRIP "${licence}" licence)
  string(REGEX REPLACE "\n\n" "\n.\n" licence "${licence}")
  string(REPLACE "\n" "\n " licence "${licence}")
  file(WRITE ${dormcut_package_dir}/copyright "${copyright} ${licence}\n")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/cmake/debian/copyright.head ${PROJECT_SOURCE_DIR}/LICENSE)
  install(FILES ${dormcut_package_dir}/copyright cmake/debian/changelog
    DESTINATION ${CMAKE_INSTALL_DOCDIR})
  file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/debian/changelog changelog_top LIMIT_COUNT 1)
  string(REPLACE "." "\\." version_pattern "${PROJECT_VERSION}")
  if(NOT changelog_top MATCHES "^dormcut \\(${version_pattern}\\) ")
    message(WARNING "cmake/debian/changelog has no entry for ${PROJECT_VERSION} at its top")
  endif()
  install(FILES docs/examples/dormcut-nightly.service docs/examples/dormcut-nightly.timer
    docs/examples/dormcut-failed@.service docs/examples/crontab
    DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

  # Debian keeps manual pages and changelogs compressed (gzip -9n); only the package does, so
  # `cmake --install` leaves them as they are in the source.
  if(CMAKE_VERSION VERSION_LESS 3.19)
    message(STATUS "dormcut: the Debian package needs CMake 3.19 or later")
  endif()
  set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian/compress.cmake)
  set(CPACK_DORMCUT_MAN_DIR ${CMAKE_INSTALL_MANDIR})
  set(CPACK_DORMCUT_DOC_DIR ${CMAKE_INSTALL_DOCDIR})
endif()

include(CPack)
