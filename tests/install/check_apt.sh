#!/usr/bin/env bash
# The Debian package installed for real with apt, used, and removed again: afterwards nothing of
# it is left on the system. The triggers of shared-mime-info and desktop-file-utils (where these
# are installed) take the file type and the viewer's launcher into their databases and out again. It changes the system, so it runs only as root and only where the
# package is not installed already; continuous integration runs it, ctest does not.
#   check_apt.sh BUILD_DIR
set -euo pipefail
build=$1
[[ $(id -u) -eq 0 ]] || { echo "not root: the package was not installed"; exit 77; }
for tool in cpack apt-get dpkg-query; do
  command -v "$tool" >/dev/null || { echo "$tool not installed"; exit 77; }
done
if dpkg-query -W -f='${Status}' zellkram 2>/dev/null | grep -q 'installed'; then
  echo "zellkram is installed already: left as it is, not tested"
  exit 77
fi

# apt-get waits for dpkg's lock when another apt holds it, instead of failing at once.
apt_get=(env DEBIAN_FRONTEND=noninteractive apt-get -q -o DPkg::Lock::Timeout=600)

out=$(mktemp -d)
installed=0
cleanup() {
  if [[ $installed -eq 1 ]]; then
    "${apt_get[@]}" remove -y zellkram >/dev/null 2>&1 || true
  fi
  rm -rf "$out"
}
trap cleanup EXIT
status=0
fail() {
  echo "FAIL: $*" >&2
  status=1
}

(cd "$build" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log"; exit 1; }
deb=$(ls "$out"/*.deb)
files=$(dpkg-deb -c "$deb" | awk '{print substr($6, 2)}' | grep -v '/$')

installed=1
"${apt_get[@]}" install -y --no-install-recommends "$deb" \
  >"$out/install.log" 2>&1 || { cat "$out/install.log" >&2; fail "apt-get install"; exit 1; }
[[ $(dpkg-query -W -f='${Status}' zellkram) == "install ok installed" ]] || fail "not installed"
for program in Zellkram Zellzeig Zellwandel; do
  [[ $(command -v "$program") == /usr/bin/$program ]] || fail "$program is not /usr/bin/$program"
  [[ $("/usr/bin/$program" --version) == "$program "* ]] || fail "$program --version"
  [[ $(man -w "${program,,}" 2>/dev/null) == /usr/share/man/man1/${program,,}.1.gz ]] ||
    fail "man -w ${program,,}"
  [[ $(man -L de -w "${program,,}" 2>/dev/null) == /usr/share/man/de/man1/${program,,}.1.gz ]] ||
    fail "man -L de -w ${program,,}"
done
picture=$(mktemp -d -p "$out")
head -c 2000 /dev/zero >"$picture/LEER.ZKR"
/usr/bin/Zellwandel -f ans -o "$picture/leer.ans" "$picture/LEER.ZKR" || fail "Zellwandel runs"
# PNG and HTML need no font package: the installed converter draws them exactly as the build's.
sample=$(cd "$(dirname "$0")/../.." && pwd)/doc/BERGHAUS.ZKR
for format in png html; do
  /usr/bin/Zellwandel -o "$picture/installed.$format" "$sample" || fail "installed Zellwandel: $format"
  "$build/converter/Zellwandel" -o "$picture/built.$format" "$sample" || fail "built Zellwandel: $format"
  cmp -s "$picture/installed.$format" "$picture/built.$format" ||
    fail "the installed Zellwandel's $format differs from the build's"
done
echo "installed: $(wc -l <<<"$files") files"

# The databases that the other packages' file triggers keep: the file type and its viewer.
mime_entry=/usr/share/mime/image/x-zellkram.xml
mime_cache=/usr/share/applications/mimeinfo.cache
viewer_entry='image/x-zellkram=example.zellkram.Zellzeig.desktop;'
if command -v update-mime-database >/dev/null; then
  [[ -f $mime_entry ]] || fail "the MIME database lacks image/x-zellkram"
  if command -v xdg-mime >/dev/null && command -v mimetype >/dev/null; then
    type=$(xdg-mime query filetype "$picture/LEER.ZKR")
    echo "xdg-mime query filetype LEER.ZKR: $type"
    [[ $type == image/x-zellkram ]] || fail "xdg-mime names $type"
  fi
fi
if command -v update-desktop-database >/dev/null; then
  grep -qxF "$viewer_entry" "$mime_cache" || fail "mimeinfo.cache lacks the viewer"
fi

"${apt_get[@]}" remove -y zellkram >"$out/remove.log" 2>&1 ||
  { cat "$out/remove.log" >&2; fail "apt-get remove"; }
installed=0
if dpkg-query -W -f='${Status}' zellkram 2>/dev/null | grep -q 'installed\|config-files'; then
  fail "dpkg still knows zellkram: $(dpkg-query -W -f='${Status}' zellkram)"
fi
while read -r file; do
  [[ -e $file || -L $file ]] && fail "left behind: $file"
done <<<"$files"
[[ -e /usr/share/doc/zellkram ]] && fail "left behind: /usr/share/doc/zellkram"
[[ -e $mime_entry ]] && fail "left behind in the MIME database: $mime_entry"
[[ -f $mime_cache ]] && grep -qF "$viewer_entry" "$mime_cache" && fail "left behind in $mime_cache"
[[ $status -eq 0 ]] && echo "apt install and apt remove: nothing of the package left"
exit $status
