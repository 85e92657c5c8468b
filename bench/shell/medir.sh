#!/usr/bin/env bash
# Start-up time to the first page script and PSS of the whole process tree:
# a bare WebKitGTK window next to the shell, alternating runs, under one Xvfb.
# Usage: bench/shell/medir.sh [build dir] [runs]
set -euo pipefail
raiz="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$raiz/build}"
rodadas="${2:-7}"
exe="$build/bench/shell/bench_janela"

if [ -z "${DENTRO:-}" ]; then
  exec env DENTRO=1 xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- "$0" "$build" "$rodadas"
fi
source "$raiz/scripts/ambiente-temporario.sh"


for i in $(seq "$rodadas"); do
  for modo in --nua --shell; do
    BENCH_INICIO_NS=$(date +%s%N) "$exe" "$modo" 2>/dev/null | sed "s/^/$modo /" >>"$temp/medidas"
  done
done

mediana() { sort -n | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }
for modo in --nua --shell; do
  t=$(grep -- "^$modo primeiro_script_ms" "$temp/medidas" | awk '{print $3}' | mediana)
  p=$(grep -- "^$modo pss_kib" "$temp/medidas" | awk '{print $3}' | mediana)
  echo "$modo: primeiro script ${t} ms, PSS ${p} KiB (medianas de $rodadas)"
done
for k in mediana p99; do
  v=$(grep -- "^--shell ida_e_volta_${k}_ms" "$temp/medidas" | awk '{print $3}' | mediana)
  echo "--shell: comando vazio, ida e volta ($k de 1000 chamadas; mediana das rodadas): ${v} ms"
done
