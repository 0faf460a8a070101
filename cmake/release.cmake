# What a release carries beside the programs, and what makes two builds of
# it the same bytes:
#
#   CARDSNAP_RELEASE_DATE        the date of this version's entry in CHANGELOG
#   CARDSNAP_SOURCE_DATE_EPOCH   the time stamped on every file of the archives
#   CARDSNAP_MAINTAINER          the Debian package's maintainer (cache)
#   build/debian/changelog.Debian, build/debian/copyright
#
# The caller has set CARDSNAP_VERSION.

set(CARDSNAP_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CARDSNAP_CHANGELOG ${PROJECT_SOURCE_DIR}/CHANGELOG)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${CARDSNAP_LICENSE} ${CARDSNAP_CHANGELOG})

# Writes <text> to <file> as it is (no @ or ${} expanded), and only when it
# changes, so that what is made from the file is not made again for nothing.
function(cardsnap_write_text file text)
  if(EXISTS ${file})
    file(READ ${file} old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE ${file} "${text}")
endfunction()

# Days since 1970-01-01 of a date in the Gregorian calendar.
function(cardsnap_days_since_1970 out year month day)
  if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
    math(EXPR month "${month} + 9")
  else()
    math(EXPR month "${month} - 3")
  endif()
  math(EXPR era "${year} / 400")
  math(EXPR year_of_era "${year} - ${era} * 400")
  math(EXPR day_of_year "(153 * ${month} + 2) / 5 + ${day} - 1")
  math(EXPR day_of_era "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
  math(EXPR days "${era} * 146097 + ${day_of_era} - 719468")
  set(${out} ${days} PARENT_SCOPE)
endfunction()

# The maintainer: whoever builds the package for others to install.
set(CARDSNAP_MAINTAINER "Nobody - set CARDSNAP_MAINTAINER <nobody@example.invalid>"
    CACHE STRING "The Debian package's maintainer, \"Name <address>\"")
if(NOT CARDSNAP_MAINTAINER MATCHES "^[^<>@,]*[^<>@, ] <[^<>@ ]+@[^<>@ ]+>$")
  message(FATAL_ERROR "CARDSNAP_MAINTAINER is not \"Name <address>\": '${CARDSNAP_MAINTAINER}'")
endif()
if(CARDSNAP_MAINTAINER MATCHES "set CARDSNAP_MAINTAINER")
  message(STATUS "Maintainer: nobody yet; for a package that others install, "
                 "configure with -DCARDSNAP_MAINTAINER=\"Name <address>\"")
endif()

# CHANGELOG: an entry for each release, newest first, each a heading line
# "cardsnap <version> (<yyyy-mm-dd>)", a blank line, then its items, each
# line indented, as Debian's changelog has them.  It becomes the Debian
# changelog: each entry as Debian revision 1 of its release, signed by the
# maintainer on the release's date.  That date is the release's, not the
# build's, so it stays the same from build to build and from commit to
# commit, as the dates in Debian's own changelogs do.
set(cardsnap_weekdays Thu Fri Sat Sun Mon Tue Wed)
set(cardsnap_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
function(cardsnap_debian_date out year month day)
  cardsnap_days_since_1970(days ${year} ${month} ${day})
  math(EXPR weekday "${days} % 7")
  list(GET cardsnap_weekdays ${weekday} weekday)
  math(EXPR month_index "${month} - 1")
  list(GET cardsnap_months ${month_index} month_name)
  set(${out} "${weekday}, ${day} ${month_name} ${year} 00:00:00 +0000" PARENT_SCOPE)
endfunction()

# Sets <out> to the Debian changelog and <ymd> to the first release's date
# as year;month;day.  The text is kept in strings, never in lists: an item
# may hold a ';'.
function(cardsnap_read_changelog out ymd)
  file(READ ${CARDSNAP_CHANGELOG} rest)
  set(debian "")
  set(release_ymd)
  while(NOT rest STREQUAL "")
    if(NOT rest MATCHES "^([^\n]*)\n")
      message(FATAL_ERROR "CHANGELOG does not end with a line end")
    endif()
    set(heading "${CMAKE_MATCH_1}")
    string(LENGTH "${CMAKE_MATCH_0}" length)
    string(SUBSTRING "${rest}" ${length} -1 rest)
    if(NOT heading MATCHES "^cardsnap ([0-9]+\\.[0-9]+) \\(([0-9][0-9][0-9][0-9])-(0[1-9]|1[0-2])-(0[1-9]|[12][0-9]|3[01])\\)$")
      message(FATAL_ERROR "CHANGELOG: not \"cardsnap <version> (<yyyy-mm-dd>)\": '${heading}'")
    endif()
    set(version ${CMAKE_MATCH_1})
    set(date ${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4})
    if(NOT release_ymd)
      if(NOT version STREQUAL CARDSNAP_VERSION)
        message(FATAL_ERROR "CHANGELOG's first entry is version ${version}, "
                            "but src/cardsnap.cpp says ${CARDSNAP_VERSION}")
      endif()
      set(release_ymd ${date})
    endif()
    # The items run up to the next line that is not indented.
    set(items "${rest}")
    set(rest "")
    if(items MATCHES "\n[^ \n]")
      string(FIND "${items}" "${CMAKE_MATCH_0}" next)
      math(EXPR next "${next} + 1")
      string(SUBSTRING "${items}" ${next} -1 rest)
      string(SUBSTRING "${items}" 0 ${next} items)
    endif()
    string(REGEX REPLACE "^\n+" "" items "${items}")
    string(REGEX REPLACE "\n+$" "" items "${items}")
    if(items STREQUAL "")
      message(FATAL_ERROR "CHANGELOG: version ${version} has no items")
    endif()
    cardsnap_debian_date(date ${date})
    if(NOT debian STREQUAL "")
      string(APPEND debian "\n")
    endif()
    string(APPEND debian "cardsnap (${version}-1) unstable; urgency=medium\n\n"
                         "${items}\n\n -- ${CARDSNAP_MAINTAINER}  ${date}\n")
  endwhile()
  if(NOT release_ymd)
    message(FATAL_ERROR "CHANGELOG has no entry")
  endif()
  set(${out} "${debian}" PARENT_SCOPE)
  set(${ymd} ${release_ymd} PARENT_SCOPE)
endfunction()

cardsnap_read_changelog(cardsnap_debian_changelog cardsnap_release_ymd)
string(REPLACE ";" "-" CARDSNAP_RELEASE_DATE "${cardsnap_release_ymd}")
cardsnap_write_text(${CMAKE_BINARY_DIR}/debian/changelog.Debian "${cardsnap_debian_changelog}")

# Lintian asks the first packaging of a program to close the bug that
# announced it for Debian (an ITP).  This package is built from the source
# by whoever installs it, with cpack, and never enters Debian's archive, so
# there is no such bug; the override says so in the package, and goes when
# CHANGELOG has a second release.
string(REGEX MATCHALL "\n -- " cardsnap_trailers "\n${cardsnap_debian_changelog}")
list(LENGTH cardsnap_trailers cardsnap_release_count)
set(CARDSNAP_LINTIAN_OVERRIDES)
if(cardsnap_release_count EQUAL 1)
  set(CARDSNAP_LINTIAN_OVERRIDES ${CMAKE_BINARY_DIR}/debian/lintian-overrides)
  cardsnap_write_text(${CARDSNAP_LINTIAN_OVERRIDES}
"# Built from the source with cpack, not uploaded to Debian: no ITP bug to close.
cardsnap: initial-upload-closes-no-bugs
")
else()
  file(REMOVE ${CMAKE_BINARY_DIR}/debian/lintian-overrides)
endif()

# SOURCE_DATE_EPOCH, as the reproducible-builds convention has it: the
# environment's when set, else the time of the last commit, else (a
# tarball, no .git) midnight UTC of the release date.  Taken when the
# build is configured; a commit configures it afresh.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(CARDSNAP_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
  set(cardsnap_epoch_from "the environment")
else()
  set(CARDSNAP_SOURCE_DATE_EPOCH)
  find_package(Git QUIET)
  # Only the project's own .git: a tarball unpacked inside some other
  # checkout must not take that one's commit.
  if(GIT_FOUND AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} log -1 --format=%ct
                    OUTPUT_VARIABLE CARDSNAP_SOURCE_DATE_EPOCH
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} rev-parse --absolute-git-dir
                    OUTPUT_VARIABLE cardsnap_git_dir
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(EXISTS "${cardsnap_git_dir}/logs/HEAD")
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${cardsnap_git_dir}/logs/HEAD)
    endif()
    set(cardsnap_epoch_from "the last commit")
  endif()
  if(NOT CARDSNAP_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    cardsnap_days_since_1970(cardsnap_days ${cardsnap_release_ymd})
    math(EXPR CARDSNAP_SOURCE_DATE_EPOCH "${cardsnap_days} * 86400")
    set(cardsnap_epoch_from "the release date in CHANGELOG")
  endif()
endif()
if(NOT CARDSNAP_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is not a number of seconds: '${CARDSNAP_SOURCE_DATE_EPOCH}'")
endif()
# DOS and zip keep times from 1980 on.
if(CARDSNAP_SOURCE_DATE_EPOCH LESS 315532800)
  message(FATAL_ERROR "SOURCE_DATE_EPOCH ${CARDSNAP_SOURCE_DATE_EPOCH} is before 1980, "
                      "which a DOS archive can't record")
endif()
message(STATUS "SOURCE_DATE_EPOCH: ${CARDSNAP_SOURCE_DATE_EPOCH}, from ${cardsnap_epoch_from}")

# The Debian copyright file, in the machine-readable format, from LICENSE:
# its copyright line and its terms, which Debian calls Expat.
file(READ ${CARDSNAP_LICENSE} cardsnap_license)
if(NOT cardsnap_license MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(Permission is hereby granted.*[^\n])\n*$")
  message(FATAL_ERROR "LICENSE: no \"Copyright (c) ...\" line followed by the MIT terms")
endif()
set(cardsnap_copyright "${CMAKE_MATCH_1}")
string(REPLACE "\n\n" "\n.\n" cardsnap_terms "${CMAKE_MATCH_2}")
string(REPLACE "\n" "\n " cardsnap_terms "${cardsnap_terms}")
cardsnap_write_text(${CMAKE_BINARY_DIR}/debian/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: cardsnap

Files: *
Copyright: ${cardsnap_copyright}
License: Expat
 ${cardsnap_terms}
")
