#!/usr/bin/env bash
# The bash completion of an installed tree in a real interactive bash with Debian's
# bash-completion, inside tmux: lines are typed, Tab is pressed, and the line or the list that
# readline shows is read back from the pane.
#   check_completion.sh BUILD_DIR
set -euo pipefail
build=$1
completion_library=/usr/share/bash-completion/bash_completion
[[ -f $completion_library ]] || { echo "bash-completion not installed"; exit 77; }
command -v tmux >/dev/null || { echo "tmux not installed"; exit 77; }
export LC_ALL=C.UTF-8
unset TMUX TMUX_PANE
work=$(mktemp -d)
socket=$work/tmux.socket
zk_tmux() { tmux -u -S "$socket" -f /dev/null "$@"; }
trap 'zk_tmux kill-server >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

# The pictures' directory: names with and without a blank, a lower-case extension, a
# sub-directory, a coloured text and an image the converter reads too, and a file no program
# reads.
pictures=$work/Bilder
mkdir -p "$pictures/sub"
for name in BERGHAUS.ZKR "Mein Bild.ZKR" klein.zkr -bunt.zkr sub/KLEIN.ZKR; do
  head -c 2000 /dev/zero >"$pictures/$name"
done
echo text >"$pictures/BERG.txt"
head -c 8 /dev/zero >"$pictures/Foto.JPG"
echo notes >"$pictures/notiz.md"

# The shell: bash-completion as Debian's bash.bashrc loads it, the installed programs first on
# the path and their completions found through XDG_DATA_DIRS, as for /usr/share.
cat >"$work/bashrc" <<RC
PS1='$ '
PATH=$prefix/bin:\$PATH
export XDG_DATA_DIRS=$prefix/share:/usr/share
. $completion_library
bind 'set bell-style none'
cd "$pictures"
RC
zk_tmux new-session -d -s zk -x 120 -y 30 "bash --noprofile --rcfile '$work/bashrc' -i"
status=0

# The pane's text with trailing blank lines dropped.
pane() { zk_tmux capture-pane -p -t zk | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}'; }

# Polls until the pane's last line is $1 (the prompt and the line being edited), trailing blanks
# aside, which the pane does not keep; gives up after ~30 s.
await_line() {
  local attempt want=$1
  want=${want%"${want##*[! ]}"}
  for ((attempt = 0; attempt < 600; attempt++)); do
    [[ $(pane | tail -n 1) == "$want" ]] && return 0
    sleep 0.05
  done
  return 1
}
await_line '$ ' || { pane; echo "FAIL: no prompt"; exit 1; }

# Typed after the Tabs, this shows at the end of the line once readline has dealt with every Tab
# before it (keys are handled in order) and tmux has drawn all that came before it: the pane
# shows the Tabs' result then, whatever the time they took. It is taken off the line again.
marker=@@

# Polls until the pane's last line ends with the marker; gives up after ~30 s.
await_marker() {
  local attempt
  for ((attempt = 0; attempt < 600; attempt++)); do
    [[ $(pane | tail -n 1) == *"$marker" ]] && return 0
    sleep 0.05
  done
  return 1
}

# complete TEXT TABS EXPECTED: types TEXT on an empty line of a cleared pane, presses Tab TABS
# times, and expects the list readline showed (if any) and the line: EXPECTED is what follows
# the first line. Nothing offered leaves the pane with the line alone.
complete() {
  local text=$1 tabs=$2 expected=$3 got i
  zk_tmux send-keys -t zk C-u C-l
  if ! await_line '$ '; then
    echo "FAIL: '$text': the line was not cleared" >&2
    status=1
  fi
  zk_tmux send-keys -t zk -l "$text"
  if ! await_line "\$ $text"; then
    echo "FAIL: '$text': the typed line never showed" >&2
    status=1
  fi
  for ((i = 0; i < tabs; i++)); do
    zk_tmux send-keys -t zk Tab
  done
  zk_tmux send-keys -t zk -l "$marker"
  if ! await_marker; then
    echo "FAIL: '$text' + $tabs Tab: the line never came back after the Tabs" >&2
    status=1
  fi
  got=$(pane)
  got=${got%"$marker"}
  # A list comes below the typed line and above the line again; without one, the line alone.
  local shown
  shown=$(sed 's/ *$//' <<<"$got")
  [[ $(wc -l <<<"$shown") -gt 1 ]] && shown=$(tail -n +2 <<<"$shown")
  if [[ $shown == "$(sed 's/ *$//' <<<"$expected")" ]]; then
    echo "ok: '$text' + $tabs Tab:"
  else
    echo "FAIL: '$text' + $tabs Tab: expected" >&2
    sed 's/^/    /' <<<"$expected" >&2
    echo "  got:" >&2
    status=1
  fi
  sed 's/^/    /' <<<"$got"
}

# Zellzeig: picture names without ".ZKR" (only the exact extension the viewer appends),
# directories, the options, a whole file after --file, and nothing after the first picture.
complete 'Zellzeig BE' 1 '$ Zellzeig BERGHAUS'
complete 'Zellzeig Me' 1 '$ Zellzeig Mein\ Bild'
complete 'Zellzeig s' 2 '$ Zellzeig sub/KLEIN'
complete 'Zellzeig ' 2 "BERGHAUS   Mein Bild  sub/
\$ Zellzeig"
complete 'Zellzeig --' 2 "--file     --help     --version
\$ Zellzeig --"
complete 'Zellzeig --file k' 1 '$ Zellzeig --file klein.zkr'
complete 'Zellzeig BERGHAUS ' 2 '$ Zellzeig BERGHAUS'
# Zellwandel: the values of its options as it names them itself (formats, colour modes, rows;
# none for a size), its options, pictures.
complete 'Zellwandel -f ' 2 "ans   bin   gif   html  png   text  xbin  zkr
\$ Zellwandel -f"
complete 'Zellwandel --format=p' 1 '$ Zellwandel --format=png'
complete 'Zellwandel -c ' 2 "16     24bit  256
\$ Zellwandel -c"
complete 'Zellwandel --for' 1 '$ Zellwandel --format='
complete 'Zellwandel --' 2 "--cell-width=    --dos-aspect     --format=        --no-dos-aspect  --rows=          --size=
--colours=       --files0-from=   --help           --output=        --screen=        --version
--dither         --font-dir=      --jobs=          --recursive      --screens
\$ Zellwandel --"
complete 'Zellwandel -- -' 1 '$ Zellwandel -- -bunt.zkr'
complete 'Zellwandel --size ' 2 '$ Zellwandel --size'
complete 'Zellwandel -s ' 2 '$ Zellwandel -s'
complete 'Zellwandel --rows ' 2 "25  50
\$ Zellwandel --rows"
complete 'Zellwandel --rows=5' 1 '$ Zellwandel --rows=50'
complete 'Zellwandel -h ' 2 "-bunt.zkr      BERG.txt       BERGHAUS.ZKR   Foto.JPG       Mein Bild.ZKR  klein.zkr      sub/
\$ Zellwandel -h"
complete 'Zellwandel -o x.png BERGH' 1 '$ Zellwandel -o x.png BERGHAUS.ZKR'
complete 'Zellwandel F' 1 '$ Zellwandel Foto.JPG'
complete 'Zellwandel n' 1 '$ Zellwandel n'
complete 'Zellwandel -f png k' 1 '$ Zellwandel -f png klein.zkr'
# Zellkram: its two options.
complete 'Zellkram --' 2 "--help     --version
\$ Zellkram --"
exit $status
