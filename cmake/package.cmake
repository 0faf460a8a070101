# Installing cardsnap, its manual page, the Debian package and the DOS
# archive.
#
#   cmake --install build [--prefix /usr/local]   bin/cardsnap, the manual page,
#                                                  share/doc/cardsnap/LICENSE, CHANGELOG
#   cpack --config build/CPackConfig.cmake        build/cardsnap_<v>-1_<arch>.deb
#   build/dos/CARDSNAP.ZIP                         made by the build itself

include(GNUInstallDirs)

# The version lives in one place, the identification string that the
# program carries: "@(#)cardsnap\t1.1 9/1/88".
file(STRINGS ${PROJECT_SOURCE_DIR}/src/cardsnap.cpp cardsnap_sccs_line
     REGEX "@\\(#\\)cardsnap\\\\t")
if(NOT cardsnap_sccs_line MATCHES "@\\(#\\)cardsnap\\\\t([0-9]+\\.[0-9]+) ([0-9/]+)\"")
  message(FATAL_ERROR "no \"@(#)cardsnap\\t<version> <date>\" string in src/cardsnap.cpp")
endif()
set(CARDSNAP_VERSION ${CMAKE_MATCH_1})
if(NOT CARDSNAP_VERSION VERSION_EQUAL PROJECT_VERSION)
  message(FATAL_ERROR "src/cardsnap.cpp says version ${CARDSNAP_VERSION}, "
                      "but project() in CMakeLists.txt says ${PROJECT_VERSION}")
endif()

# The manual page is kept ready to read in the source tree, so its title
# line names the version by hand; make sure it names this one.
set(CARDSNAP_MANPAGE ${PROJECT_SOURCE_DIR}/man/cardsnap.1)
file(STRINGS ${CARDSNAP_MANPAGE} cardsnap_th_line REGEX "^\\.TH ")
if(NOT cardsnap_th_line MATCHES "\"cardsnap ${CARDSNAP_VERSION}\"")
  message(FATAL_ERROR "man/cardsnap.1 does not name \"cardsnap ${CARDSNAP_VERSION}\" "
                      "on its .TH line: ${cardsnap_th_line}")
endif()

# A new version in either file configures the build afresh.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/src/cardsnap.cpp ${CARDSNAP_MANPAGE})

# The licence, the changelogs, the maintainer and the release's time.
include(${CMAKE_CURRENT_LIST_DIR}/release.cmake)

# Three components:
#   cardsnap   the tool and its page, in every install and in the package;
#   doc        LICENSE and CHANGELOG, as they are, in a plain install;
#   debian     the same two as Debian has them, only in the package:
#              copyright, changelog.gz and changelog.Debian.gz.
install(TARGETS cardsnap RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT cardsnap)

