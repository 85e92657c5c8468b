#!/usr/bin/env bash
# The real program beside its anchors, in one X display and one session, the
# two alternating (which goes first changes every round), so that the
# machine's load and whatever else maps the same shared pages fall on both:
#  1. start to the first screen drawn: the program with nothing stored, to its
#     connection screen, against the bare WebKitGTK window (bench_janela --nua)
#     to its first page; both read from the X server's pixels
#     (bench/e2e/ate_o_quadro: mapped, first paint, settled picture);
#  2. memory: the program showing its manual mode with 300 links loaded and the
#     bare empty window, both running at the same moment, PSS and private
#     memory of each whole process tree; the last round also lists each
#     process and the web process's mappings by kind;
#  3. Ctrl+Alt+Q to the hidden window mapped, against a bare X client that
#     grabs Ctrl+Alt+W and maps its window (bench/e2e/atalho_ate_mapa: the same
#     XTest press and MapNotify wait for both).
# Each figure is the median (p50) over the rounds, with its ratio to the
# anchor's; the load average is printed before and after.
# Usage: bench/e2e/lado_a_lado.sh [build dir] [rounds]   (rounds: 7 unless given)
# PARTES="2 3" measures only those parts.
set -euo pipefail
raiz="$(cd "$(dirname "$0")/../.." && pwd)"
# Kept in the environment: the session starts this script again inside a bus of its own.
if [ -z "${PROGRAMA:-}" ]; then
  build="$(cd "${1:-$raiz/build/testes}" && pwd)"
  export PROGRAMA="$build/tests/quorvel-desktop-e2e" SERVICO="$build/tests/quorvel-servico-falso" \
         TELAS="$build/bench/e2e/telas" FERRAMENTAS="$build/bench/e2e" \
         NUA="$build/bench/shell/bench_janela" RODADAS="${2:-7}" PARTES="${PARTES:-1 2 3}"
fi
set -- lado-a-lado
export QUORVEL_LIMITE=3600
source "$raiz/tests/e2e/passos.sh"
gerenciador 0 0

carga() { cut -d' ' -f1-3 /proc/loadavg; }
echo "carga média no início: $(carga)"
mediana() { sort -g | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }
razao() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
valores() { awk -v k="$1" '$1 == k {print $2}' "$2"; }  # valores CHAVE ARQUIVO

parte() { [[ " $PARTES " == *" $1 "* ]]; }

