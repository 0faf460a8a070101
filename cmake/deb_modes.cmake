# Run by cpack once the Debian package is made (CPACK_POST_BUILD_SCRIPTS).
#
# CPack gives the package's three ar members (debian-binary, control.tar.*,
# data.tar.*) the modes that its umask left on the files it packed, 0664
# under umask 002; dpkg-deb always writes 0644.  Each member's header is
# 60 bytes of text: the mode is 8 bytes at 40, the size 10 at 48; the data
# follows, padded to an even length.  The mode is set in place, so that
# the package's bytes don't depend on who ran cpack.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  file(SIZE ${package} size)
  file(READ ${package} magic LIMIT 8)
  if(NOT magic STREQUAL "!<arch>\n")
    message(FATAL_ERROR "${package} is not an ar archive")
  endif()
  set(offset 8)
  while(offset LESS size)
    file(READ ${package} header OFFSET ${offset} LIMIT 60)
    string(SUBSTRING "${header}" 48 10 member_size)
    string(STRIP "${member_size}" member_size)
    if(NOT member_size MATCHES "^[0-9]+$")
      message(FATAL_ERROR "${package}: no member size in the header at ${offset}")
    endif()
    math(EXPR mode_offset "${offset} + 40")
    execute_process(
      COMMAND sh -c "printf '100644  ' | dd of=\"$1\" bs=1 seek=\"$2\" conv=notrunc 2>/dev/null"
              sh ${package} ${mode_offset}
      RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "${package}: can't set the mode of the member at ${offset}")
    endif()
    math(EXPR offset "${offset} + 60 + ${member_size} + ${member_size} % 2")
  endwhile()
endforeach()
