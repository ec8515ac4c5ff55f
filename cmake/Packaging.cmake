# SPDX-License-Identifier: GPL-3.0-or-later
# A Debian package of the installed tree: from the build folder, `cpack -G DEB`.

set(CPACK_PACKAGE_NAME brindlemark)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Kestrelan)
set(CPACK_PACKAGE_CONTACT "Kestrelan <support@kestrelan.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "fade out the end of many MP3 files in one batch")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Installed programs carry no symbols; the build tree keeps them.
set(CPACK_STRIP_FILES ON)
# Not the umask of whoever builds the package.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PROJECT_HOMEPAGE_URL})
# The libraries come from dpkg-shlibdeps; the tools are run as programs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "sox, libsox-fmt-mp3, ffmpeg")
# Qt's own texts (message box buttons, the file dialog) in the user's language.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation, qt6-translations-l10n")
# brindlemark-cli's completion is read by bash-completion; the notification
# at the end of a run needs a notification service, which desktops bring.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion")
# CPack puts the summary above this as the synopsis line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[Brindlemark gives a list of MP3 files a fade-out at their end. The list
is built from picked files, whole folder trees, files dropped on the
window or opened with Brindlemark from the file manager. Choose how many
seconds before the end the fade starts, one of five fade shapes and where
the results go.
.
Each file is measured for its bitrate with ffmpeg and re-encoded with SoX
to stereo 48 kHz MP3 at that bitrate, with the fade applied and its tags
copied. The source files are never changed.
.
The package also holds brindlemark-cli, which does the same from a
terminal or a script.]=])

include(CPack)
