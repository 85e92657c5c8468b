#!/usr/bin/env bash
# The real program beside its anchors, in one X display and one session,
# alternating (which goes first changes every round), so that the machine's
# load and whatever else maps the same shared pages fall on all of them.
# The bare WebKitGTK window (bench_janela --nua) draws the way the program
# draws: no GPU compositor, the document viewer's cache; its ratio is the
# headline. Beside it, named, the same window with the engine's defaults
# (bench_janela --nua-padrao: the GPU compositor, the browser's cache), which
# costs its web process the GL set-up and the layers' buffers:
#  1. start to the first screen drawn: the program with nothing stored, to its
#     connection screen, against each bare window to its first page; all read
#     from the X server's pixels (bench/e2e/ate_o_quadro: mapped, first paint,
#     settled picture);
#  2. memory: the program showing its manual mode with 300 links loaded and a
#     bare empty window, the two running at the same moment (the bare window
#     drawn as the program draws; then, the program still running, the one
#     with the engine's defaults), PSS and private memory of each whole
#     process tree; the last round also lists each process and the largest
#     process's mappings by kind;
#  3. Ctrl+Alt+Q to the hidden window mapped, against a bare X client that
#     grabs Ctrl+Alt+W and maps its window (bench/e2e/atalho_ate_mapa: the same
#     XTest press and MapNotify wait for all); beside it, named, the same
#     client with Ctrl+Alt+E whose window carries what the program's window
#     carries and whose show asks for the focus as the program's does
#     (atalho_nu --como-o-programa): the window manager's share of the time.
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
abrir_nua() {  # abrir_nua --nua|--nua-padrao
  "$NUA" "$1" --ficar >/dev/null 2>&1 &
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
partida_padrao() {
  "$FERRAMENTAS/ate_o_quadro" bench_janela -- "$NUA" --nua-padrao --ficar >>"$temp/inicio-padrao" 2>/dev/null ||
    falha "a janela nua com os padrões do motor não assentou"
}
medir_partida() {
  local i k ordem quem p n g
  : >"$temp/inicio-programa"
  : >"$temp/inicio-nua"
  : >"$temp/inicio-padrao"
  ordem=(programa nua padrao)
  for i in $(seq "$RODADAS"); do
    for k in 0 1 2; do "partida_${ordem[$(((i + k) % 3))]}"; done
  done
  echo "Partida até a primeira tela desenhada (medianas de $RODADAS, ms):"
  for k in mapa_ms quadro_ms assentado_ms; do
    p="$(valores "$k" "$temp/inicio-programa" | mediana)"
    n="$(valores "$k" "$temp/inicio-nua" | mediana)"
    g="$(valores "$k" "$temp/inicio-padrao" | mediana)"
    echo "  ${k%_ms}: programa $p, janela nua $n, razão $(razao "$p" "$n")×;" \
         "ao lado, janela nua com os padrões do motor $g, razão $(razao "$p" "$g")×"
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
# One line per figure into "$temp/memoria": "KIND pss|privada PROGRAM BARE".
medir_par() {  # medir_par nua|padrao
  local pss priv pss_nua priv_nua
  # What the page does after its links arrive has time to end.
  sleep 3
  read -r pss priv < <(soma_arvore "$programa")
  read -r pss_nua priv_nua < <(soma_arvore "$pid_nua")
  echo "$1 pss $pss $pss_nua" >>"$temp/memoria"
  echo "$1 privada $priv $priv_nua" >>"$temp/memoria"
}
fechar_nua() {
  kill "$pid_nua"
  wait "$pid_nua" 2>/dev/null || true
}
medir_memoria() {
  local i total k p n p2 g
  total="$(curl -sf -H "Authorization: Bearer $chave" "$base/favoritos?limite=1" | jq '.meta.total')"
  : >"$temp/memoria"
  for i in $(seq "$RODADAS"); do
    if [ $((i % 2)) = 1 ]; then mostrar_programa; abrir_nua --nua; else abrir_nua --nua; mostrar_programa; fi
    medir_par nua
    if [ "$i" = "$RODADAS" ]; then
      tela manual-300-links
      echo "A última rodada, processo a processo:"
      detalhar "$programa" programa
      detalhar "$pid_nua" "janela nua"
    fi
    fechar_nua
    abrir_nua --nua-padrao
    medir_par padrao
    if [ "$i" = "$RODADAS" ]; then detalhar "$pid_nua" "janela nua com os padrões do motor"; fi
    fechar_nua
    parar
  done
  echo "Memória com $total links no modo manual, ao lado de uma janela nua vazia (medianas de $RODADAS, KiB):"
  coluna() { awk -v q="$1" -v k="$2" -v c="$3" '$1 == q && $2 == k {print $c}' "$temp/memoria" | mediana; }
  for k in pss privada; do
    p="$(coluna nua "$k" 3)"
    n="$(coluna nua "$k" 4)"
    p2="$(coluna padrao "$k" 3)"
    g="$(coluna padrao "$k" 4)"
    echo "  $k: programa $p, janela nua $n, razão $(razao "$p" "$n")×;" \
         "ao lado, programa $p2, janela nua com os padrões do motor $g, razão $(razao "$p2" "$g")×"
  done
}

# ---- 3. Ctrl+Alt+Q to the window mapped.
medir_atalho() {
  local i k quem ordem v p n g
  # The first show realizes the window; the measured ones come after it.
  mostrar_programa
  xdotool key ctrl+alt+q
  esperar oculta
  "$FERRAMENTAS/atalho_nu" w >"$temp/atalho-nu" 2>&1 &
  pids+=($!)
  "$FERRAMENTAS/atalho_nu" e --como-o-programa >"$temp/atalho-vestido" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$temp/atalho-nu" ] && [ -s "$temp/atalho-vestido" ] && break; sleep 0.1; done
  : >"$temp/atalho"
  ordem=(programa nua vestida)
  for i in $(seq $((RODADAS * 5))); do
    for k in 0 1 2; do
      quem="${ordem[$(((i + k) % 3))]}"
      case "$quem" in
        programa) v="$("$FERRAMENTAS/atalho_ate_mapa" quorvel-desktop q)" || falha "Ctrl+Alt+Q não mostrou a janela" ;;
        nua) v="$("$FERRAMENTAS/atalho_ate_mapa" atalho-nu w)" || falha "o cliente nu não mapeou a janela" ;;
        vestida) v="$("$FERRAMENTAS/atalho_ate_mapa" atalho-vestido e)" || falha "o cliente vestido não mapeou a janela" ;;
      esac
      echo "$quem $v" >>"$temp/atalho"
    done
  done
  p="$(valores programa "$temp/atalho" | mediana)"
  n="$(valores nua "$temp/atalho" | mediana)"
  g="$(valores vestida "$temp/atalho" | mediana)"
  echo "Ctrl+Alt+Q até a janela mapeada (p50 de $((RODADAS * 5)), ms): programa $p, cliente X nu $n," \
       "razão $(razao "$p" "$n")×; ao lado, o cliente X nu com o que a janela do programa leva $g" \
       "(razão $(razao "$g" "$n")× o nu; o programa, $(razao "$p" "$g")× ele)"
  parar
}

parte 1 && medir_partida
if parte 2 || parte 3; then preparar_conta; fi
parte 2 && medir_memoria
parte 3 && medir_atalho
echo "carga média no fim: $(carga)"
