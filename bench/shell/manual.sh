#!/usr/bin/env bash
# The manual mode's change of language in the program's own engine, with the
# rows' containment and without it (bench/shell/manual_bench.cpp), under a
# display of its own, with the load average before and after.
# Usage: bench/shell/manual.sh [build dir] [links...]   (300 2000 unless given)
set -euo pipefail
raiz="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$raiz/build/testes}"
[ $# -gt 0 ] && shift

if [ -z "${DENTRO:-}" ]; then
  exec env DENTRO=1 NO_AT_BRIDGE=1 xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- "$0" "$build" "$@"
fi
source "$raiz/scripts/ambiente-temporario.sh"

carga() { cut -d' ' -f1-3 /proc/loadavg; }
echo "carga média no início: $(carga)"
"$build/bench/shell/bench_manual" "$@" 2>/dev/null
echo "carga média no fim: $(carga)"
