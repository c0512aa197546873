#!/usr/bin/env bash
# Smoke test of the real editor in a real terminal multiplexer: starts Zellkram in a detached
# tmux session of 80 x 25 cells on a private socket, chooses the 25-row layout, checks the
# terminal modes it asked for, moves, clicks and paints with SGR mouse reports, reads the
# screen back with its colours, quits from the quit field and checks the farewell on the
# normal screen with every mode switched off again.
#
#   editor_tmux_test.sh PATH/TO/Zellkram
#
# Mouse input: `send-keys -l` hands its bytes to the pane's program unchanged (tmux does not
# parse them as its own input), so a raw SGR report like ESC [ < 0 ; 10 ; 5 M reaches the editor
# exactly as a terminal would send it. `send-keys -M` only replays a mouse event that tmux itself
# received from a client, which a detached session never has.
#
# Exit codes: 0 passed, 1 failed, 77 skipped (no tmux).
set -euo pipefail

editor=${1:?usage: $0 PATH/TO/Zellkram}
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
editor=$(absolute_path "$editor")

# True when screen row ROW, from column COL on, begins with TEXT.
row_has_at() {
  local row=$1 column=$2 text=$3 line
  line=$(screen_row "$row")
  [[ ${line:column-1:${#text}} == "$text" ]]
}

# Applies the parameters of one SGR sequence to the current colour state.
apply_sgr() {
  local -a codes
  IFS=';' read -r -a codes <<<"$1"
  [[ ${#codes[@]} -eq 0 ]] && codes=(0)
  local i=0 code
  while ((i < ${#codes[@]})); do
    code=${codes[i]:-0}
    case $code in
      0) sgr_fg=default sgr_bg=default sgr_reverse=0 ;;
      7) sgr_reverse=1 ;;
      27) sgr_reverse=0 ;;
      38 | 48)
        local value
        if [[ ${codes[i + 1]:-} == 2 ]]; then
          value="rgb(${codes[i + 2]},${codes[i + 3]},${codes[i + 4]})"
          i=$((i + 4))
        else
          value="index(${codes[i + 2]:-})"
          i=$((i + 2))
        fi
        if [[ $code == 38 ]]; then sgr_fg=$value; else sgr_bg=$value; fi
        ;;
      39) sgr_fg=default ;;
      49) sgr_bg=default ;;
      3[0-7]) sgr_fg="index($((code - 30)))" ;;
      9[0-7]) sgr_fg="index($((code - 90 + 8)))" ;;
      4[0-7]) sgr_bg="index($((code - 40)))" ;;
      10[0-7]) sgr_bg="index($((code - 100 + 8)))" ;;
    esac
    i=$((i + 1))
  done
}

