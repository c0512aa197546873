#!/usr/bin/env bash
# The end of a stopped editor under an interactive bash in a real tmux: `kill %1` (SIGTERM and
# SIGCONT) and `kill -HUP %1` of an editor stopped by SIGTSTP or by SIGSTOP end it by the signal,
# rescued, with the terminal clean while bash is in front; the same after SIGSTOP and `bg` under
# a bash started inside the first one, which is in front but not the session leader; closing the
# terminal of a stopped editor (`exit` twice, `tmux kill-session`, SIGHUP to the shell), after
# which bash sends SIGHUP, SIGTERM and SIGCONT at once, ends it rescued.
#
#   stopped_editor_end_test.sh PATH/TO/Zellkram
#
# Exit codes: 0 passed, 1 failed, 77 skipped (no tmux or no bash).
set -euo pipefail

editor=${1:?usage: $0 PATH/TO/Zellkram}
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
use_bash_and_editor_pid
editor=$(absolute_path "$editor")

# The editor's process state letter from /proc: T while stopped.
state_is() {
  [[ $(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null) == "$1" ]]
}

# True when the editor has ended (a zombie not yet reaped counts as ended).
gone() {
  local state
  state=$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null) || return 0
  [[ -z $state || $state == Z ]]
}

# The prompt of the shell that runs the editor: 'prompt$', or 'inner$' for a shell inside it.
prompt='prompt$'

# True when that shell's prompt is the last line that holds anything.
prompt_last() {
  [[ $(pane_text | grep -v '^ *$' | tail -n 1) == "$prompt" ]]
}

session_gone() {
  ! zk_tmux has-session -t zk 2>/dev/null
}

type_line() {
  zk_tmux send-keys -t "$pane" -l "$1"
  zk_tmux send-keys -t "$pane" Enter
}

# True when the shell has reported the job's end as TEXT. Until then, once the editor has ended,
# the shell is also sent a SIGCHLD: under heavy load bash was seen to leave the ended editor
# unreaped (a zombie) through twenty prompts, as if the SIGCHLD of its end had merged with the
# one of its SIGCONT; the report, and so the signal the editor ended by, is still the shell's.
reported_end() {
  pane_has "$1" && return 0
  gone && kill -CHLD "$shell" 2>/dev/null
  return 1
}

# Presses Enter until the shell has reported the job's end as TEXT ("Terminated", "Hangup").
await_end_report() {
  press_enter_until "the shell's report: $1" reported_end "$1"
}

# The rescue file holds the one painted cell: column 5, row 3 of 25, full block in colour 7.
rescued() {
  [[ -f $run/RETTE001.ZKR ]] || return 1
  [[ $(stat -c %s "$run/RETTE001.ZKR") == 2000 ]] || return 1
  cmp -s "$run/RETTE001.ZKR" "$work/expected.ZKR"
}

head -c 2000 /dev/zero >"$work/expected.ZKR"
printf '\033' | dd of="$work/expected.ZKR" bs=1 seek=$(((5 - 1) * 25 + (3 - 1))) conv=notrunc \
  status=none

# Starts bash in a fresh session in the directory RUN (with `nested`, a second bash inside it),
# the editor in front under it, and paints one cell; sets `pid` and `shell`.
start_painted_editor() {
  run=$work/$1
  mkdir -p "$run"
  zk_tmux new-session -d -s zk -x 80 -y 25 \
    "cd '$run' && env -i PATH=/usr/bin:/bin HOME='$run' TERM=tmux-256color LC_ALL=C.UTF-8 PS1='prompt\$ ' bash --norc --noprofile -i"
  wait_for "the shell's prompt ($1)" pane_has 'prompt$'
  prompt='prompt$'
  if [[ ${2:-} == nested ]]; then
    type_line "PS1='inner\$ ' bash --norc --noprofile -i"
    wait_for "the inner shell's prompt ($1)" pane_has 'inner$'
    prompt='inner$'
  fi
  # Started in front through a shell that writes its pid and becomes the editor.
  type_line "echo \$\$ >shell; sh -c 'echo \$\$ >pid; exec \"\$0\"' '$editor'"
  wait_for "the layout question" pane_has "Ihre Wahl:"
  pid=$(cat "$run/pid")
  shell=$(cat "$run/shell")
  send_bytes "2"
  wait_for "the status line" row_has 1 "[Q]uit"
  send_bytes $'\e[<35;5;3M\e[<0;5;3M\e[<0;5;3m'
  wait_for "the painted cell" row_has 3 "█"
}

# Stops the editor from outside with SIGNAL and waits for the shell's prompt.
stop_editor() {
  kill "-$1" "$pid"
  wait_for "the editor stopped by SIG$1" state_is T
  wait_for "the shell's report of the stop" stops_reported 1
  wait_for "the shell's prompt after the stop" prompt_last
}

# --- `kill %1` and `kill -HUP %1` of a stopped editor, bash in front --------------------------
for stop in TSTP STOP; do
  for signal in TERM HUP; do
    case $signal in
      TERM) command="kill %1" report=Terminated ;;
      HUP) command="kill -HUP %1" report=Hangup ;;
    esac
    start_painted_editor "$stop-$signal"
    stop_editor "$stop"
    type_line "$command"
    wait_for "the editor ended after SIG$stop and $command" gone
    await_end_report "$report"
    rescued || fail "no rescue after SIG$stop and $command"
    modes_are "0 0" || fail "mouse reporting or the alternate screen left on after SIG$stop and $command"
    pane_has "tty output" && fail "the editor stopped again for the terminal"
    zk_tmux kill-session -t zk
    wait_for "the session closed" session_gone
  done
done

# --- SIGSTOP, `bg` and `kill %1` with a shell inside the shell in front -----------------------
# The shell in front is not the session leader: the editor, continued in the background, gives
# the terminal its modes back all the same, and ends clean.
start_painted_editor "nested-bg" nested
stop_editor STOP
modes_are "1 1" || fail "SIGSTOP, which the editor cannot see, changed the modes"
type_line "bg"
wait_for "the modes given back after bg under the inner shell" modes_are "0 0"
# What the shell wrote while the editor's alternate screen was still on went with it.
press_enter_until "the inner shell's prompt after bg" prompt_last
type_line "kill %1"
wait_for "the editor ended after bg and kill %1 under the inner shell" gone
await_end_report "Terminated"
rescued || fail "no rescue after bg and kill %1 under the inner shell"
modes_are "0 0" || fail "mouse reporting or the alternate screen on after kill %1 under the inner shell"
pane_has "tty output" && fail "the editor stopped for the terminal in the background"
zk_tmux kill-session -t zk
wait_for "the session closed" session_gone

# --- closing the terminal of a stopped editor -------------------------------------------------
for way in exit kill-session shell-hangup; do
  start_painted_editor "close-$way"
  stop_editor TSTP
  case $way in
    exit)
      type_line "exit"
      wait_for "the shell's warning of a stopped job" pane_has "There are stopped jobs"
      type_line "exit"
      ;;
    kill-session) zk_tmux kill-session -t zk ;;
    shell-hangup) kill -HUP "$shell" ;;
  esac
  wait_for "the editor ended after closing its terminal by $way" gone
  wait_for "the rescue after closing its terminal by $way" rescued
  zk_tmux kill-session -t zk 2>/dev/null || true
  wait_for "the session closed" session_gone
done

echo "PASS: stopped editors end rescued under bash $(bash -c 'echo $BASH_VERSION') in tmux $(tmux -V | cut -d' ' -f2)"
