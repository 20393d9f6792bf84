# The Debian package, built by CPack from the install rules
# (tools/build-package). Included last by the top-level CMakeLists.txt.
#
# The package installs under /usr: the release preset configures that
# prefix, so the paths compiled into the programs (the word-processor helper's
# data directory, the systemd unit's ExecStart) name where the package puts
# the files, and the package is made from the tested release build.

include_guard(GLOBAL)

set(MARKCALC_MAINTAINER "markcalc developers <${MARKCALC_ORDER_EMAIL_ADDRESS}>")

# Debian's documentation of the package: copyright and the changelog, which
# carries the version and its date. The version has no Debian revision (the
# package is built from its own source), so the changelog is changelog.gz.
# The release's own date, in the changelog's RFC 5322 form.
execute_process(COMMAND date -u -R -d "${MARKCALC_RELEASE_DATE}"
                OUTPUT_VARIABLE markcalc_changelog_date OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
set(debian_dir ${PROJECT_SOURCE_DIR}/dist/linux/debian)
configure_file(${debian_dir}/changelog.in ${CMAKE_BINARY_DIR}/debian/changelog @ONLY)
configure_file(${debian_dir}/copyright.in ${CMAKE_BINARY_DIR}/debian/copyright @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/debian/changelog.gz
  COMMAND gzip -9nkf ${CMAKE_BINARY_DIR}/debian/changelog
  DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog
  COMMENT "Compressing the package's changelog"
  VERBATIM)
add_custom_target(markcalc_debian_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/debian/changelog.gz ${CMAKE_BINARY_DIR}/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME markcalc)
set(CPACK_PACKAGE_VENDOR "markcalc developers")
set(CPACK_PACKAGE_CONTACT "${MARKCALC_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # markcalc_<version>_amd64.deb
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${MARKCALC_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${MARKCALC_SITE_BASE_URL}")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "price calculator for custom marking products
markcalc prices labels and signs, marking tape, tags and stencils made to
order: enter the size, the quantity and the material to get the unit price,
the wholesale unit price, the order total and the weight, with an order
summary and a description of the material.
.
The package holds the calculator window (Russian interface), the
command-line quoter markcalc-cli and the HTTP quote service markcalc-server.")
# dpkg-shlibdeps finds the libraries the programs link; the rest is loaded
# at run time: Qt's SVG image plugin draws the window's icon.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6")
# What the window hands its orders to: the word processor driven through
# python3-uno, the desktop's opener for e-mail and web links, and Tahoma; and
# Qt's own texts (a field's context menu) in the user's language.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libreoffice-writer, python3-uno, xdg-utils, fonts-wine, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
