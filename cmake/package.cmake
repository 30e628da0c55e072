# The Debian package uqarn_VERSION_amd64.deb (`scripts/package` makes it): what cmake/install.cmake
# installs, under /usr. Its dependencies are found by dpkg-shlibdeps from the programs themselves;
# the runtime and the tool link everything but the C library statically, so that is all they ask.
# CPack adds an ldconfig call for the companion under /usr/lib/uqarn; it is harmless there (the
# companion is loaded by its path, never through the linker's cache).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME uqarn)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Updater QARN for Linux maintainers <uqarn@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "applies and makes Updater QARN update executables")
set(CPACK_PACKAGE_DESCRIPTION
    "uqarn is the runtime of an update executable: it finds the file to update, rebuilds the new\n\
version from the old bytes and the patch data, proves it and puts it in place without ever losing\n\
the old file. uqarn-tool makes update files, language libraries and update executables, inspects\n\
them, signs them and applies updates without a user interface.")
# The programs go without their debug information: the tool is 75 MB with it, 5 MB without.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS minisign)
# The runtime draws its windows with the system's X libraries, loaded when a display is wanted;
# without them it shows its dialogs in the terminal, so they are recommended, not required.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "libx11-6, libxcursor1, libxext6, libxfixes3, libxft2, libxinerama1, libxrandr2, libxrender1, libfontconfig1")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
