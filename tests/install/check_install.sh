#!/usr/bin/env bash
# cmake --install into a fresh prefix: exactly the three programs, their manual pages (also
# under the programs' own names), the package documents, the pictures' file type, the
# thumbnailer, the desktop entries, the software centre's entry and the bash completions; the
# installed programs run, and only Zellwandel links more than the C and C++ runtime.
#   check_install.sh BUILD_DIR [SANITIZE]
set -euo pipefail
# man renders in the caller's character set; a UTF-8 one whatever the caller's locale ("Ü" and
# "ä" stay themselves). C.UTF-8 is built into the C library.
export LC_ALL=C.UTF-8
unset LANGUAGE
build=$1
sanitize=${2:-OFF}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
tree=$(cd "$prefix" && find . -mindepth 1 | sort)
expected=$(sort <<'LIST'
./bin
./bin/Zellkram
./bin/Zellwandel
./bin/Zellzeig
./share
./share/applications
./share/applications/example.zellkram.Zellkram.desktop
./share/applications/example.zellkram.Zellzeig.desktop
./share/bash-completion
./share/bash-completion/completions
./share/bash-completion/completions/Zellkram
./share/bash-completion/completions/Zellwandel
./share/bash-completion/completions/Zellzeig
./share/doc
./share/doc/zellkram
./share/doc/zellkram/changelog.gz
./share/doc/zellkram/copyright
./share/man
./share/man/de
./share/man/de/man1
./share/man/de/man1/Zellkram.1.gz
./share/man/de/man1/Zellwandel.1.gz
./share/man/de/man1/Zellzeig.1.gz
./share/man/de/man1/zellkram.1.gz
./share/man/de/man1/zellwandel.1.gz
./share/man/de/man1/zellzeig.1.gz
./share/man/man1
./share/man/man1/Zellkram.1.gz
./share/man/man1/Zellwandel.1.gz
./share/man/man1/Zellzeig.1.gz
./share/man/man1/zellkram.1.gz
./share/man/man1/zellwandel.1.gz
./share/man/man1/zellzeig.1.gz
./share/metainfo
./share/metainfo/example.zellkram.Zellkram.metainfo.xml
./share/mime
./share/mime/packages
./share/mime/packages/zellkram.xml
./share/thumbnailers
./share/thumbnailers/zellkram.thumbnailer
LIST
)
status=0
if [[ $tree != "$expected" ]]; then
  echo "FAIL: the installed tree differs:" >&2
  diff <(echo "$expected") <(echo "$tree") >&2 || true
  status=1
fi
echo "installed tree:"
(cd "$prefix" && find . -mindepth 1 | sort | sed 's/^/  /')

for program in Zellkram Zellzeig Zellwandel; do
  version=$("$prefix/bin/$program" --version)
  [[ $version == "$program "* ]] || { echo "FAIL: $program --version: $version" >&2; status=1; }
  if command -v man >/dev/null; then
    MANWIDTH=80 man -l "$prefix/share/man/man1/$program.1.gz" | grep -q '^SYNOPSIS$' ||
      { echo "FAIL: man -l of the installed $program.1.gz" >&2; status=1; }
    # The German page, found as a German reader finds it.
    german=$(MANPATH=$prefix/share/man man -L de -w "${program,,}")
    [[ $german == "$prefix/share/man/de/man1/${program,,}.1.gz" ]] ||
      { echo "FAIL: man -L de -w ${program,,}: $german" >&2; status=1; }
    MANPATH=$prefix/share/man MANWIDTH=80 man -L de "$program" | grep -q '^ÜBERSICHT$' ||
      { echo "FAIL: man -L de $program" >&2; status=1; }
  fi
done

# Libraries each program needs: the C++ runtime for all, libpng, giflib, zlib, libjpeg and
# libwebp (with libwebpdemux) for the converter alone.
if command -v readelf >/dev/null; then
  runtime='^(libstdc\+\+\.so|libm\.so|libgcc_s\.so|libc\.so|ld-linux)'
  if [[ $sanitize == ON ]]; then runtime='^(libstdc\+\+\.so|libm\.so|libgcc_s\.so|libc\.so|ld-linux|libasan\.so|libubsan\.so)'; fi
  for program in Zellkram Zellzeig Zellwandel; do
    needed=$(readelf -d "$prefix/bin/$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
    extra=$(grep -vE "$runtime" <<<"$needed" || true)
    echo "$program needs: $(tr '\n' ' ' <<<"$needed")"
    if [[ $program == Zellwandel ]]; then
      extra=$(grep -vE '^(libpng16\.so|libgif\.so|libz\.so|libjpeg\.so|libwebp\.so|libwebpdemux\.so)' <<<"$extra" || true)
      grep -q '^libpng16\.so' <<<"$needed" || { echo "FAIL: Zellwandel without libpng" >&2; status=1; }
      grep -q '^libgif\.so' <<<"$needed" || { echo "FAIL: Zellwandel without giflib" >&2; status=1; }
      grep -q '^libjpeg\.so' <<<"$needed" || { echo "FAIL: Zellwandel without libjpeg" >&2; status=1; }
    fi
    [[ -z $extra ]] || { echo "FAIL: $program links $extra" >&2; status=1; }
  done
fi
exit $status
