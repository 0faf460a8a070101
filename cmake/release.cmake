# The release, written once: the newest entry of debian/changelog, the
# project's changelog, holds its version and its date; project() and the
# texts that name them are made from these.  Included before project().
#
#   CARDSNAP_VERSION        1.1, from "cardsnap (1.1) unstable; ..."
#   CARDSNAP_RELEASE_DATE   the entry's date, as the changelog has it:
#                           "Wed, 23 Dec 2026 00:00:00 +0000"
#   CARDSNAP_RELEASE_DAY    the same day as yyyy-mm-dd
#   CARDSNAP_MANPAGE        the manual page, its .TH line naming both
#   CARDSNAP_CHANGELOG, CARDSNAP_LICENSE

set(cardsnap_source ${CMAKE_CURRENT_SOURCE_DIR})
set(CARDSNAP_CHANGELOG ${cardsnap_source}/debian/changelog)
set(CARDSNAP_LICENSE ${cardsnap_source}/LICENSE)

# dpkg-buildpackage reads the same entry: the package's version, and
# SOURCE_DATE_EPOCH from its date.  The package is native, so the
# version has no Debian revision, and project() takes it as it stands.
file(STRINGS ${CARDSNAP_CHANGELOG} cardsnap_changelog_head LIMIT_COUNT 1)
if(NOT cardsnap_changelog_head MATCHES "^cardsnap \\(([0-9]+(\\.[0-9]+)*)\\) ")
  message(FATAL_ERROR "debian/changelog does not begin with \"cardsnap (<version>) \", "
                      "a version of digits and dots: ${cardsnap_changelog_head}")
endif()
set(CARDSNAP_VERSION ${CMAKE_MATCH_1})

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

# A new entry configures the build afresh, and the texts with it.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CARDSNAP_CHANGELOG})

# man/cardsnap.1.in names the release as @CARDSNAP_VERSION@ and
# @CARDSNAP_RELEASE_DAY@; the page that is installed names it.
set(CARDSNAP_MANPAGE ${CMAKE_CURRENT_BINARY_DIR}/man/cardsnap.1)
configure_file(${cardsnap_source}/man/cardsnap.1.in ${CARDSNAP_MANPAGE} @ONLY)
