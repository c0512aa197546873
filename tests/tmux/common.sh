# Shared by the tmux tests, which source it after `set -euo pipefail`: skips (exit 77) where
# tmux is missing, starts nothing itself, and gives a private server on a socket in a fresh work
# directory (removed at the end), bounded waits and a failure report with the pane and its modes.
#
# Sets `work`, `socket` and `pane`; `tmux_conf` (default /dev/null) is the server's
# configuration, read when the server starts; `before_cleanup` may be redefined.

if ! command -v tmux >/dev/null 2>&1; then
  echo "SKIP: tmux is not installed"
  exit 77
fi

export LC_ALL=C.UTF-8
unset TMUX TMUX_PANE

work=$(mktemp -d "${TMPDIR:-/tmp}/zk-tmux.XXXXXX")
socket=$work/tmux.socket
pane=zk:0.0
tmux_conf=/dev/null
readonly poll_interval=0.05 poll_attempts=200 # bounded waits: at most 10 s each

# The absolute path of an existing file.
absolute_path() {
  echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
}

zk_tmux() {
  tmux -u -S "$socket" -f "$tmux_conf" "$@"
}

# Runs first at the end (a test stops its own processes here).
before_cleanup() {
  :
}

# For the tests that type at bash and keep their editor's `pid`: skips where bash is missing, and
# kills that process at the end.
use_bash_and_editor_pid() {
  if ! command -v bash >/dev/null 2>&1; then
    echo "SKIP: bash is not installed"
    exit 77
  fi
  pid=
  before_cleanup() {
    if [[ -n $pid ]]; then kill -KILL "$pid" 2>/dev/null || true; fi
  }
}

# The pane's any-motion mouse and alternate-screen flags, "1 1" while a program has them on.
modes() {
  zk_tmux display -p -t "$pane" '#{mouse_all_flag} #{alternate_on}'
}

modes_are() {
  [[ $(modes) == "$1" ]]
}

cleanup() {
  before_cleanup
  zk_tmux kill-server >/dev/null 2>&1 || true
  # A program ended by the server's hang-up may still be writing its rescue file.
  rm -rf "$work" 2>/dev/null || { sleep 1; rm -rf "$work"; }
}
trap cleanup EXIT

# Ends the test with a message, the screen as tmux holds it and the pane's modes.
fail() {
  echo "FAIL: $*"
  echo "---- pane (capture-pane -p) ----"
  zk_tmux capture-pane -p -t "$pane" 2>/dev/null || true
  echo "---- modes: $(zk_tmux display -p -t "$pane" \
    'mouse_all=#{mouse_all_flag} sgr=#{mouse_sgr_flag} alternate=#{alternate_on}' 2>/dev/null || true)"
  # A test that keeps its program's `pid` gets the program's state too (T: stopped).
  if [[ -n ${pid:-} && -r /proc/$pid/stat ]]; then
    echo "---- program $pid: state $(awk '{print $3}' "/proc/$pid/stat"), waiting in $(cat "/proc/$pid/wchan" 2>/dev/null)"
  fi
  exit 1
}

# Polls a condition (a command) until it holds; fails with the description after ~10 s.
wait_for() {
  local description=$1 attempt
  shift
  for ((attempt = 0; attempt < poll_attempts; attempt++)); do
    if "$@"; then
      echo "ok: $description"
      return 0
    fi
    sleep "$poll_interval"
  done
  fail "timed out waiting for: $description"
}

# Presses Enter until a condition (a command) holds, as bash reports a job's stop or end that
# happened in the background only at its next prompt; fails with the description after ~10 s.
press_enter_until() {
  local description=$1 attempt
  shift
  for ((attempt = 0; attempt < 20; attempt++)); do
    if "$@"; then
      echo "ok: $description"
      return 0
    fi
    zk_tmux send-keys -t "$pane" Enter
    sleep 0.5
  done
  fail "timed out pressing Enter for: $description"
}

# True when the shell has reported at least N stopped jobs in this session so far.
stops_reported() {
  (($(zk_tmux capture-pane -p -t "$pane" -S - | grep -c "Stopped") >= $1))
}

pane_text() {
  zk_tmux capture-pane -p -t "$pane"
}

# Prints screen row ROW (1-based) as text.
screen_row() {
  pane_text | sed -n "${1}p"
}

pane_has() {
  pane_text | grep -qF -- "$1"
}

row_has() {
  [[ $(screen_row "$1") == *"$2"* ]]
}

file_exists() {
  [[ -s $1 ]]
}

# Hands bytes to the pane's program unchanged (raw mouse reports included).
send_bytes() {
  zk_tmux send-keys -t "$pane" -l "$1"
}
