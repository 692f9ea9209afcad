# Where `cmake --install` puts the programs and how the desktop finds them:
# the launcher entry, the icon in the hicolor theme and the AppStream data.
include(GNUInstallDirs)
set(BRIMWELL_DESKTOP_DIR ${CMAKE_CURRENT_LIST_DIR})

install(TARGETS brimwell brimwell-cli brimwell-updater RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${BRIMWELL_DESKTOP_DIR}/brimwell.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${BRIMWELL_DESKTOP_DIR}/com.velstrom.Brimwell.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${BRIMWELL_DESKTOP_DIR}/../resources/icons/brimwell.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brimwell)
set(CPACK_PACKAGE_VENDOR Velstrom)
set(CPACK_PACKAGE_CONTACT "Velstrom <brimwell@velstrom.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Junk mail checker for POP3 mailboxes")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION mail)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The SVG pictures are drawn by Qt plug-ins, which no
# library links to, so dpkg-shlibdeps cannot find them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, hunspell-en-us | hunspell-dictionary")
set(CPACK_PACKAGE_INSTALL_DIRECTORY /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Users get the programs optimised and stripped (`./setup.sh deb`): the debug
# information of a development build would make the package several times
# larger for nobody. A package of another build type is refused.
set(CPACK_STRIP_FILES ON)
set(CPACK_BRIMWELL_BUILD_TYPE "${CMAKE_BUILD_TYPE}")
set(CPACK_PROJECT_CONFIG_FILE ${BRIMWELL_DESKTOP_DIR}/ReleaseOnly.cmake)
