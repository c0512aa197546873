#!/usr/bin/env bash
# Job control of the real editor under an interactive bash in a real tmux: a stop from outside
# gives the shell its terminal back, `bg` stops the editor again (it needs the terminal) instead
# of letting it draw over the shell or spin, `fg` brings it back with raw mode, its modes and
# its whole screen; after SIGSTOP `fg` draws everything anew, and `bg` gives the shell its screen
# back without the editor's modes; started with `&`, it waits stopped until `fg`.
#
#   job_control_test.sh PATH/TO/Zellkram
#
# Exit codes: 0 passed, 1 failed, 77 skipped (no tmux or no bash).
set -euo pipefail

editor=${1:?usage: $0 PATH/TO/Zellkram}
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
use_bash_and_editor_pid
editor=$(absolute_path "$editor")

pane_lacks() {
  ! pane_has "$1"
}

# Presses Enter until the shell has reported N stopped jobs.
await_stop_report() {
  press_enter_until "the shell's report of stop $1" stops_reported "$1"
}

# The editor's process state letter from /proc: T while stopped.
state_is() {
  [[ $(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null) == "$1" ]]
}

type_line() {
  zk_tmux send-keys -t "$pane" -l "$1"
  zk_tmux send-keys -t "$pane" Enter
}

click() {
  send_bytes $'\e'"[<35;$1;$2M"$'\e'"[<0;$1;$2M"$'\e'"[<0;$1;$2m"
}

editor_pid() {
  pid=$(cat "$work/pid" 2>/dev/null || true)
  [[ -n $pid ]]
}

zk_tmux new-session -d -s zk -x 80 -y 25 \
  "cd '$work' && env -i PATH=/usr/bin:/bin HOME='$work' TERM=tmux-256color LC_ALL=C.UTF-8 PS1='prompt\$ ' bash --norc --noprofile -i"
wait_for "the shell's prompt" pane_has 'prompt$'

# --- a stop from outside and `bg`, then `fg` -------------------------------------------------
# Started in front through a shell that writes its pid and becomes the editor. Not `& ...; fg %1`:
# bash sends no SIGCONT with `fg` to a job it still counts as running, so a stop for the terminal
# that bash has not seen yet when it hands the terminal over is never continued, whatever the
# program does (the pty tests play a shell that always continues the job).
type_line "sh -c 'echo \$\$ >pid; exec \"\$0\"' '$editor'"
wait_for "the layout question" pane_has "Ihre Wahl:"
editor_pid || fail "no pid"
send_bytes "2"
wait_for "the status line" row_has 1 "[Q]uit"
wait_for "mouse and alternate screen on" modes_are "1 1"

kill -TSTP "$pid"
wait_for "the editor stopped" state_is T
wait_for "the terminal given back to the shell" modes_are "0 0"
wait_for "the shell's report of the stop" stops_reported 1

type_line "bg"
await_stop_report 2
wait_for "the editor stopped again in the background" state_is T
modes_are "0 0" || fail "the editor took the terminal in the background"
pane_has "[Q]uit" && fail "the editor drew over the shell from the background"

type_line "fg"
wait_for "the editor's screen drawn anew" row_has 1 "[Q]uit"
wait_for "mouse and alternate screen on again" modes_are "1 1"
click 11 1
wait_for "the mouse reaching the editor" row_has 1 "Farbe  8"

# --- SIGSTOP, which the editor cannot see, then `fg` -----------------------------------------
kill -STOP "$pid"
wait_for "the editor stopped by SIGSTOP" state_is T
wait_for "the shell's report of SIGSTOP" pane_has "Stopped"
type_line "fg"
wait_for "the shell's text drawn over after SIGSTOP" pane_lacks "prompt"
wait_for "the whole screen drawn anew after SIGSTOP" row_has 1 "Farbe  8"
wait_for "the modes on after SIGSTOP" modes_are "1 1"
click 11 1
wait_for "raw mode again: the mouse reaches the editor" row_has 1 "Farbe  9"

# --- SIGSTOP, then `bg`: the shell gets its screen back, `fg` brings the editor's -------------
kill -STOP "$pid"
wait_for "the editor stopped by SIGSTOP again" state_is T
wait_for "the shell's report of the second SIGSTOP" pane_has "Stopped"
type_line "bg"
wait_for "the modes left for the shell after SIGSTOP and bg" modes_are "0 0"
wait_for "the editor stopped again in the background after SIGSTOP" state_is T
type_line "fg"
wait_for "the whole screen drawn anew after SIGSTOP, bg and fg" row_has 1 "Farbe  9"
wait_for "the modes on after SIGSTOP, bg and fg" modes_are "1 1"
click 11 1
wait_for "the mouse reaching the editor after SIGSTOP, bg and fg" row_has 1 "Farbe 10"

click 2 1
wait_for "the farewell" pane_has "Tschüß."
wait_for "modes off after quitting" modes_are "0 0"
wait_for "the shell's prompt after quitting" pane_has 'prompt$ '

# --- started in the background ---------------------------------------------------------------
rm -f "$work/pid"
type_line "clear; '$editor' & echo \$! >pid"
wait_for "the editor's pid" editor_pid
wait_for "the editor stopped at its start in the background" state_is T
modes_are "0 0" || fail "the editor took the terminal from the background"
pane_has "Ihre Wahl:" && fail "the editor drew from the background"
type_line "fg"
wait_for "the layout question after fg" pane_has "Ihre Wahl:"
send_bytes $'\003'
wait_for "the editor ended by Ctrl-C" pane_has 'prompt$ '
wait_for "modes off after Ctrl-C" modes_are "0 0"

echo "PASS: job control under bash $(bash -c 'echo $BASH_VERSION') in tmux $(tmux -V | cut -d' ' -f2)"
