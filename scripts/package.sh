#!/usr/bin/env bash
# package.sh [OUTDIR]: builds a release and makes the two packages into OUTDIR (default build/packages/):
#   palvex-audio-tools_VERSION_ARCH.deb                        the installed layout, for apt-get install ./FILE
#   palvex-audio-tools-VERSION-portable-linux-MACHINE.tar.gz  the runnable folder, to unpack and run
# PALVEX_PACKAGE_BUILD_DIR chooses the build folder (default build/package/).
set -euo pipefail
# OUTDIR and the build folder, when given, are taken from where the caller stands.
if [ $# -gt 0 ]; then mkdir -p "$1"; out=$(cd "$1" && pwd); fi
if [ -n "${PALVEX_PACKAGE_BUILD_DIR:-}" ]; then
  mkdir -p "$PALVEX_PACKAGE_BUILD_DIR"
  build=$(cd "$PALVEX_PACKAGE_BUILD_DIR" && pwd)
fi
cd "$(dirname "$0")/.."
out=${out:-$PWD/build/packages}
build=${build:-$PWD/build/package}
mkdir -p "$out" "$build"

scripts/install-deps.sh

# Debian's hardening flags (fortified functions, stack protector, read-only relocations bound at start),
# as a Debian build would use them.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)
ldflags=$(dpkg-buildflags --get LDFLAGS)
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
scripts/build.sh "$build" -DCMAKE_BUILD_TYPE=Release -DPALVEX_TESTS=OFF -DPALVEX_BENCH=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr -DPALVEX_STAGE_DIR="$build/stage" "${launcher[@]}" \
  -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $cppflags" \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $cppflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" -DCMAKE_MODULE_LINKER_FLAGS="$ldflags"

cd "$build"
rm -rf packages
cpack --config CPackConfig.cmake >cpack.log 2>&1 || { cat cpack.log >&2; exit 1; }
shopt -s nullglob
# CPack's Installed-Size follows links, so the program counts twice (through the bin/ link) and a link's
# target counts as the link. It is recomputed the way dpkg-gencontrol does: each regular file or link by its
# own size in KiB rounded up, anything else as 1 KiB.
for deb in packages/*.deb; do
  tree=$(mktemp -d "$build/deb-tree.XXXXXX")
  dpkg-deb -R "$deb" "$tree"
  size=$(cd "$tree" && find . -path ./DEBIAN -prune -o -printf '%y %s\n' \
    | awk '$1 == "f" || $1 == "l" { k += int(($2 + 1023) / 1024); next } { k += 1 } END { print k }')
  sed -i "s/^Installed-Size: .*/Installed-Size: $size/" "$tree/DEBIAN/control"
  # CPack adds maintainer scripts calling ldconfig for any shared object under /usr/lib, the window's private
  # module included; nothing of ours is on the loader's path, so they have nothing to do.
  for script in postinst postrm; do
    if [ -f "$tree/DEBIAN/$script" ] && ! grep -qv -e '^#' -e '^set -e$' -e 'ldconfig' -e '^[[:space:]]*$' \
        -e '^if \[ "\$1" = "configure" \]' -e '^if \[ "\$1" = "remove" \]' -e '^fi$' "$tree/DEBIAN/$script"; then
      rm -f "$tree/DEBIAN/$script"
    fi
  done
  dpkg-deb --root-owner-group -Zxz --build "$tree" "$deb" >/dev/null
  rm -rf "$tree"
done
made=(packages/*.deb packages/*.tar.gz)
[ ${#made[@]} -eq 2 ] || { echo "package: expected a .deb and a .tar.gz, got: ${made[*]}" >&2; exit 1; }
for f in "${made[@]}"; do
  mv -f "$f" "$out/"
  echo "$out/$(basename "$f")"
done
