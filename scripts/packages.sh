# Debian packages the project needs, sourced by the other scripts.
# Build and run: compiler, CMake, Qt 6 and the libraries the build links.
VANTOR_BUILD_PACKAGES="g++ cmake ninja-build pkg-config ccache breeze-icon-theme libqt6svg6
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins
  libsqlite3-dev libicu-dev libzip-dev libcurl4-openssl-dev libsodium-dev
  libhunspell-dev hunspell-en-us xdg-utils
  libgtest-dev libgmock-dev googletest libbenchmark-dev"
# Test peers and independent tools the tests run against.
VANTOR_PEER_PACKAGES="inn2 uudeview sharutils python3 python3-aiosmtpd openssl desktop-file-utils appstream
  xvfb xauth x11-utils xdotool procps iproute2 imagemagick"
