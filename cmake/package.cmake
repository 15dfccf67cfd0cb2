# The Debian package: `cpack -G DEB` in a release build tree (scripts/release.sh).
# Everything is installed under the prefix /usr; the page is embedded in the
# program and the plugins are linked into it, so nothing else is needed.
include(GNUInstallDirs)
set(_id "com.diridedovu.zudoze")
set(_pkg "${CMAKE_SOURCE_DIR}/packaging/linux")

install(FILES "${_pkg}/${_id}.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${CMAKE_SOURCE_DIR}/icons/32x32.png" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps"
        RENAME "${_id}.png")
install(FILES "${CMAKE_SOURCE_DIR}/icons/128x128.png" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps"
        RENAME "${_id}.png")
install(FILES "${CMAKE_SOURCE_DIR}/icons/128x128@2x.png"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps" RENAME "${_id}.png")
install(FILES "${CMAKE_SOURCE_DIR}/icons/icon.svg" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps"
        RENAME "${_id}.svg")

# The release date honours SOURCE_DATE_EPOCH, so a rebuild of a release is the same.
string(TIMESTAMP ZUDOZE_RELEASE_DATE "%Y-%m-%d" UTC)
configure_file("${_pkg}/${_id}.metainfo.xml" "${CMAKE_BINARY_DIR}/packaging/${_id}.metainfo.xml" @ONLY)
install(FILES "${CMAKE_BINARY_DIR}/packaging/${_id}.metainfo.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")

# Debian wants a copyright file and a compressed changelog in the package's doc
# folder ("changelog.gz": the version has no Debian revision, so the package is native).
set(_changelog "${CMAKE_BINARY_DIR}/packaging/changelog")
string(TIMESTAMP _changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE "${_changelog}"
     "zudoze (${PROJECT_VERSION}) stable; urgency=medium\n\n  * Release ${PROJECT_VERSION}.\n\n"
     " -- Zudoze maintainers <maintainers@zudoze.example>  ${_changelog_date}\n")
add_custom_command(
  OUTPUT "${_changelog}.gz"
  COMMAND gzip -9nc "${_changelog}" > "${_changelog}.gz"
  DEPENDS "${_changelog}")
add_custom_target(zudoze_changelog ALL DEPENDS "${_changelog}.gz")
install(FILES "${_pkg}/copyright" "${_changelog}.gz" DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/zudoze")
set(_man "${CMAKE_BINARY_DIR}/packaging/zudoze.1.gz")
add_custom_command(
  OUTPUT "${_man}"
  COMMAND gzip -9nc "${_pkg}/zudoze.1" > "${_man}"
  DEPENDS "${_pkg}/zudoze.1")
add_custom_target(zudoze_man ALL DEPENDS "${_man}")
install(FILES "${_man}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zudoze)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "Zudoze maintainers <maintainers@zudoze.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Markdown editor and personal knowledge base")
# The synopsis is the summary; this is the long description under it.
set(CPACK_PACKAGE_DESCRIPTION
    "Notes in folders, a Knowledge Base with front matter, live-preview editing,\nexports, encrypted backups and two-way sync with Google Drive or a shared\nfolder.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://download.zudoze.example/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
include(CPack)
