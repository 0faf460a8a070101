# The release: its version, which every place that names it must agree
# on, and its date, from debian/changelog, the project's changelog.
#
#   CARDSNAP_VERSION        1.1
#   CARDSNAP_RELEASE_DATE   the date of its entry, as the changelog has it:
#                           "Wed, 23 Dec 2026 00:00:00 +0000"
#   CARDSNAP_RELEASE_DAY    the same day as yyyy-mm-dd
#   CARDSNAP_CHANGELOG, CARDSNAP_LICENSE, CARDSNAP_MANPAGE

set(CARDSNAP_CHANGELOG ${PROJECT_SOURCE_DIR}/debian/changelog)
set(CARDSNAP_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CARDSNAP_MANPAGE ${PROJECT_SOURCE_DIR}/man/cardsnap.1)

# The version the program carries: "@(#)cardsnap\t1.1 9/1/88".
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
# line names the version by hand.
file(STRINGS ${CARDSNAP_MANPAGE} cardsnap_th_line REGEX "^\\.TH ")
if(NOT cardsnap_th_line MATCHES "\"cardsnap ${CARDSNAP_VERSION}\"")
  message(FATAL_ERROR "man/cardsnap.1 does not name \"cardsnap ${CARDSNAP_VERSION}\" "
                      "on its .TH line: ${cardsnap_th_line}")
endif()

# The changelog's newest entry is this release: dpkg-buildpackage takes
# the package's version from it, and SOURCE_DATE_EPOCH from its date.
# The package is native, so the version is the program's as it stands.
file(STRINGS ${CARDSNAP_CHANGELOG} cardsnap_changelog_head LIMIT_COUNT 1)
if(NOT cardsnap_changelog_head MATCHES "^cardsnap \\(([^)]*)\\) ")
  message(FATAL_ERROR "debian/changelog does not begin with \"cardsnap (<version>) \": "
                      "${cardsnap_changelog_head}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL CARDSNAP_VERSION)
  message(FATAL_ERROR "debian/changelog's newest entry is version ${CMAKE_MATCH_1}, "
                      "but src/cardsnap.cpp says ${CARDSNAP_VERSION}")
endif()
set(cardsnap_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
file(STRINGS ${CARDSNAP_CHANGELOG} cardsnap_trailer REGEX "^ -- " LIMIT_COUNT 1)
if(NOT cardsnap_trailer MATCHES
   "^ -- [^<>]+ <[^<>]+>  ([A-Z][a-z][a-z], ([0-9]?[0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) [0-9:]+ [-+][0-9]+)$")
  message(FATAL_ERROR "debian/changelog: the newest entry has no \" -- Name <address>  <date>\" "
                      "line: ${cardsnap_trailer}")
endif()
set(CARDSNAP_RELEASE_DATE "${CMAKE_MATCH_1}")
set(cardsnap_day ${CMAKE_MATCH_2})
list(FIND cardsnap_months ${CMAKE_MATCH_3} cardsnap_month)
set(cardsnap_year ${CMAKE_MATCH_4})
if(cardsnap_month LESS 0)
  message(FATAL_ERROR "debian/changelog: no month in ${CARDSNAP_RELEASE_DATE}")
endif()
math(EXPR cardsnap_month "${cardsnap_month} + 1")
# DOS and zip keep dates from 1980 on.
if(cardsnap_year LESS 1980)
  message(FATAL_ERROR "debian/changelog dates the release ${CARDSNAP_RELEASE_DATE}, "
                      "which a DOS archive can't record")
endif()
string(REGEX REPLACE "^(.)$" "0\\1" cardsnap_month ${cardsnap_month})
string(REGEX REPLACE "^(.)$" "0\\1" cardsnap_day ${cardsnap_day})
set(CARDSNAP_RELEASE_DAY ${cardsnap_year}-${cardsnap_month}-${cardsnap_day})

# A new version in any of them configures the build afresh.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/src/cardsnap.cpp ${CARDSNAP_MANPAGE} ${CARDSNAP_CHANGELOG})
