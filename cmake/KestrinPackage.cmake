# The Debian package, made by CPack from what the install rules put in place:
#   cmake --preset release && cmake --build --preset release && cpack --preset release
# gives build/release/kestrin_<version>_<architecture>.deb. Its library dependencies are
# found by dpkg-shlibdeps from the programs themselves; the fonts and Qt's Japanese texts,
# which no program links, are named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Kestrin developers")
set(CPACK_PACKAGE_CONTACT "The Kestrin developers <kestrin@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "look at an IIR filter made of biquad sections")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Kestrin shows a digital IIR filter built as a cascade of up to eight biquad\n"
       "sections: the gain and phase of the cascade, or a table of its coefficients, read\n"
       "from a plain text file. It runs PCM WAV files through the cascade, draws the input\n"
       "and output waves, writes the filtered wave, and prints the picture. The window\n"
       "speaks Japanese; kestrin-cli does the same analysis from the command line.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
if(KESTRIN_GUI)
  # The window and the pictures are laid out for IPA Gothic's metrics.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
endif()

include(CPack)
