#!/usr/bin/env bash
# The Debian package that `cpack -G DEB` makes from the build: its fields, its dependencies
# (found by dpkg-shlibdeps), its contents, and lintian without an error.
#   check_package.sh BUILD_DIR
set -euo pipefail
build=$1
for tool in cpack dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || { echo "$tool not installed"; exit 77; }
done
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

(cd "$build" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log"; exit 1; }
deb=$(ls "$out"/*.deb)
status=0
fail() {
  echo "FAIL: $*" >&2
  status=1
}

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == zellkram ]] || fail "package name $(field Package)"
[[ $(basename "$deb") == zellkram_*_"$(dpkg --print-architecture)".deb ]] || fail "file name $deb"
depends=$(field Depends)
depended=$(sed 's/ ([^)]*)//g; s/, /\n/g' <<<"$depends")
for library in libc6 libstdc++6 libpng16-16 libgif7 zlib1g libjpeg62-turbo libwebp7 libwebpdemux2; do
  grep -qxF "$library" <<<"$depended" || fail "Depends lacks $library: $depends"
done
# Nothing recommended: a recommended package would be installed with it and might ask questions
# (console-setup-linux asks for a keyboard layout) on a minimal system.
for relation in Recommends Suggests Pre-Depends; do
  [[ -z $(field "$relation") ]] || fail "$relation: $(field "$relation")"
done
[[ -n $(field Section) && -n $(field Maintainer) ]] || fail "Section or Maintainer missing"
echo "Depends: $depends"

contents=$(dpkg-deb -c "$deb" | awk '{print $6}' | sort)
for file in ./usr/bin/Zellkram ./usr/bin/Zellzeig ./usr/bin/Zellwandel \
  ./usr/share/man/man1/zellkram.1.gz ./usr/share/man/man1/zellzeig.1.gz \
  ./usr/share/man/man1/zellwandel.1.gz ./usr/share/man/de/man1/zellkram.1.gz \
  ./usr/share/man/de/man1/zellzeig.1.gz ./usr/share/man/de/man1/zellwandel.1.gz \
  ./usr/share/doc/zellkram/copyright \
  ./usr/share/doc/zellkram/changelog.gz ./usr/share/mime/packages/zellkram.xml \
  ./usr/share/thumbnailers/zellkram.thumbnailer \
  ./usr/share/applications/example.zellkram.Zellkram.desktop \
  ./usr/share/applications/example.zellkram.Zellzeig.desktop \
  ./usr/share/metainfo/example.zellkram.Zellkram.metainfo.xml \
  ./usr/share/bash-completion/completions/Zellkram \
  ./usr/share/bash-completion/completions/Zellzeig \
  ./usr/share/bash-completion/completions/Zellwandel; do
  grep -qxF "$file" <<<"$contents" || fail "the package lacks $file"
done
dpkg-deb -c "$deb" | awk '{print $2}' | grep -vqx 'root/root' && fail "files not owned by root"

if command -v lintian >/dev/null; then
  # lintian refuses nothing as root, but says so; its findings are the lines with a tag.
  lintian --fail-on error --pedantic -I "$deb" >"$out/lintian.log" 2>&1 || {
    cat "$out/lintian.log" >&2
    fail "lintian found errors"
  }
  grep -E '^[EWIPX]: ' "$out/lintian.log" || true
  echo "lintian: $(grep -cE '^E: ' "$out/lintian.log" || true) errors, $(grep -cE '^W: ' "$out/lintian.log" || true) warnings"
else
  echo "lintian not installed: the package's tags were not checked"
fi
exit $status