# Prints "GLYPH|FG|BG|REVERSE" for the cell in screen row ROW, column COL, from the capture
# with escape sequences. tmux writes only the attributes that change from one cell to the next,
# carried on across line ends, so the rows above are parsed as well.
cell() {
  local row=$1 column=$2 line rest character number=0 i count
  sgr_fg=default sgr_bg=default sgr_reverse=0
  while IFS= read -r line; do
    number=$((number + 1))
    i=0 count=0
    while ((i < ${#line})); do
      character=${line:i:1}
      if [[ $character == $'\e' ]]; then
        rest=${line:i}
        if [[ $rest =~ ^$'\e'\[([0-9\;]*)m ]]; then
          apply_sgr "${BASH_REMATCH[1]}"
          i=$((i + ${#BASH_REMATCH[0]}))
          continue
        fi
      fi
      count=$((count + 1))
      if ((number == row && count == column)); then
        printf '%s|%s|%s|%s\n' "$character" "$sgr_fg" "$sgr_bg" "$sgr_reverse"
        return 0
      fi
      i=$((i + 1))
    done
    if ((number == row)); then
      break
    fi
  done < <(zk_tmux capture-pane -p -e -N -t "$pane")
  # Past the end of the captured line: tmux leaves out trailing blanks and their colours.
  printf ' |?|?|0\n'
}

# True when the cell in row ROW, column COL is exactly EXPECTED ("GLYPH|FG|BG|REVERSE").
cell_is() {
  local value
  value=$(cell "$1" "$2")
  [[ $value == "$3" ]] || { echo "  cell ($1, $2) is \"$value\", expected \"$3\""; return 1; }
}

# True when the cell in row ROW, column COL is blank on a black background (the colour of a
# blank's foreground cannot be seen, and tmux leaves out trailing blanks).
blank_at() {
  local value
  value=$(cell "$1" "$2")
  [[ $value == " |"*"|rgb(0,0,0)|0" || $value == " |?|?|0" ]] ||
    { echo "  cell ($1, $2) is \"$value\""; return 1; }
}

# True when the cell in row ROW, column COL shows the mouse cursor on a blank cell of colour 7 on 0:
# the attribute inverted to black on light grey, by colours or by reverse video.
mouse_cursor_at() {
  local value
  value=$(cell "$1" "$2")
  [[ $value == " |"*"|rgb(170,170,170)|0" || $value == " |rgb(170,170,170)|"*"|1" ]] ||
    { echo "  cell ($1, $2) is \"$value\""; return 1; }
}

modes() {
  zk_tmux display -p -t "$pane" '#{mouse_all_flag} #{mouse_sgr_flag} #{alternate_on}'
}

# SGR mouse reports for terminal cell (COL, ROW).
mouse_move() { send_bytes $'\e'"[<35;$1;$2M"; }
mouse_click() { send_bytes $'\e'"[<0;$1;$2M"$'\e'"[<0;$1;$2m"; }

check() {
  local description=$1
  shift
  "$@" || fail "$description"
  echo "ok: $description"
}

# --- start-up -------------------------------------------------------------------------------
# The pane's shell keeps the pane (and the screen the editor left) after the editor has ended;
# the server is killed at the end in any case.
zk_tmux new-session -d -s zk -x 80 -y 25 \
  "cd '$work' && env TERM=tmux-256color COLORTERM=truecolor '$editor'; echo \$? >'$work/status'; exec sleep 120"

wait_for "the layout question" row_has_at 3 1 "Auflösung wählen"
check "intro offers the 80x50 layout" row_has_at 7 1 " [1] Hohe Auflösung     (80x50)"
send_bytes "x2"

wait_for "the status line" row_has_at 1 1 "[Q]uit   [F]arbe ändern  Farbe  7  [M]uster ändern  Muster █"
wait_for "the menu line" row_has_at 25 11 "[D]atei laden        [s]peichern    Aktuelle Datei:"
check "any-motion SGR mouse and the alternate screen are on" modes_are "1 1 1"
check "status line is light grey on black" cell_is 1 2 "Q|rgb(170,170,170)|rgb(0,0,0)|0"

# --- mouse position readout and cursor -------------------------------------------------------
mouse_move 10 5
wait_for "the readout of cell (10, 5)" row_has_at 25 1 " 72: 32"
check "the mouse cursor inverts the cell under it" mouse_cursor_at 5 10

# --- next colour, then paint ------------------------------------------------------------------
mouse_click 11 1
wait_for "colour 8 on the status line" row_has_at 1 26 "Farbe  8"
check "the colour field is shown in colour 8" cell_is 1 26 "F|rgb(85,85,85)|rgb(0,0,0)|0"
check "the rest of the status line keeps colour 7" cell_is 1 37 "M|rgb(170,170,170)|rgb(0,0,0)|0"

mouse_click 10 5
mouse_move 20 10
wait_for "the readout of cell (20, 10)" row_has_at 25 1 "152: 72"
check "the painted cell is a dark grey full block" cell_is 5 10 "█|rgb(85,85,85)|rgb(0,0,0)|0"
check "the neighbour cell is not painted" blank_at 5 11
check "the mouse cursor has followed to cell (20, 10)" mouse_cursor_at 10 20
# The canvas was drawn by an erase in its colours: a blank it left before the mouse cursor, not
# at the end of its row, shows black, not the terminal's own background.
check "a blank left to the erase is black" blank_at 10 5

# --- quit -------------------------------------------------------------------------------------
mouse_move 2 1
mouse_click 2 1
wait_for "the editor to end" file_exists "$work/status"
check "exit code 0" [ "$(cat "$work/status")" = 0 ]
check "mouse modes off and the normal screen back" modes_are "0 0 0"
check "the farewell on the normal screen" row_has_at 1 1 "Tschüß."
check "a maker's notice follows on row 2" [ -n "$(screen_row 2)" ]
check "the text cursor is shown again" [ "$(zk_tmux display -p -t "$pane" '#{cursor_flag}')" = 1 ]

echo "PASS: editor smoke test under tmux $(tmux -V | cut -d' ' -f2)"
