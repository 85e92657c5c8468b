#!/usr/bin/env bash
# Runs a test on an X display of its own: a test that reads which window has
# the keyboard must not share its display with tests that show windows, any of
# which takes the keyboard from it when shown. With --gerenciador, the display
# is a person's desktop: a window manager runs on it, and the server repeats a
# key held past 400 ms 25 times a second.
# Usage: display_proprio.sh [--gerenciador] PROGRAM [ARGUMENTS...]
set -euo pipefail
gerenciador=0
[ "${1:-}" = --gerenciador ] && { gerenciador=1; shift; }
temp="$(mktemp -d)"
pids=()
xvfb=""
encerrar() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$temp"
}
trap encerrar EXIT
falha() {
  echo "FALHA: $*" >&2
  sed 's/^/  xvfb: /' "$temp/xvfb.log" >&2 2>/dev/null || true
  exit 1
}
source "$(dirname "$0")/iniciar_x.sh"
iniciar_x
if [ $gerenciador -eq 1 ]; then
  iniciar_gerenciador
  xset r on r rate 400 25 || falha "o xset não ligou a repetição das teclas"
fi
unset WAYLAND_DISPLAY XAUTHORITY
rc=0
"$@" || rc=$?
exit "$rc"
