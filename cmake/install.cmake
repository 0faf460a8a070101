# What "cmake --install build [--prefix /usr/local]" puts in place for
# people who build from source: bin/cardsnap, its manual page, and in
# share/doc/cardsnap the licence and the changelog.  The Debian package
# installs the same through debian/rules, and leaves the two texts to
# debhelper, which has them as Debian wants.

include(GNUInstallDirs)

install(TARGETS cardsnap RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CARDSNAP_MANPAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CARDSNAP_LICENSE} ${CARDSNAP_CHANGELOG} DESTINATION ${CMAKE_INSTALL_DOCDIR})
