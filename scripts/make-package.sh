#!/usr/bin/env bash
# Builds the Debian package from a finished build: the standalone application (/usr/bin/vantora),
# vantora-render, the LV2 and VST3 bundles in Debian's plug-in folders, a desktop entry and icon,
# man pages, the licence and the changelog; dependencies are read from the binaries.
# Usage: make-package.sh BUILD_DIR OUT_DIR   (prints the package's path)
set -euo pipefail
build=$(realpath "$1")
out=$(realpath -m "$2")
root=$(cd "$(dirname "$0")/.." && pwd)
version=$(sed -n 's/^project(Vantora VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
package=vantora
debversion="$version-1"
arch=$(dpkg --print-architecture)
artefacts="$build/Vantora_artefacts/Release"

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
tree="$stage/tree"
doc="$tree/usr/share/doc/$package"
install -d "$tree/usr/bin" "$tree/usr/lib/lv2" "$tree/usr/lib/vst3" "$tree/usr/share/applications" \
           "$tree/usr/share/icons/hicolor/scalable/apps" "$tree/usr/share/man/man1" "$doc"

install -m 755 "$artefacts/Standalone/Vantora v3" "$tree/usr/bin/vantora"
install -m 755 "$build/tools/vantora-render" "$tree/usr/bin/vantora-render"
cp -r "$artefacts/LV2/Vantora v3.lv2" "$tree/usr/lib/lv2/"
cp -r "$artefacts/VST3/Vantora v3.vst3" "$tree/usr/lib/vst3/"
find "$tree" -type d -exec chmod 755 {} +
find "$tree/usr/lib" -type f -exec chmod 644 {} +
find "$tree/usr/bin" "$tree/usr/lib" -type f \( -name '*.so' -o -perm -u+x \) \
  -exec strip --strip-unneeded --remove-section=.comment --remove-section=.note {} +

install -m 644 "$root/packaging/vantora.desktop" "$tree/usr/share/applications/"
install -m 644 "$root/packaging/vantora.svg" "$tree/usr/share/icons/hicolor/scalable/apps/"
for page in vantora.1 vantora-render.1; do
  gzip -9n <"$root/packaging/$page" >"$tree/usr/share/man/man1/$page.gz"
done
install -m 644 "$root/packaging/copyright" "$doc/copyright"
install -d "$tree/usr/share/lintian/overrides"
install -m 644 "$root/packaging/lintian-overrides" "$tree/usr/share/lintian/overrides/$package"
gzip -9n <"$root/packaging/changelog" >"$doc/changelog.Debian.gz"
chmod 644 "$tree"/usr/share/man/man1/*.gz "$doc"/*

# dpkg-shlibdeps reads the shared libraries each binary needs and the packages that hold them.
mkdir -p "$stage/debian"
echo "Source: $package" >"$stage/debian/control"
binaries=("$tree/usr/bin/vantora" "$tree/usr/bin/vantora-render" "$tree"/usr/lib/lv2/*/*.so
          "$tree"/usr/lib/vst3/*/Contents/*/*.so)
depends=$(cd "$stage" && dpkg-shlibdeps -O "${binaries[@]/#/-e}" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
# The framework opens the X11 libraries itself when a window opens, so no binary names them.
depends="$depends, libx11-6, libxext6, libxcursor1, libxinerama1, libxrandr2, libxrender1"

install -d "$tree/DEBIAN"
cat >"$tree/DEBIAN/control" <<CONTROL
Package: $package
Version: $debversion
Architecture: $arch
Maintainer: Vantora <maintainers@vantora.audio>
Installed-Size: $(du -sk --exclude=DEBIAN "$tree" | cut -f1)
Depends: $depends
Section: sound
Priority: optional
Homepage: https://vantora.audio
Description: mix-and-master channel strip for recorded beatbox takes
 Vantora v3 runs one fixed chain (anti-pop and gate, tone EQ with a
 linear-phase option, de-esser, saturation, transient shaper, multiband
 and glue compression, enhancers, width, reverb, auto-gain, a loudness
 assist and an oversampled true-peak ceiling) driven by eleven macro
 knobs, and meters loudness (LUFS) and true peak against an output target.
 .
 This package holds the standalone application, the LV2 and VST3
 plug-ins, and vantora-render, which renders and measures audio files
 with the same processor.
CONTROL

(cd "$tree" && find usr -type f -exec md5sum {} + | sort -k 2 >DEBIAN/md5sums)
chmod 644 "$tree/DEBIAN/md5sums"

mkdir -p "$out"
deb="$out/${package}_${debversion}_${arch}.deb"
dpkg-deb --root-owner-group -Zxz --build "$tree" "$deb" >/dev/null
echo "$deb"
