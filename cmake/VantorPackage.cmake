# "cpack -G DEB" in a build folder makes the Debian package of what
# "cmake --install" puts under /usr. Library dependencies come from
# dpkg-shlibdeps; what is only loaded or run at run time is listed by hand
# (Debian 12 names).
set(CPACK_PACKAGE_NAME "vantor2")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Brackwell")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Usenet newsreader")
set(CPACK_PACKAGE_DESCRIPTION
    "Vantor keeps news accounts, downloads the headers of subscribed groups into threaded lists, fetches
article bodies and decodes binary attachments (yEnc, uuencode, MIME). vantor-cli drives the same core
without windows.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "news")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Vantor developers <vantor@brackwell.invalid>")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The TLS backend opens libssl at run time; the windows need a Qt platform
# plugin; the news-link registration runs xdg-mime; TLS checks need the CAs.
set(_vantor_runtime "libssl3, ca-certificates, xdg-utils")
if(VANTOR_BUILD_GUI)
  string(APPEND _vantor_runtime ", qt6-qpa-plugins")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "adwaita-icon-theme, hunspell-en-us | hunspell-dictionary")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${_vantor_runtime}")
set(CPACK_GENERATOR "DEB")
include(CPack)