# strip(1) keeps the compilers' .comment notes, which a package has no use
# for; Debian's own packages drop them too.
if(CMAKE_OBJCOPY)
  install(CODE "
    set(installed \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:cardsnap>\")
    if(CMAKE_INSTALL_DO_STRIP AND EXISTS \"\${installed}\")
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment \"\${installed}\"
                      RESULT_VARIABLE failed)
      if(failed)
        message(FATAL_ERROR \"objcopy --remove-section=.comment \${installed} failed\")
      endif()
    endif()" COMPONENT cardsnap)
endif()

# Installed compressed, as Debian wants and as man(1) reads everywhere;
# -n keeps the name and time out of gzip's header, so the bytes repeat.
find_program(GZIP_PROGRAM gzip)
if(NOT GZIP_PROGRAM)
  message(STATUS "gzip not found: the manual page and changelogs are installed uncompressed")
endif()
# cardsnap_install_gzipped(<file> <installed name> <folder> <component> [EXCLUDE_FROM_ALL])
function(cardsnap_install_gzipped source name destination component)
  if(NOT GZIP_PROGRAM)
    install(FILES ${source} DESTINATION ${destination} RENAME ${name}
            COMPONENT ${component} ${ARGN})
    return()
  endif()
  set(copy ${CMAKE_BINARY_DIR}/gz/${component}/${name})
  add_custom_command(
    OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
    COMMAND ${GZIP_PROGRAM} -9 -n -f ${copy}
    DEPENDS ${source}
    COMMENT "Compressing ${name}"
    VERBATIM)
  add_custom_target(cardsnap-gz-${component}-${name} ALL DEPENDS ${copy}.gz)
  install(FILES ${copy}.gz DESTINATION ${destination} COMPONENT ${component} ${ARGN})
endfunction()

cardsnap_install_gzipped(${CARDSNAP_MANPAGE} cardsnap.1 ${CMAKE_INSTALL_MANDIR}/man1 cardsnap)

install(FILES ${CARDSNAP_LICENSE} ${CARDSNAP_CHANGELOG}
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT doc)

install(FILES ${CMAKE_BINARY_DIR}/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)
cardsnap_install_gzipped(${CARDSNAP_CHANGELOG} changelog ${CMAKE_INSTALL_DOCDIR} debian
                         EXCLUDE_FROM_ALL)
cardsnap_install_gzipped(${CMAKE_BINARY_DIR}/debian/changelog.Debian changelog.Debian
                         ${CMAKE_INSTALL_DOCDIR} debian EXCLUDE_FROM_ALL)
if(CARDSNAP_LINTIAN_OVERRIDES)
  install(FILES ${CARDSNAP_LINTIAN_OVERRIDES} RENAME cardsnap
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
          COMPONENT debian EXCLUDE_FROM_ALL)
endif()

# The Debian package: cpack in the build folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME cardsnap)
set(CPACK_PACKAGE_VERSION ${CARDSNAP_VERSION})
set(CPACK_PACKAGE_VENDOR "the cardsnap authors")
set(CPACK_PACKAGE_CONTACT "${CARDSNAP_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "copy the memory of a paged memory card into a file")
set(CPACK_PACKAGE_DESCRIPTION
  "cardsnap copies the first 512 pages of a paged memory card fitted in a PC\n"
  "into a file, 4,194,304 bytes. The card shows 8,192 bytes of its memory\n"
  "through a window in the first megabyte, and two page registers just past\n"
  "the window choose the page. cardsnap reaches them through /dev/mem, as\n"
  "root, keeps a page count on the console, and ends with an exit status for\n"
  "each way of failing.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGE_INSTALL_DIRECTORY cardsnap)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_CMAKE_PROJECTS
  "${CMAKE_BINARY_DIR};cardsnap;cardsnap;/;${CMAKE_BINARY_DIR};cardsnap;debian;/")
# Folders as Debian has them, whatever the umask of whoever runs cpack.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# The modes of the package's own members, whatever the umask.
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb_modes.cmake)
# CPack stamps the package's files and members with SOURCE_DATE_EPOCH when
# it is in its environment; when it is not, with the time it was
# configured with, so that a plain cpack repeats its bytes too.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackProjectConfig.cmake)
cardsnap_write_text(${CPACK_PROJECT_CONFIG_FILE}
"if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} ${CARDSNAP_SOURCE_DATE_EPOCH})
endif()
")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)

# The DOS archive: CARDSNAP.COM, its text and the licence, with 8.3 names
# and DOS line ends, for a floppy or a download.  The same bytes from every
# build of one commit: the members are copies, in a folder of their own,
# with one mode and the time SOURCE_DATE_EPOCH, packed in a fixed order;
# TZ=UTC0, because zip records a member's time as local time, and DOS has
# no time zones.
if(TARGET cardsnap-com)
  set(cardsnap_dos_dir ${CMAKE_BINARY_DIR}/dos)
  set(cardsnap_zip_dir ${cardsnap_dos_dir}/zip)
  set(cardsnap_com ${cardsnap_dos_dir}/CARDSNAP.COM)
  set(cardsnap_txt ${cardsnap_dos_dir}/CARDSNAP.TXT)
  set(cardsnap_license_txt ${cardsnap_dos_dir}/LICENSE.TXT)
  set(cardsnap_zip ${cardsnap_dos_dir}/CARDSNAP.ZIP)
  configure_file(${PROJECT_SOURCE_DIR}/dist/CARDSNAP.TXT ${cardsnap_txt}
                 @ONLY NEWLINE_STYLE CRLF)
  configure_file(${CARDSNAP_LICENSE} ${cardsnap_license_txt} @ONLY NEWLINE_STYLE CRLF)
  set(cardsnap_members CARDSNAP.COM CARDSNAP.TXT LICENSE.TXT)

  find_program(ZIP_PROGRAM zip)
  if(ZIP_PROGRAM)
    # -X: no Unix owners or times beyond what DOS knows.
    set(cardsnap_zip_command ${ZIP_PROGRAM} -q -X ${cardsnap_zip} ${cardsnap_members})
  else()
    # libarchive adds Unix extra fields, the owner's ids too: the same bytes
    # only for the same user.
    set(cardsnap_zip_command ${CMAKE_COMMAND} -E tar cf ${cardsnap_zip} --format=zip
        ${cardsnap_members})
  endif()
  add_custom_command(
    OUTPUT ${cardsnap_zip}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${cardsnap_zip} ${cardsnap_zip_dir}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${cardsnap_zip_dir}
    COMMAND ${CMAKE_COMMAND} -E copy ${cardsnap_com} ${cardsnap_txt} ${cardsnap_license_txt}
            ${cardsnap_zip_dir}
    COMMAND ${CMAKE_COMMAND} -E chdir ${cardsnap_zip_dir} chmod 0644 ${cardsnap_members}
    COMMAND ${CMAKE_COMMAND} -E chdir ${cardsnap_zip_dir}
            touch -d @${CARDSNAP_SOURCE_DATE_EPOCH} ${cardsnap_members}
    COMMAND ${CMAKE_COMMAND} -E chdir ${cardsnap_zip_dir}
            ${CMAKE_COMMAND} -E env TZ=UTC0 ${cardsnap_zip_command}
    DEPENDS cardsnap-com ${cardsnap_com} ${cardsnap_txt} ${cardsnap_license_txt}
    COMMENT "Packing dos/CARDSNAP.ZIP"
    VERBATIM)
  add_custom_target(cardsnap-zip ALL DEPENDS ${cardsnap_zip})
endif()
