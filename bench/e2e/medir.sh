#!/usr/bin/env bash
# The real program against the service stand-in, driven by keys as in the
# end-to-end tests: from the key press of Enter to the answer drawn, for
# rule-routed searches (p50 and p90 over 50 requests), beside its anchor, a
# key's echo drawn in the same field of the same window: each search is typed
# but for its last letter, that letter is timed to its echo, then Enter to
# the answer, so the two alternate and the machine's load falls on both. Each
# is the time of the window picture's last change after the press
# (bench/e2e/tecla_ate_desenho). The load average is printed before and after.
# The program's memory, start-up and shortcut beside a bare window are
# measured by bench/e2e/lado_a_lado.sh.
# Usage: bench/e2e/medir.sh [build dir]   (the build holds quorvel_desktop_e2e)
set -euo pipefail
raiz="$(cd "$(dirname "$0")/../.." && pwd)"
# Kept in the environment: the session starts this script again inside a bus of its own.
if [ -z "${PROGRAMA:-}" ]; then
  build="$(cd "${1:-$raiz/build/com-ia}" && pwd)"
  export PROGRAMA="$build/tests/quorvel-desktop-e2e" SERVICO="$build/tests/quorvel-servico-falso" \
         TELAS="$build/bench/e2e/telas" MEDIDOR="$build/bench/e2e/tecla_ate_desenho"
fi
set -- bench
export QUORVEL_LIMITE=900
source "$raiz/tests/e2e/passos.sh"

carga() { cut -d' ' -f1-3 /proc/loadavg; }
echo "carga média no início: $(carga)"
gerenciador 0 0
conectar

# The searches: the first word of many link titles, each different from the one before.
mapfile -t termos < <(api "/favoritos?limite=100" | jq -r '.[].titulo' |
  awk '{w=tolower($1); if (w ~ /^[a-z]+$/ && length(w) > 3 && !(w in v)) {v[w]=1; print w}}' | head -n 25)
[ "${#termos[@]}" -ge 2 ] || falha "poucos termos de busca: ${termos[*]}"

janela_id="$(janela_visivel)"
: >"$temp/tempos"
: >"$temp/ecos"
for i in $(seq 50); do
  termo="${termos[$((i % ${#termos[@]}))]}"
  xdotool key ctrl+a
  xdotool type --delay 0 -- "${termo%?}"
  assentar
  "$MEDIDOR" "$janela_id" "${termo: -1}" >>"$temp/ecos" || falha "a tecla \"${termo: -1}\" não mudou a janela"
  "$MEDIDOR" "$janela_id" Return >>"$temp/tempos" || falha "a busca \"$termo\" não mudou a janela"
  [ "$i" = 1 ] && tela busca
done
percentil() { sort -g "$1" | awk -v p="$2" '{v[NR]=$1} END {i=int((NR*p+99)/100); print v[i]}'; }
resumo() {  # resumo FILE
  echo "p50 $(percentil "$1" 50) ms, p90 $(percentil "$1" 90) ms," \
       "mín $(sort -g "$1" | head -1) ms, máx $(sort -g "$1" | tail -1) ms"
}
echo "Enter até a resposta desenhada (50 buscas por regra): $(resumo "$temp/tempos")"
echo "Uma tecla até o eco desenhado no campo (as mesmas 50): $(resumo "$temp/ecos")"
echo "Resposta / eco (p50): $(awk -v a="$(percentil "$temp/tempos" 50)" -v b="$(percentil "$temp/ecos" 50)" \
  'BEGIN {printf "%.2f", a / b}')×"
echo "carga média no fim: $(carga)"

