# The Debian package (`cpack -G DEB` in the build folder, or the `package` target): everything the install
# rules put under the prefix, with its run-time dependencies worked out by dpkg-shlibdeps from the
# programs' libraries, plus what the programs load without linking it.
set(CPACK_PACKAGE_NAME tessavo)
set(CPACK_PACKAGE_VENDOR "Tessavo")
set(CPACK_PACKAGE_CONTACT "Tessavo <tessavo@tessavo.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "print PDF invoices on as little paper as possible")
set(CPACK_PACKAGE_DESCRIPTION "\
Tessavo gathers PDF invoices into a list (file chooser, folder chooser, drag and drop,
or the file manager's open-with menu), previews them and prints them: two small invoices
share an A4 sheet, a large one gets a sheet of its own, and the sheets go to the printer
in batches. tessavo-impose does the same from the command line.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PROJECT_HOMEPAGE_URL})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so dpkg-shlibdeps cannot see them: the window's font for Chinese text, Qt's
# platform plugins (X11, Wayland through XWayland), the SQLite driver of the print history; the TIFF and
# WebP readers for scans and photos, and the metric stand-ins for the Latin fonts OFD invoices name.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "fonts-noto-cjk, qt6-qpa-plugins, libqt6sql6-sqlite, qt6-image-formats-plugins, fonts-liberation")
# Qt's own dialogs in Chinese; a print server to print to.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, cups")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
