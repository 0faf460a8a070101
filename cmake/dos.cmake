# CARDSNAP.COM: 8086 assembly for nasm (src/dos/), one program that
# cardsnap.asm %includes the other files into, assembled straight into
# a flat .COM image (-f bin, org 100h): no linker, no run-time library,
# and the same bytes from every build.  A build without nasm has no DOS
# program; the DOS tests then skip.

find_program(CARDSNAP_NASM nasm)
if(NOT CARDSNAP_NASM)
  message(STATUS "CARDSNAP.COM needs nasm (Debian: nasm); not built")
  return()
endif()

set(dos_source_dir ${PROJECT_SOURCE_DIR}/src/dos)
set(dos_sources)
# The core's twins first, then DOS's own: src/platform.h's two groups,
# the start and the handlers, and the names of DOS's calls.
foreach(name cardsnap.asm card_window.asm page_dump.asm
        dos/files.asm dos/memory.asm dos/start.asm dos/breaks.asm dos/int21h.inc)
  set(source ${dos_source_dir}/${name})
  # A custom command would only miss it at the build.
  if(NOT EXISTS ${source})
    message(FATAL_ERROR "CARDSNAP.COM's source ${source} is missing")
  endif()
  list(APPEND dos_sources ${source})
endforeach()

# The statuses are defined once, in src/status.h; the program takes them
# as nasm's %defines.  An edit of status.h runs CMake again, and so
# makes them anew, at the next build.
set(dos_dir ${CMAKE_BINARY_DIR}/dos)
set(status_header ${PROJECT_SOURCE_DIR}/src/status.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${status_header})
file(STRINGS ${status_header} status_lines REGEX "^#define status_[a-z_]+ [0-9]+$")
set(status_defines "; Made by CMake from src/status.h: edit that, not this.\n")
foreach(line ${status_lines})
  string(REGEX REPLACE "^#define " "%define " line "${line}")
  string(APPEND status_defines "${line}\n")
endforeach()
# Written only when its text changes, so that a new run of CMake with the
# same statuses doesn't assemble the program again.
set(status_inc ${dos_dir}/status.inc)
set(status_inc_before "")
if(EXISTS ${status_inc})
  file(READ ${status_inc} status_inc_before)
endif()
if(NOT status_inc_before STREQUAL status_defines)
  file(WRITE ${status_inc} "${status_defines}")
endif()

set(cardsnap_com ${dos_dir}/CARDSNAP.COM)
add_custom_command(
  OUTPUT ${cardsnap_com}
  COMMAND ${CARDSNAP_NASM} -f bin -I ${dos_source_dir}/ -I ${dos_dir}/
          -o ${cardsnap_com} ${dos_source_dir}/cardsnap.asm
  DEPENDS ${dos_sources} ${status_inc}
  COMMENT "Assembling dos/CARDSNAP.COM"
  VERBATIM)
add_custom_target(cardsnap-com ALL DEPENDS ${cardsnap_com})
