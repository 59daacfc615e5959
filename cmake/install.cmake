# Installation and the Debian package: the four programs, their man pages, and
# under share/doc/quorix the README and the scheduling examples.
include(GNUInstallDirs)

set(quorix_programs quorix)
if(QUORIX_TOOLS)
  list(APPEND quorix_programs quorix-cfg quorix-sample quorix-view)
endif()
install(TARGETS ${quorix_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The man pages carry the project's version; installed compressed, as Debian
# keeps them. Reproducible: gzip -n leaves out the name and time stamp.
set(quorix_man_pages)
foreach(program IN LISTS quorix_programs)
  set(page ${CMAKE_CURRENT_BINARY_DIR}/man/${program}.1)
  configure_file(man/${program}.1.in ${page} @ONLY)
  add_custom_command(OUTPUT ${page}.gz
    COMMAND gzip -9 -n -c ${page} > ${page}.gz
    DEPENDS ${page}
    VERBATIM)
  list(APPEND quorix_man_pages ${page}.gz)
endforeach()
add_custom_target(quorix_man_pages ALL DEPENDS ${quorix_man_pages})
install(FILES ${quorix_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES contrib/quorix.crontab contrib/quorix.service contrib/quorix.timer
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# cpack -G DEB: the package's dependencies are read from the programs' shared
# libraries (dpkg-shlibdeps), so they match what the build linked.
set(QUORIX_PACKAGE_MAINTAINER "Quorix Team <quorix@localhost>" CACHE STRING "Maintainer field of the Debian package")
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
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cron | systemd")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
include(CPack)
