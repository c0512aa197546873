#!/usr/bin/env bash
# The desktop files of an installed tree, each read by the tool a desktop reads it with: the
# pictures' file type by xdg-mime (through File::MimeInfo as on a plain system, and through GIO
# as under GNOME), the launchers by desktop-file-validate and update-desktop-database, the
# software centre's entry by appstreamcli.
#   check_desktop.sh BUILD_DIR
set -euo pipefail
build=$1
for tool in xdg-mime update-mime-database mimetype gio desktop-file-validate \
  update-desktop-database appstreamcli; do
  command -v "$tool" >/dev/null || { echo "$tool not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
share=$prefix/share
status=0
fail() {
  echo "FAIL: $*" >&2
  status=1
}

# The file type: the database built from the installed entry alone, as a package's trigger does.
export XDG_DATA_DIRS=$share:/usr/share XDG_DATA_HOME=$work/data-home
update-mime-database "$share/mime"
pictures=$work/Bilder
mkdir -p "$pictures"
head -c 2000 /dev/zero >"$pictures/BILD.ZKR"
head -c 4000 /dev/zero >"$pictures/gross.zkr"
cp "$(dirname "$0")/../../doc/BERGHAUS.ZKR" "$pictures/Berg Haus.Zkr"
head -c 2000 /dev/zero >"$pictures/BILD.ZKR.bak"
for file in "$pictures"/*; do
  want=image/x-zellkram
  [[ $file == *.bak ]] && want=application/x-trash
  for desktop in "" GNOME; do
    got=$(XDG_CURRENT_DESKTOP=$desktop xdg-mime query filetype "$file")
    echo "xdg-mime query filetype ${file##*/}${desktop:+ (XDG_CURRENT_DESKTOP=$desktop)}: $got"
    [[ $got == "$want" ]] || fail "${file##*/} is $got, not $want"
  done
done
english=$(mimetype --describe "$pictures/BILD.ZKR")
german=$(mimetype --describe --language=de "$pictures/BILD.ZKR")
echo "$english / $german"
[[ $english == *": Zellkram picture" ]] || fail "English comment: $english"
[[ $german == *": Zellkram-Bild" ]] || fail "German comment: $german"

# The launchers: no word from the validator, and the viewer opens the file type.
for entry in "$share"/applications/*.desktop; do
  said=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate ${entry##*/}: $said"
  [[ -z $said ]] || fail "desktop-file-validate ${entry##*/}: $said"
  echo "desktop-file-validate ${entry##*/}: ${said:-nothing to say}"
done
[[ $(ls "$share"/applications/*.desktop | wc -l) -eq 2 ]] || fail "not two desktop entries"
update-desktop-database "$share/applications"
grep -qx 'image/x-zellkram=example.zellkram.Zellzeig.desktop;' "$share/applications/mimeinfo.cache" ||
  fail "the viewer is not the application for image/x-zellkram: $(cat "$share/applications/mimeinfo.cache")"
default=$(XDG_CONFIG_HOME=$work/config xdg-mime query default image/x-zellkram)
echo "xdg-mime query default image/x-zellkram: $default"
[[ $default == example.zellkram.Zellzeig.desktop ]] || fail "the default application is $default"
grep -q '^Exec=Zellzeig --file %f$' "$share/applications/example.zellkram.Zellzeig.desktop" ||
  fail "the viewer's Exec line"

# The thumbnailer: its Exec line run with the installed converter as a thumbnail service runs it,
# into a temporary file that exists already.
thumbnailer=$share/thumbnailers/zellkram.thumbnailer
grep -qx 'MimeType=image/x-zellkram;' "$thumbnailer" || fail "the thumbnailer's MimeType"
exec_line=$(sed -n 's/^Exec=//p' "$thumbnailer")
for size in 128 256; do
  output=$work/thumbnail-$size.png
  : >"$output"
  read -r -a words <<<"$exec_line"
  arguments=()
  for word in "${words[@]}"; do
    case $word in
      %s) word=$size ;;
      %i) word="$pictures/Berg Haus.Zkr" ;;
      %o) word=$output ;;
    esac
    arguments+=("$word")
  done
  PATH=$prefix/bin:$PATH "${arguments[@]}" || fail "thumbnailer at $size"
  if command -v file >/dev/null; then
    said=$(file -b "$output")
    echo "thumbnail at $size: $said"
    [[ $said == "PNG image data, $size x $((size * 5 / 8)),"* ]] || fail "thumbnail at $size: $said"
  fi
done

# The software centre's entry: valid, with no warning (infos and pedantic notes are listed).
metainfo=$share/metainfo/example.zellkram.Zellkram.metainfo.xml
said=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1) ||
  fail "appstreamcli validate: $said"
echo "appstreamcli validate --no-net --pedantic:"
sed 's/^/  /' <<<"$said"
grep -qE '^[EW]: ' <<<"$said" && fail "appstreamcli has errors or warnings"
exit $status
