#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing.
set -euo pipefail
PKGS=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-multimedia-dev libqt6multimedia6 gstreamer1.0-plugins-good gstreamer1.0-plugins-base
  libxcb1-dev libmpg123-dev libgtest-dev libgmock-dev libbenchmark-dev
  fonts-dejavu-core fonts-dejavu-extra fonts-urw-base35
  # The package check: building, inspecting and validating the .deb and its desktop files.
  dpkg-dev lintian desktop-file-utils appstream fontconfig
  # The package check: the manual page rendered as man shows it, the shell completion run as bash runs it.
  man-db groff-base bash-completion
  # The package check on a fresh Debian 12: a minimal root made by debootstrap, the window's screenshot.
  debootstrap x11-apps
  # The window-frame test: a real X server, a window manager, and tools to read and drive the windows.
  xvfb xauth x11-utils openbox xdotool
  # Tags on the outputs (TagLib) and lossless output (libFLAC); independent readers for the tests.
  libtag1-dev libflac-dev flac python3-mutagen mpg123
  # Translations: Qt's lupdate/lrelease and Qt's own texts in other languages; locales for the tests.
  qt6-tools-dev qt6-l10n-tools qt6-tools-dev-tools qt6-translations-l10n locales
  # Screen readers: the accessibility bus and a client that walks it as one would.
  dbus dbus-x11 at-spi2-core python3-pyatspi gir1.2-atspi-2.0 python3-gi
  # Opening files from the desktop: MIME database and the freedesktop openers.
  shared-mime-info xdg-utils desktop-file-utils
  # Users' own decoders: Windows ones through Wine, and a decoder of our own built for Windows in the tests.
  wine64 gcc-mingw-w64-x86-64 gcc-mingw-w64-i686
  # Formats the program makes itself from a decoder's WAV, and their independent readers.
  libmp3lame-dev lame libopusenc-dev opus-tools
  # Hearing the window: a sound server with a null sink and a recorder of its monitor.
  pulseaudio pulseaudio-utils gstreamer1.0-pulseaudio
  # Benchmarks' peers.
  bfs fd-find hyperfine
)
# Extra packages a caller needs (for example xvfb for screenshots).
PKGS+=("$@")

missing=()
for p in "${PKGS[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