# The program's tree: the pid and its descendants.
arvore() {
  echo "$1"
  local filho
  for filho in $(ps -o pid= --ppid "$1"); do arvore "$filho"; done
}
# "PSS PRIVATE" in KiB of one process.
memoria() {
  awk '/^Pss:/{p=$2} /^Private_(Clean|Dirty):/{v+=$2} END{print p+0, v+0}' "/proc/$1/smaps_rollup" 2>/dev/null ||
    echo 0 0
}
soma_arvore() {  # soma_arvore PID: "PSS PRIVATE" of the whole tree
  local p pss priv soma=0 privada=0
  for p in $(arvore "$1"); do
    read -r pss priv < <(memoria "$p")
    soma=$((soma + pss))
    privada=$((privada + priv))
  done
  echo "$soma $privada"
}
# Each process of the tree, then the largest one's mappings grouped by kind.
detalhar() {  # detalhar PID NAME
  local p maior=0 maior_pss=0 pss priv
  echo "  $2:"
  for p in $(arvore "$1"); do
    read -r pss priv < <(memoria "$p")
    echo "    $(cat "/proc/$p/comm" 2>/dev/null) ($p): PSS $pss KiB, privada $priv KiB"
    if [ "$pss" -gt "$maior_pss" ]; then maior=$p; maior_pss=$pss; fi
  done
  echo "    mapeamentos de $(cat "/proc/$maior/comm" 2>/dev/null), por tipo (PSS / privada, KiB):"
  awk '
    /^[0-9a-f]+-[0-9a-f]+ / {
      nome = $6
      if (nome == "") nome = "[anônima]"
      else if (nome ~ /\.so/) { n = split(nome, partes, "/"); nome = "biblioteca " partes[n] }
      else if (nome ~ /\/fonts?\/|\.(ttf|otf|ttc|pcf)/) nome = "fontes"
      else if (nome ~ /^\/memfd:/) nome = "memfd: " substr(nome, 8)
      else if (nome ~ /^\/dev\/shm/) nome = "/dev/shm"
      else if (nome ~ /^\//) nome = "outros arquivos"
      next
    }
    /^Pss:/ { pss[nome] += $2 }
    /^Private_(Clean|Dirty):/ { priv[nome] += $2 }
    END { for (n in pss) if (pss[n] >= 1024) printf "%d\t%d\t%s\n", pss[n], priv[n], n }
  ' "/proc/$maior/smaps" 2>/dev/null | sort -rn | awk -F'\t' '{printf "      %-30s %8d %8d\n", $3, $1, $2}'
}

# The program with its key stored starts hidden. Its shortcut is grabbed a
# moment after its window exists: the press is repeated until the window
# shows, each after a long wait, so that a slow show is not toggled off again.
mostrar_programa() {
  partir
  for _ in $(seq 10); do
    xdotool key ctrl+alt+q
    for _ in $(seq 150); do [ -n "$(janela_visivel)" ] && break 2; sleep 0.1; done
  done
  esperar visivel
  assentar
}
pid_nua=""
abrir_nua() {
  "$NUA" --nua --ficar >/dev/null 2>&1 &
  pid_nua=$!
  pids+=("$pid_nua")
  for _ in $(seq 300); do
    [ -n "$(xdotool search --onlyvisible --class '^bench_janela$' 2>/dev/null)" ] && break
    sleep 0.1
  done
}

# ---- 1. Start to the first screen drawn.
partida_programa() {
  secret-tool clear service "$servico_chave" account chave-api 2>/dev/null || true
  "$FERRAMENTAS/ate_o_quadro" quorvel-desktop -- "$PROGRAMA" >>"$temp/inicio-programa" 2>>"$temp/saida" ||
    falha "a tela de conexão não assentou"
}
partida_nua() {
  "$FERRAMENTAS/ate_o_quadro" bench_janela -- "$NUA" --nua --ficar >>"$temp/inicio-nua" 2>/dev/null ||
    falha "a janela nua não assentou"
}
medir_partida() {
  : >"$temp/inicio-programa"
  : >"$temp/inicio-nua"
  for i in $(seq "$RODADAS"); do
    if [ $((i % 2)) = 1 ]; then partida_programa; partida_nua; else partida_nua; partida_programa; fi
  done
  echo "Partida até a primeira tela desenhada (medianas de $RODADAS, ms):"
  for k in mapa_ms quadro_ms assentado_ms; do
    p="$(valores "$k" "$temp/inicio-programa" | mediana)"
    n="$(valores "$k" "$temp/inicio-nua" | mediana)"
    echo "  ${k%_ms}: programa $p, janela nua $n, razão $(razao "$p" "$n")×"
  done
}

# ---- The account with 300 links, the program connected once and left in
# the manual mode, which the page remembers for the next starts.
preparar_conta() {
  conectar
  local n total
  total="$(curl -sf -H "Authorization: Bearer $chave" "$base/favoritos?limite=1" | jq '.meta.total')"
  for n in $(seq $((total + 1)) 300); do
    curl -sf -o /dev/null -H "Authorization: Bearer $chave" -H 'Content-Type: application/json' \
      -d "{\"url\": \"https://exemplo-bench.test/$n\", \"titulo\": \"Link de medida $n\"}" "$base/favoritos"
  done
  cp "$temp/janela.png" "$temp/antes.png"
  xdotool key ctrl+a BackSpace Tab
  assentar "$temp/antes.png"
  parar
}

# ---- 2. Memory with the manual mode and 300 links shown.
medir_memoria() {
  local i pss priv pss_nua priv_nua total k p n
  total="$(curl -sf -H "Authorization: Bearer $chave" "$base/favoritos?limite=1" | jq '.meta.total')"
  : >"$temp/memoria"
  for i in $(seq "$RODADAS"); do
    if [ $((i % 2)) = 1 ]; then mostrar_programa; abrir_nua; else abrir_nua; mostrar_programa; fi
    # What the page does after its links arrive has time to end.
    sleep 3
    read -r pss priv < <(soma_arvore "$programa")
    read -r pss_nua priv_nua < <(soma_arvore "$pid_nua")
    echo "pss $pss $pss_nua" >>"$temp/memoria"
    echo "privada $priv $priv_nua" >>"$temp/memoria"
    if [ "$i" = "$RODADAS" ]; then
      tela manual-300-links
      echo "A última rodada, processo a processo:"
      detalhar "$programa" programa
      detalhar "$pid_nua" "janela nua"
    fi
    kill "$pid_nua"
    wait "$pid_nua" 2>/dev/null || true
    parar
  done
  echo "Memória com $total links no modo manual, ao lado da janela nua vazia (medianas de $RODADAS, KiB):"
  for k in pss privada; do
    p="$(awk -v k="$k" '$1 == k {print $2}' "$temp/memoria" | mediana)"
    n="$(awk -v k="$k" '$1 == k {print $3}' "$temp/memoria" | mediana)"
    echo "  $k: programa $p, janela nua $n, razão $(razao "$p" "$n")×"
  done
}

# ---- 3. Ctrl+Alt+Q to the window mapped.
medir_atalho() {
  local i quem ordem v p n
  # The first show realizes the window; the measured ones come after it.
  mostrar_programa
  xdotool key ctrl+alt+q
  esperar oculta
  "$FERRAMENTAS/atalho_nu" w >"$temp/atalho-nu" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$temp/atalho-nu" ] && break; sleep 0.1; done
  : >"$temp/atalho"
  for i in $(seq $((RODADAS * 5))); do
    if [ $((i % 2)) = 1 ]; then ordem="programa nua"; else ordem="nua programa"; fi
    for quem in $ordem; do
      if [ "$quem" = programa ]; then
        v="$("$FERRAMENTAS/atalho_ate_mapa" quorvel-desktop q)" || falha "Ctrl+Alt+Q não mostrou a janela"
      else
        v="$("$FERRAMENTAS/atalho_ate_mapa" atalho-nu w)" || falha "o cliente nu não mapeou a janela"
      fi
      echo "$quem $v" >>"$temp/atalho"
    done
  done
  p="$(valores programa "$temp/atalho" | mediana)"
  n="$(valores nua "$temp/atalho" | mediana)"
  echo "Ctrl+Alt+Q até a janela mapeada (p50 de $((RODADAS * 5)), ms): programa $p, cliente X nu $n," \
       "razão $(razao "$p" "$n")×"
  parar
}

parte 1 && medir_partida
if parte 2 || parte 3; then preparar_conta; fi
parte 2 && medir_memoria
parte 3 && medir_atalho
echo "carga média no fim: $(carga)"
