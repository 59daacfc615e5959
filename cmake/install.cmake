# Installation and the Debian package: the four programs, their man pages, and
# under share/doc/quorix the README, the copyright, the changelog and (in
# examples/) the scheduling examples.
include(GNUInstallDirs)

set(quorix_programs quorix)
if(QUORIX_TOOLS)
  list(APPEND quorix_programs quorix-cfg quorix-sample quorix-view)
endif()
install(TARGETS ${quorix_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Writes `text` to `path` unless it holds that already, so that what is made
# from the file is not made again on every configure.
function(quorix_write_if_changed path text)
  if(EXISTS ${path})
    file(READ ${path} old_text)
    if(old_text STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE ${path} "${text}")
endfunction()

# The man pages carry the project's version; installed compressed, as Debian
# keeps them. Reproducible: gzip -n leaves out the name and time stamp.
set(quorix_man_pages)
foreach(program IN LISTS quorix_programs)
  set(page ${CMAKE_CURRENT_BINARY_DIR}/man/${program}.1)
  # Only the version is replaced: the pages show the bulletins' own codes
  # (@CLS@, @PAUSE@, @1F@), which configure_file would take for variables.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/man/${program}.1.in)
  file(READ man/${program}.1.in page_text)
  string(REPLACE "@PROJECT_VERSION@" "${PROJECT_VERSION}" page_text "${page_text}")
  quorix_write_if_changed(${page} "${page_text}")
  add_custom_command(OUTPUT ${page}.gz
    COMMAND gzip -9 -n -c ${page} > ${page}.gz
    DEPENDS ${page}
    VERBATIM)
  list(APPEND quorix_man_pages ${page}.gz)
endforeach()
add_custom_target(quorix_man_pages ALL DEPENDS ${quorix_man_pages})
install(FILES ${quorix_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(QUORIX_PACKAGE_MAINTAINER "Quorix Team <quorix-team@example.org>" CACHE STRING "Maintainer field of the Debian package")

# The copyright and the changelog, as every Debian package has them.
set(changelog ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog)
configure_file(cmake/debian/changelog.in ${changelog} @ONLY)
add_custom_command(OUTPUT ${changelog}.gz
  COMMAND gzip -9 -n -c ${changelog} > ${changelog}.gz
  DEPENDS ${changelog}
  VERBATIM)
add_custom_target(quorix_changelog ALL DEPENDS ${changelog}.gz)
install(FILES README.md cmake/debian/copyright ${changelog}.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The scheduling examples run the programs where this install puts them: made
# at install time, so that `cmake --install --prefix` and cpack get their own.
set(quorix_examples_dir ${CMAKE_CURRENT_BINARY_DIR}/contrib)
install(CODE "
  set(QUORIX_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  foreach(example quorix.crontab quorix.service)
    configure_file(\"${CMAKE_CURRENT_SOURCE_DIR}/contrib/\${example}.in\" \"${quorix_examples_dir}/\${example}\" @ONLY)
  endforeach()
")
install(FILES ${quorix_examples_dir}/quorix.crontab ${quorix_examples_dir}/quorix.service
        contrib/quorix.timer contrib/quorix.logrotate
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# cpack -G DEB: the package's dependencies are read from the programs' shared
# libraries (dpkg-shlibdeps), so they match what the build linked; its postinst
# makes the system user quorix that the examples run as.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorix)
set(CPACK_PACKAGE_VENDOR "Quorix Team")
set(CPACK_PACKAGE_CONTACT "${QUORIX_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "daily activity, file and caller bulletins for a multi-node BBS")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "quorix reads the data files of a multi-node dial-up BBS host once a day and
writes its bulletins in code page 437: node and system activity, who called
yesterday, the top callers, message writers, uploaders and downloaders, a
file list and the most downloaded files. With quorix-cfg (settings file),
quorix-sample (sample BBS) and quorix-view (bulletin viewer); cron and
systemd examples are in /usr/share/doc/quorix/examples.")
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_SOURCE_DIR}/cmake/debian/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cron | systemd")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
include(CPack)
