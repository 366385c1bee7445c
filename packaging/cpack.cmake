# The Debian package: `scripts/package` builds it with `cpack -G DEB`.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmo)
set(CPACK_PACKAGE_VENDOR "ベルモ制作室")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "karuta game with the Hundred Poets anthology (百人一首かるたとり)")
set(CPACK_PACKAGE_DESCRIPTION "Velmo is a single-player practice game of karuta-tori with the Hundred
Poets anthology: eight cards show lower verses written vertically, the upper
verse of one poem is revealed character by character, and the player takes
the matching card by mouse or digit key as fast as possible. The ten best
results are kept in a high-score table. Every text the player sees is
Japanese.

The package also holds QORB Runtime, a one-window notice program.")
# Installed where a Debian desktop looks, whatever prefix the build tree was set up with.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
if(NOT CPACK_DEBIAN_PACKAGE_MAINTAINER)
    set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Velmo maintainers <velmo@example.org>")
endif()
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries come from dpkg-shlibdeps; what no binary links to is named here: Qt's
# platform plugins, the SQLite driver of the training history, and the fonts every window is designed for (without them the Japanese
# text falls back to whatever font is there and no longer fits its labels).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Reading aloud: GStreamer's plugins decode a reader's recordings for Qt Multimedia; they are
# loaded at run time, so the library scan cannot find them. The built-in voice's engine is
# linked, and its voices ship in the package.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-wayland, libqt6sql6-sqlite, qt6-translations-l10n, fonts-ipafont-mincho, fonts-ipafont-gothic, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good")
include(CPack)
