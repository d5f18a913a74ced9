#!/usr/bin/env bash
# The Debian package: built from the finished build, unpacked into a scratch root, it holds the
# expected layout, its LV2 bundle is found by lv2info, its vantora-render runs, and lintian reports
# no error or warning.
set -euo pipefail
build=$1
uri=$2
root_dir=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "$1"; exit 1; }

deb=$("$root_dir/scripts/make-package.sh" "$build" "$scratch/out")
dpkg-deb -x "$deb" "$scratch/root"
r="$scratch/root"
for path in usr/bin/vantora usr/bin/vantora-render \
            "usr/lib/lv2/Vantora v3.lv2/manifest.ttl" "usr/lib/lv2/Vantora v3.lv2/dsp.ttl" \
            "usr/lib/lv2/Vantora v3.lv2/libVantora v3.so" \
            "usr/lib/vst3/Vantora v3.vst3/Contents/x86_64-linux/Vantora v3.so" \
            usr/share/applications/vantora.desktop usr/share/icons/hicolor/scalable/apps/vantora.svg \
            usr/share/man/man1/vantora.1.gz usr/share/man/man1/vantora-render.1.gz \
            usr/share/doc/vantora/copyright usr/share/doc/vantora/changelog.Debian.gz; do
  [[ -e "$r/$path" ]] || fail "the package lacks /$path"
done
[[ -x "$r/usr/bin/vantora" && -x "$r/usr/bin/vantora-render" ]] || fail "the programs are not executable"

info=$(LV2_PATH="$r/usr/lib/lv2:/usr/lib/lv2" lv2info "$uri") || fail "lv2info cannot read the packaged bundle"
grep -q "Binary: *file://$r/usr/lib/lv2/" <<<"$info" || fail "lv2info found another bundle:
$(head -8 <<<"$info")"

version=$("$r/usr/bin/vantora-render" --version | head -1)
[[ "$version" == "vantora-render "* ]] || fail "the packaged vantora-render answers '$version'"
dpkg-deb -f "$deb" Version | grep -q "^${version#vantora-render }-" || fail "package and program versions differ"

# Both man pages format without a warning.
for page in vantora vantora-render; do
  warnings=$(man --warnings -l "$r/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null || true)
  [[ -z "$warnings" ]] || fail "man page $page: $warnings"
done

report=$(lintian "$deb" 2>&1 | grep -E '^(E|W):' || true)
[[ -z "$report" ]] || fail "lintian:
$report"
