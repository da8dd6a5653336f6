# Installing the programs with their data, and the Debian package made from
# that install by `cpack -G DEB`.
include(GNUInstallDirs)

install(TARGETS faderon vrxcardd vrxctl vrxrender faderon-skin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# An installed bin/faderon finds these in share/faderon/.
install(DIRECTORY ${FADERON_PROGRAM_DIR}/Skins ${FADERON_PROGRAM_DIR}/Resources
        DESTINATION ${CMAKE_INSTALL_DATADIR}/faderon)
# What the simulated card accepts, clamps or ignores, for vrxctl's users;
# beside it the copyright file and the package's changelog (the package is
# native, so it is changelog.gz), compressed as Debian wants.
set(faderon_changelog ${CMAKE_BINARY_DIR}/debian/changelog.gz)
add_custom_command(
  OUTPUT ${faderon_changelog}
  COMMAND sh -c "mkdir -p \"$(dirname \"$1\")\" && gzip -9n -c \"$0\" > \"$1.tmp\" && mv \"$1.tmp\" \"$1\""
          ${CMAKE_SOURCE_DIR}/data/debian/changelog ${faderon_changelog}
  DEPENDS ${CMAKE_SOURCE_DIR}/data/debian/changelog
  COMMENT "Compressing the package's changelog"
  VERBATIM)
add_custom_target(faderon_package_docs ALL DEPENDS ${faderon_changelog})
# What the card accepts, its OSC addresses and its MIDI map, for vrxcardd's users.
install(FILES ${CMAKE_SOURCE_DIR}/docs/card.md ${CMAKE_SOURCE_DIR}/docs/osc.md
              ${CMAKE_SOURCE_DIR}/docs/midi.md ${CMAKE_SOURCE_DIR}/data/debian/copyright
              ${faderon_changelog}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/faderon)
# The browser remote's page, served by vrxcardd --http.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/web/ DESTINATION ${CMAKE_INSTALL_DATADIR}/faderon/web)
install(FILES ${CMAKE_SOURCE_DIR}/docs/web.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/faderon)
# Only the shipped presets: whatever a run saved in the build's Presets/ stays.
install(FILES ${FADERON_PRESETS} DESTINATION ${CMAKE_INSTALL_DATADIR}/faderon/Presets)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME faderon)
set(CPACK_PACKAGE_VENDOR "Faderon developers")
set(CPACK_PACKAGE_CONTACT "Faderon developers <faderon@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "mixer console for VRX64 sound cards")
set(CPACK_PACKAGE_DESCRIPTION
    "Faderon is a skinned mixer console for the VRX64 family of sound cards, with\n"
    "the simulated card as a socket-activated user service (vrxcardd), a\n"
    "command-line tool for the card (vrxctl) and tools for skin makers\n"
    "(faderon-skin).")
string(CONCAT CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's display plugins (xcb) are loaded at run time, out of dpkg-shlibdeps' sight.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# Their triggers refresh the ".fdn" type, the menu and the icons on install.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "shared-mime-info, desktop-file-utils, hicolor-icon-theme")
include(CPack)
