# Sourced: `iniciar_x` starts an X server of its own (Xvfb) and exports its
# DISPLAY; `iniciar_gerenciador` then starts a window manager on it. The
# caller provides $temp (a private folder), the array `pids` (the processes
# started are added to it, for the caller to end) and `falha`.
#
# The display is on a number drawn from a wide range: a number just
# freed by a server still shutting down would look free while its socket lives
# on, as happens when Xvfb picks the lowest free one. Xvfb reports through fd 3
# once it accepts clients; a number in use makes it end, and another is drawn.
# Without -noreset the server resets each time its last client leaves (the
# readiness probe, every short xprop or xdotool below), and a reset drops the
# connections still being set up: the window manager or the program that
# connected at that moment found no display.
iniciar_x() {
  for _ in $(seq 10); do
    local numero=$((200 + RANDOM % 30000))
    : >"$temp/display"
    Xvfb ":$numero" -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$temp/display" 2>"$temp/xvfb.log" &
    xvfb=$!
    for _ in $(seq 100); do
      [ -s "$temp/display" ] || ! kill -0 "$xvfb" 2>/dev/null && break
      sleep 0.1
    done
    if [ -s "$temp/display" ] && kill -0 "$xvfb" 2>/dev/null; then
      # Ready only once a client really gets in: under a heavy load the first
      # connections to a just-announced server have been seen to fail.
      for _ in $(seq 100); do
        if xdpyinfo -display ":$numero" >/dev/null 2>&1; then
          pids+=($xvfb)
          export DISPLAY=":$numero"
          return 0
        fi
        sleep 0.1
      done
    fi
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
  done
  falha "o Xvfb não iniciou"
}

# Openbox on the display, with the configuration file given (else its own),
# once it manages the screen: it has set the work area.
iniciar_gerenciador() {  # iniciar_gerenciador [CONFIGURATION]
  openbox ${1:+--config-file "$1"} >"$temp/openbox.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 300); do xprop -root _NET_WORKAREA 2>/dev/null | grep -q ' = ' && return 0; sleep 0.1; done
  falha "o openbox não iniciou: $(cat "$temp/openbox.log")"
}
