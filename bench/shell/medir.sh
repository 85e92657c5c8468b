#!/usr/bin/env bash
# Start-up time to the first page script and PSS of the whole process tree:
# a bare WebKitGTK window next to the shell, alternating runs (which goes
# first changes every round), under one Xvfb. The bare window draws the way
# the shell does (--nua, the anchor) and, beside it, with the engine's
# defaults (--nua-padrao: the GPU compositor and the browser's cache).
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

carga() { cut -d' ' -f1-3 /proc/loadavg; }
echo "carga média no início: $(carga)"
modos=(--nua --shell --nua-padrao)
for i in $(seq "$rodadas"); do
  for k in 0 1 2; do
    modo="${modos[$(((i + k) % 3))]}"
    BENCH_INICIO_NS=$(date +%s%N) "$exe" "$modo" 2>/dev/null | sed "s/^/$modo /" >>"$temp/medidas"
  done
done

mediana() { sort -n | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }
valor() { grep -- "^$1 $2" "$temp/medidas" | awk '{print $3}' | mediana; }
razao() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
t_nua="$(valor --nua primeiro_script_ms)"
p_nua="$(valor --nua pss_kib)"
for modo in "${modos[@]}"; do
  t="$(valor "$modo" primeiro_script_ms)"
  p="$(valor "$modo" pss_kib)"
  echo "$modo: primeiro script ${t} ms ($(razao "$t" "$t_nua")× --nua), PSS ${p} KiB" \
       "($(razao "$p" "$p_nua")× --nua) (medianas de $rodadas)"
done
for k in mediana p99; do
  v=$(grep -- "^--shell ida_e_volta_${k}_ms" "$temp/medidas" | awk '{print $3}' | mediana)
  echo "--shell: comando vazio, ida e volta ($k de 1000 chamadas; mediana das rodadas): ${v} ms"
done
echo "carga média no fim: $(carga)"
