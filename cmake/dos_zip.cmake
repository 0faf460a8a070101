# CARDSNAP.ZIP, a FreeDOS package of CARDSNAP.COM, which FDINST and FDNPKG
# install, and which plain MS-DOS unzips:
#
#   APPINFO/CARDSNAP.LSM      what the package is, for the package tools
#   BIN/CARDSNAP.COM          the program
#   DOC/CARDSNAP/CARDSNAP.TXT how to install and use it
#   DOC/CARDSNAP/LICENSE.TXT  the licence
#
# 8.3 names, upper case, the texts with DOS line ends.  The same bytes
# from every build of one release: the members are copies, in a folder of
# their own, each with the release's date from debian/changelog, packed
# in a fixed order with DOS attributes only (zip -k) and no extra fields
# (-X); TZ=UTC0, because zip records a member's time as local time, and
# DOS has no time zones.  The caller has made the target cardsnap-com.

set(cardsnap_dos_dir ${CMAKE_BINARY_DIR}/dos)
set(cardsnap_tree ${cardsnap_dos_dir}/package)
set(cardsnap_zip ${cardsnap_dos_dir}/CARDSNAP.ZIP)
set(cardsnap_com ${cardsnap_dos_dir}/CARDSNAP.COM)
set(cardsnap_texts ${cardsnap_dos_dir}/texts)
configure_file(${PROJECT_SOURCE_DIR}/dist/CARDSNAP.LSM ${cardsnap_texts}/CARDSNAP.LSM
               @ONLY NEWLINE_STYLE CRLF)
# The title's rule as long as the title, whatever the version.
string(LENGTH "CARDSNAP ${CARDSNAP_VERSION}" cardsnap_title_length)
string(REPEAT "=" ${cardsnap_title_length} CARDSNAP_TITLE_RULE)
configure_file(${PROJECT_SOURCE_DIR}/dist/CARDSNAP.TXT ${cardsnap_texts}/CARDSNAP.TXT
               @ONLY NEWLINE_STYLE CRLF)
configure_file(${CARDSNAP_LICENSE} ${cardsnap_texts}/LICENSE.TXT @ONLY NEWLINE_STYLE CRLF)

# Folders first, each before what it holds.
set(cardsnap_members APPINFO APPINFO/CARDSNAP.LSM BIN BIN/CARDSNAP.COM
    DOC DOC/CARDSNAP DOC/CARDSNAP/CARDSNAP.TXT DOC/CARDSNAP/LICENSE.TXT)
find_program(ZIP_PROGRAM zip)
if(ZIP_PROGRAM)
  set(cardsnap_zip_command ${ZIP_PROGRAM} -q -9 -X -k ${cardsnap_zip} ${cardsnap_members})
else()
  # libarchive adds Unix extra fields, the owner's ids too: the same bytes
  # only for the same user.
  set(cardsnap_zip_command ${CMAKE_COMMAND} -E tar cf ${cardsnap_zip} --format=zip
      ${cardsnap_members})
endif()
add_custom_command(
  OUTPUT ${cardsnap_zip}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${cardsnap_zip} ${cardsnap_tree}
  COMMAND ${CMAKE_COMMAND} -E make_directory
          ${cardsnap_tree}/APPINFO ${cardsnap_tree}/BIN ${cardsnap_tree}/DOC/CARDSNAP
  COMMAND ${CMAKE_COMMAND} -E copy ${cardsnap_texts}/CARDSNAP.LSM ${cardsnap_tree}/APPINFO
  COMMAND ${CMAKE_COMMAND} -E copy ${cardsnap_com} ${cardsnap_tree}/BIN
  COMMAND ${CMAKE_COMMAND} -E copy ${cardsnap_texts}/CARDSNAP.TXT ${cardsnap_texts}/LICENSE.TXT
          ${cardsnap_tree}/DOC/CARDSNAP
  COMMAND ${CMAKE_COMMAND} -E chdir ${cardsnap_tree}
          touch -d ${CARDSNAP_RELEASE_DATE} ${cardsnap_members}
  COMMAND ${CMAKE_COMMAND} -E chdir ${cardsnap_tree}
          ${CMAKE_COMMAND} -E env TZ=UTC0 ${cardsnap_zip_command}
  DEPENDS cardsnap-com ${cardsnap_com} ${cardsnap_texts}/CARDSNAP.LSM
          ${cardsnap_texts}/CARDSNAP.TXT ${cardsnap_texts}/LICENSE.TXT
  COMMENT "Packing dos/CARDSNAP.ZIP"
  VERBATIM)
add_custom_target(cardsnap-zip ALL DEPENDS ${cardsnap_zip})
