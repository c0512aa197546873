#!/usr/bin/env bash
# The screen the programs leave behind in a real tmux, with and without its alternate screen.
# Without one (`set -g alternate-screen off`, like GNU screen as shipped), the user must see
# what the program left: a blank pane after the viewer shown a picture, only the farewell at
# the top after the editor. With one, the pane's earlier text must be back, the farewell below
# it.
#
#   leave_screen_test.sh PATH/TO/Zellkram PATH/TO/Zellzeig
#
# Exit codes: 0 passed, 1 failed, 77 skipped (no tmux).
set -euo pipefail

editor=${1:?usage: $0 PATH/TO/Zellkram PATH/TO/Zellzeig}
viewer=${2:?usage: $0 PATH/TO/Zellkram PATH/TO/Zellzeig}
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
editor=$(absolute_path "$editor")
viewer=$(absolute_path "$viewer")
tmux_conf=$work/tmux.conf

row_is() {
  [[ $(screen_row "$1") == "$2" ]]
}

# True when no row from ROW on holds anything but blanks.
blank_from() {
  [[ -z $(pane_text | sed -n "${1},\$p" | tr -d ' \n') ]]
}

# Starts a fresh tmux server, on a socket of its own, with the alternate screen on or off, whose pane writes "vorher",
# runs the program and then keeps the pane.
start() {
  local alternate=$1
  shift
  zk_tmux kill-server >/dev/null 2>&1 || true
  # A server still ending keeps its socket a moment and would take the new session down with
  # it: each server gets a socket of its own.
  servers=$((servers + 1))
  socket=$work/tmux-$servers.socket
  rm -f "$work/status"
  printf 'set -g alternate-screen %s\n' "$alternate" >"$work/tmux.conf"
  zk_tmux new-session -d -s zk -x 80 -y 25 \
    "cd '$work' && printf 'vorher\\n' && env TERM=tmux-256color COLORTERM=truecolor $*; echo \$? >'$work/status'; exec sleep 120"
}

servers=0

# A picture with a full block in every canvas row of column 1.
head -c 2000 /dev/zero | tr '\0' '\033' >"$work/BILD.ZKR"

for alternate in off on; do
  # --- the viewer with a picture: a key ends it ----------------------------------------------
  start "$alternate" "'$viewer' BILD"
  wait_for "the picture ($alternate)" row_has 2 "█"
  send_bytes "x"
  wait_for "the viewer to end ($alternate)" file_exists "$work/status"
  [[ $(cat "$work/status") == 0 ]] || fail "viewer exit code $(cat "$work/status")"
  if [[ $alternate == off ]]; then
    wait_for "a blank pane after the viewer" blank_from 1
  else
    wait_for "the pane's earlier text after the viewer" row_is 1 "vorher"
    blank_from 2 || fail "the picture stayed below the earlier text"
  fi
  echo "ok: viewer leaves the screen right with alternate-screen $alternate"

  # --- the editor: quit from the quit field ----------------------------------------------------
  start "$alternate" "'$editor'"
  wait_for "the layout question ($alternate)" eval 'pane_text | grep -q "Ihre Wahl:"'
  send_bytes "2"
  wait_for "the status line ($alternate)" row_has 1 "[Q]uit"
  send_bytes $'\e[<35;2;1M\e[<0;2;1M\e[<0;2;1m'
  wait_for "the editor to end ($alternate)" file_exists "$work/status"
  [[ $(cat "$work/status") == 0 ]] || fail "editor exit code $(cat "$work/status")"
  if [[ $alternate == off ]]; then
    wait_for "the farewell at the top" row_is 1 "Tschüß."
    row_has 2 "Zellkram" || fail "the maker's notice is not on row 2"
    blank_from 3 || fail "the editor's screen stayed below the farewell"
  else
    wait_for "the farewell below the earlier text" row_is 2 "Tschüß."
    row_is 1 "vorher" || fail "the pane's earlier text is gone"
    row_has 3 "Zellkram" || fail "the maker's notice is not on row 3"
    blank_from 4 || fail "more than the farewell below the earlier text"
  fi
  echo "ok: editor leaves the screen right with alternate-screen $alternate"
done

echo "PASS: screens left under tmux $(tmux -V | cut -d' ' -f2)"
