#!/usr/bin/env bash
# The manual pages: groff reads them without a single warning, man shows every section, and each
# option that a program's --help names is described in its page. The German pages (MAN_DIR/de)
# have the same sections, in German, and the same facts: the same numbers, options and files.
#   check_man_pages.sh MAN_DIR ZELLKRAM ZELLZEIG ZELLWANDEL
set -euo pipefail
# man renders in the caller's character set: without a UTF-8 locale (LANG unset, as in minimal
# systems and under env -i) "ä" would come out as "a" and "×" as "x". C.UTF-8 is built into the C
# library, so it needs no locale package.
export LC_ALL=C.UTF-8
unset LANGUAGE
man_dir=$1
shift
command -v groff >/dev/null || { echo "groff not installed"; exit 77; }
command -v man >/dev/null || { echo "man not installed"; exit 77; }

status=0
fail() {
  echo "FAIL: $*" >&2
  status=1
}

for binary in "$@"; do
  program=$(basename "$binary")
  page="$man_dir/${program,,}.1"
  [[ -f $page ]] || { fail "no manual page $page"; continue; }

  warnings=$(groff -man -ww -z "$page" 2>&1) || fail "groff failed on $page"
  [[ -z $warnings ]] || fail "groff warns about $page: $warnings"

  # Wide enough that no paragraph breaks (nor is hyphenated), with the filling blanks squeezed.
  shown=$(MANWIDTH=1000 man -l "$page" 2>&1 | tr -s ' ') || fail "man -l failed on $page"
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS FILES "EXIT STATUS" ENVIRONMENT "SEE ALSO"; do
    grep -q "^$section\$" <<<"$shown" || fail "$page has no section $section"
  done
  grep -q "^ ${program,,}, $program - " <<<"$shown" || fail "$page: NAME line"

  help=$("$binary" --help)
  for option in $(grep -oE -- '(^|[ ,])--?[a-zA-Z][-a-zA-Z]*' <<<"$help" | tr -d ' ,' | sort -u); do
    grep -qF -- "$option" <<<"$shown" || fail "$page does not describe $option"
  done
done

# The facts a user looks up: the mouse fields, the picture format, the rescue file, the codes.
kram=$(MANWIDTH=1000 man -l "$man_dir/zellkram.1" | tr -s ' ')
for fact in '[Q]uit' '[F]arbe ändern' '[M]uster ändern' '[s]peichern' '[D]atei laden' \
  'QQ' 'Convert(jn)?' '2000 bytes' '4000 bytes' 'RETTEnnn.ZKR' '$HOME' 'COLORTERM' 'TERM' \
  '100 file shorter than a picture' '101 disk full' '130'; do
  grep -qF -- "$fact" <<<"$kram" || fail "zellkram(1) does not mention $fact"
done
wandel=$(MANWIDTH=1000 man -l "$man_dir/zellwandel.1" | tr -s ' ')
for fact in 'SAUCE' 'IBM VGA50' '640 × 400' 'carries built in' 'console-setup-linux' \
  'FullGreek-VGA16'; do
  grep -qF -- "$fact" <<<"$wandel" || fail "zellwandel(1) does not mention $fact"
done

# The German page of each program beside the English one.
declare -A german_section=([NAME]=NAME [SYNOPSIS]=ÜBERSICHT [DESCRIPTION]=BESCHREIBUNG
  [OPTIONS]=OPTIONEN [FILES]=DATEIEN ["EXIT STATUS"]=EXIT-STATUS [ENVIRONMENT]=UMGEBUNG
  [EXAMPLES]=BEISPIELE ["SEE ALSO"]="SIEHE AUCH")
# A page as a reader sees it, without the header and footer lines.
shown_page() { MANWIDTH=1000 man -l "$1" 2>&1 | sed '1d;$d' | tr -s ' '; }
sections() { shown_page "$1" | grep -E '^[[:upper:]ÄÖÜ][[:upper:]ÄÖÜ -]*$'; }
numbers() { shown_page "$1" | grep -oE '[0-9]+' | sort; }
options() { shown_page "$1" | grep -oE '(^|[ (])--?[a-zA-Z][-a-zA-Z0-9]*' | tr -d ' (' | sort -u; }
files() { shown_page "$1" | grep -oE '[^ ]*/[^ ]*[^ .,)]|[A-Za-z0-9*]+\.(ZKR|zkr)\b' | sort -u; }
# The programs' own texts, quoted in English as “...” and in German as „...“.
texts() { shown_page "$1" | grep -oE '“[^”]*”|„[^“]*“' | sed 's/^[“„]//; s/[”“]$//' | sort -u; }
for binary in "$@"; do
  program=$(basename "$binary")
  english="$man_dir/${program,,}.1"
  german="$man_dir/de/${program,,}.1"
  [[ -f $german ]] || { fail "no German manual page $german"; continue; }
  warnings=$(groff -man -ww -z "$german" 2>&1) || fail "groff failed on $german"
  [[ -z $warnings ]] || fail "groff warns about $german: $warnings"
  want=$(sections "$english" | while read -r section; do echo "${german_section[$section]:-?$section}"; done)
  [[ $(sections "$german") == "$want" ]] ||
    fail "$german: sections $(sections "$german" | tr '\n' ',') instead of $(tr '\n' ',' <<<"$want")"
  grep -q "^ ${program,,}, $program - " <<<"$(shown_page "$german")" || fail "$german: NAME line"
  for fact in numbers options files texts; do
    difference=$(diff <("$fact" "$english") <("$fact" "$german")) ||
      fail "$german: other $fact than the English page: $difference"
  done
done

[[ $status -eq 0 ]] && echo "manual pages: no warnings, every section and option described; the German pages agree"
exit $status
