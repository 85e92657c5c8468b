#!/usr/bin/env bash
# Runs a test on an X display of its own: a test that reads which window has
# the keyboard must not share its display with tests that show windows, any of
# which takes the keyboard from it when shown.
# Usage: display_proprio.sh PROGRAM [ARGUMENTS...]
set -euo pipefail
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
unset WAYLAND_DISPLAY XAUTHORITY
rc=0
"$@" || rc=$?
exit "$rc"
