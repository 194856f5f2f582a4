# Sourced by the tests that drive the wizard under Wine in a virtual X display: they wait for the
# window they expect (by its title) or for a line in a log, with a generous limit, never for a
# fixed time, type keys as a person would and photograph windows.
#
#   wait_window TITLE WHAT    waits for the window titled exactly TITLE, gives it the keyboard and
#                             leaves its X window in $window
#   wait_log LINE WHAT        waits until the file $log has the line
#   keys KEY...               types keys; type_text TEXT types text; click X Y clicks in $window
#   shot NAME                 photographs $window, once it has stopped changing, into $shots/NAME.png
#   check_shots               no picture in $shots is blank, each differs from the one before
wait_limit=${WIZARD_TEST_TIMEOUT:-90}  # seconds for one window or log line to come
log=${log:-}

log_text() { [ -n "$log" ] && cat "$log" 2>/dev/null; }

# (xdotool's own waiting gives up when a window it looks at goes away meanwhile: the search is
# repeated instead.)
window=""
wait_window() {  # title, what
  local deadline=$((SECONDS + wait_limit))
  window=""
  while [ -z "$window" ] && [ "$SECONDS" -lt "$deadline" ]; do
    window=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
    [ -n "$window" ] || sleep 0.1
  done
  if [ -z "$window" ]; then
    fail "$2: no window \"$1\"; windows: $(xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null | tr '\n' '|'); log: $(log_text)"
    return 1
  fi
  xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
}

wait_log() {  # line, what
  local deadline=$((SECONDS + wait_limit))
  until grep -qxF -- "$1" "$log" 2>/dev/null; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      fail "$2: the log has no \"$1\": $(log_text)"
      return 1
    fi
    sleep 0.1
  done
}

keys() { xdotool key --delay 50 "$@"; }
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }  # x, y in $window
type_text() { xdotool type --delay 50 "$1"; }

shot() {  # name
  local file=$shots/$1.png previous=$work/shot-previous.png deadline=$((SECONDS + wait_limit))
  import -window "$window" "$previous" 2>/dev/null
  while [ "$SECONDS" -lt "$deadline" ]; do
    import -window "$window" "$file" 2>/dev/null
    [ "$(compare -metric AE "$file" "$previous" null: 2>&1)" = "0" ] && return
    cp "$file" "$previous"
  done
  fail "shot $1: the window does not stop changing"
}

check_shots() {
  local previous="" picture deviation differing
  for picture in "$shots"/*.png; do
    deviation=$(convert "$picture" -colorspace Gray -format '%[fx:standard_deviation]' info:)
    awk -v d="$deviation" 'BEGIN { exit !(d > 0.02) }' || fail "$(basename "$picture") is blank"
    if [ -n "$previous" ]; then
      differing=$(compare -metric AE "$previous" "$picture" null: 2>&1)
      [ "${differing%% *}" != 0 ] || fail "$(basename "$picture") shows the same as $(basename "$previous")"
    fi
    previous=$picture
  done
}
