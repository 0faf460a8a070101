# CARDSNAP.COM: the same core sources, compiled by the host's g++ for
# real mode on a 386 and linked by GNU ld into a flat .COM image.
#
# The compiler and linker are called directly, not through a target, so
# that no host flags (CMAKE_CXX_FLAGS, the build type's, the hardening)
# reach code that has no C library and runs under DOS.

if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  message(STATUS "CARDSNAP.COM needs g++ (for -m16); not built")
  return()
endif()

set(CARDSNAP_DOS_FLAGS
  -m16 -march=i386 -Os -std=c++17
  -ffreestanding -fno-exceptions -fno-rtti -fno-pic -fno-pie -nostdlib
  # Nothing that needs a run-time library or unwinding tables.
  -fno-asynchronous-unwind-tables -fno-stack-protector -fcf-protection=none
  # No SSE on a 386: 4-byte stack alignment is all the code needs.
  -mpreferred-stack-boundary=2 -fomit-frame-pointer
  # Arguments in registers: the calls are much of a program this small,
  # and it must fit in 4,096 bytes.
  -mregparm=3
  -Wall -Wextra)

set(dos_platform ${PROJECT_SOURCE_DIR}/src/platform/dos)
set(dos_script ${dos_platform}/com.ld)
set(dos_sources
  ${dos_platform}/cpu_check.S
  ${dos_platform}/startup.S
  ${dos_platform}/startup.cpp
  ${dos_platform}/breaks.S
  ${dos_platform}/breaks.cpp
  ${dos_platform}/files.cpp
  ${dos_platform}/reach.cpp
  ${dos_platform}/ram_map.cpp
  ${dos_platform}/far_memory.cpp
  ${CARDSNAP_CORE_SOURCES})
file(GLOB dos_headers ${PROJECT_SOURCE_DIR}/src/*.h ${dos_platform}/*.h)

set(dos_dir ${CMAKE_BINARY_DIR}/dos)
set(dos_objects)
file(MAKE_DIRECTORY ${dos_dir}/obj)
foreach(source ${dos_sources})
  get_filename_component(source ${source} ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR})
  # A custom command would only miss it at the build.
  if(NOT EXISTS ${source})
    message(FATAL_ERROR "CARDSNAP.COM's source ${source} is missing")
  endif()
  get_filename_component(file_name ${source} NAME)
  set(object ${dos_dir}/obj/${file_name}.o)
  # The assembly is assembled as it stands: .code16 in each file, and
  # .arch i8086 in the processor check, which makes any later
  # processor's instruction an error there.
  if(source MATCHES "[.]S$")
    set(flags -m32)
  else()
    set(flags ${CARDSNAP_DOS_FLAGS})
  endif()
  add_custom_command(
    OUTPUT ${object}
    COMMAND ${CMAKE_CXX_COMPILER} ${flags} -c ${source} -o ${object}
    DEPENDS ${source} ${dos_headers}
    COMMENT "Compiling ${file_name} for DOS"
    VERBATIM)
  list(APPEND dos_objects ${object})
endforeach()

# The startup section comes first by the script, whatever the order here.
set(cardsnap_com ${dos_dir}/CARDSNAP.COM)
add_custom_command(
  OUTPUT ${cardsnap_com}
  COMMAND ${CMAKE_LINKER} -m elf_i386 -T ${dos_script} --orphan-handling=error
          -o ${cardsnap_com} ${dos_objects}
  DEPENDS ${dos_objects} ${dos_script}
  COMMENT "Linking dos/CARDSNAP.COM"
  VERBATIM)
add_custom_target(cardsnap-com ALL DEPENDS ${cardsnap_com})
