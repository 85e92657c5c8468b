# Sourced by the end-to-end cases and benchmarks, with the case's name in $1
# and PROGRAMA, SERVICO and TELAS set: the session of tests/desktop (display,
# bus, secret store, HOME), a service stand-in of its own, the model-server
# stand-in's "model", and the steps a person takes in the window.
source "$(cd "$(dirname "${BASH_SOURCE[0]}")/../desktop" && pwd)/sessao_programa.sh"

# A steady caret: a blinking one would change the window's picture at any time.
mkdir -p "$XDG_CONFIG_HOME/gtk-3.0"
printf '[Settings]\ngtk-cursor-blink=false\n' >"$XDG_CONFIG_HOME/gtk-3.0/settings.ini"
# Keys that never repeat: the display repeats a key held for 660 ms, and a
# loaded machine can stall the typing that long between a key's press and its
# release. A second Tab in a box of two buttons lands back where the first
# left, and the Enter after it answers the other button.
xset r off || falha "o xset não desligou a repetição das teclas"

# Up to 30 s until COMMAND succeeds; its status is the last try's.
ate() {  # ate COMMAND [ARGS...]
  for _ in $(seq 299); do "$@" && return 0; sleep 0.1; done
  "$@"
}

telas="$TELAS/$caso"
rm -rf "$telas"
mkdir -p "$telas"
passo=0
# The whole screen, named by its step; the latest is also "$temp/tela.png".
tela() {
  passo=$((passo + 1))
  import -window root "$temp/tela.png" 2>/dev/null || falha "captura da tela falhou"
  cp "$temp/tela.png" "$telas/$(printf '%02d' "$passo")-$1.png"
}

# ---- The service stand-in, on a port of its own, with its seed data.
chave="qvk_e2e_$RANDOM$RANDOM"
"$SERVICO" --chave "$chave" >"$temp/servico" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$temp/servico" ] && break; sleep 0.1; done
base="$(head -n1 "$temp/servico")"
[[ "$base" == http://127.0.0.1:*/api/v1 ]] || falha "o serviço não iniciou: $(cat "$temp/servico")"
export QUORVEL_API_BASE="$base"
api() {  # api PATH-AND-QUERY: the "data" of a GET
  curl -sf -H "Authorization: Bearer $chave" "$base$1" | jq -c '.data'
}
# The model-server stand-in's "model": it only needs to start; the requests
# typed here are routed by rules.
mkdir -p "$temp/llama"
printf '{"pasta": "%s"}' "$temp/llama" >"$temp/modelo.json"
export QUORVEL_MODELO="$temp/modelo.json"

# ---- The secret store, as the program keeps its key there.
servico_chave="example.quorvel.desktop"
guardada() { secret-tool lookup service "$servico_chave" account chave-api 2>/dev/null || true; }
cofre_guarda() { [ "$(guardada)" = "$1" ]; }
esperar_guardada() {  # esperar_guardada TEXT|"" (nothing stored)
  ate cofre_guarda "$1" || falha "o cofre guarda \"$(guardada)\", esperado \"$1\""
}

# ---- The program.
partir() {
  "$PROGRAMA" >>"$temp/saida" 2>&1 &
  programa=$!
  pids+=($programa)
  for _ in $(seq 600); do
    [ -n "$(buscar)" ] && return 0
    kill -0 "$programa" 2>/dev/null || falha "o programa terminou"
    sleep 0.1
  done
  falha "a janela não apareceu"
}

# The page's web process held still, as a busy page is (a large redraw, a
# loaded machine), and let go (found by its name as the system keeps it, cut
# to 15 letters). One held when the case ends is let go first: a stopped
# process would outlive the program.
pagina_segura=""
segurar_pagina() {
  pagina_segura="$(pgrep -P "$programa" -x WebKitWebProces)" || falha "o processo da página não foi achado"
  kill -STOP $pagina_segura
}
soltar_pagina() {
  [ -z "$pagina_segura" ] || kill -CONT $pagina_segura 2>/dev/null || true
  pagina_segura=""
}
trap 'soltar_pagina; encerrar' EXIT

parar() {
  kill "$programa"
  for _ in $(seq 100); do kill -0 "$programa" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$programa" 2>/dev/null && falha "o programa não terminou"
  wait "$programa" 2>/dev/null || true
}

# The window's picture settles: it differs from "$1" (when given) and two
# captures in a row agree. The field's caret blinks, so agreement is judged
# with a small allowance.
quase_igual() {  # quase_igual A.png B.png
  local diferentes
  diferentes="$(compare -metric AE -fuzz 10% "$1" "$2" null: 2>&1 || true)"
  [ "${diferentes%%.*}" -lt 60 ] 2>/dev/null
}
# The program's shown window, or the window that `capturada` names (another
# of its windows, as a dialog of the toolkit's).
capturar_janela() { import -window "${capturada:-$(janela_visivel)}" "$1" 2>/dev/null; }
# Waits SECONDS (0.4 unless given) between the two captures: an answer on its
# way may leave the window still for a moment.
assentar() {  # assentar [DIFFERENT-FROM.png [SECONDS]]
  local antes="${1:-}" pausa="${2:-0.4}"
  for _ in $(seq 200); do
    capturar_janela "$temp/a.png" || { sleep 0.1; continue; }
    sleep "$pausa"
    capturar_janela "$temp/b.png" || continue
    # A page not yet painted is one plain colour.
    [ "$(convert "$temp/b.png" -format %k info: 2>/dev/null || echo 0)" -gt 2 ] || continue
    if quase_igual "$temp/a.png" "$temp/b.png" && { [ -z "$antes" ] || ! quase_igual "$temp/b.png" "$antes"; }; then
      cp "$temp/b.png" "$temp/janela.png"
      return 0
    fi
  done
  falha "a janela não assentou numa imagem nova"
}

focar() {
  esperar visivel
  xdotool windowactivate --sync "$(janela_visivel)" 2>/dev/null || true
  esperar_ativa
}

# What the focused field holds, in `lido`, as its text selected and copied
# gives it once the copy is there: the clipboard then ends with END, as the
# field's text does.
campo() {  # campo END
  xdotool key ctrl+a ctrl+c
  copiado() { lido="$(xclip -selection clipboard -o 2>/dev/null)" && [[ "$lido" == *"$1" ]]; }
  ate copiado "$1" || falha "o campo não foi copiado: \"$lido\""
}

digitar() {  # digitar TEXT: typed as keys, then Enter
  xdotool type --delay 30 -- "$1"
  xdotool key Return
}

# A request in the assistant's field: typed over what the field holds, then
# Enter once the window shows it; back once the answer is drawn.
pedir() {  # pedir TEXT
  xdotool key ctrl+a
  xdotool type --delay 30 -- "$1"
  assentar
  cp "$temp/janela.png" "$temp/digitado.png"
  xdotool key Return
  assentar "$temp/digitado.png" 1.5
}

# A point of the window given as a fraction of its size (the page is laid out
# at a fixed zoom, so its parts keep their places).
clicar() {  # clicar X-FRACTION Y-FRACTION
  local l a
  read -r _ _ l a < <(geometria)
  xdotool mousemove --window "$(janela_visivel)" "$(awk -v f="$1" -v l="$l" 'BEGIN{print int(f*l)}')" \
    "$(awk -v f="$2" -v a="$a" 'BEGIN{print int(f*a)}')" click 1
}

# ---- Steps shared by the cases.

# Nothing stored: the window shows itself on the connect screen; the demo key
# typed there connects and is stored.
conectar() {
  partir
  focar
  assentar
  cp "$temp/janela.png" "$temp/tela-chave.png"
  tela tela-da-chave
  digitar "$chave"
  esperar_guardada "$chave"
  assentar "$temp/tela-chave.png"
  tela conectado
}

# The footer's "sair", then the question's "Sair" (Tab from the focused
# "Cancelar", then Enter): the key leaves the store.
sair() {
  local antes="$temp/antes-de-sair.png"
  assentar
  cp "$temp/janela.png" "$antes"
  sair_do_rodape
  assentar "$antes"
  tela pergunta-sair
  xdotool key Tab Return
  esperar_guardada ""
  assentar "$temp/janela.png"
  tela desconectado
  quase_igual "$temp/janela.png" "$temp/tela-chave.png" || falha "depois de sair, a janela não mostra a tela da chave"
}

# The footer's "log out" (the page speaks the session's language, English here).
sair_do_rodape() { clicar 0.695 0.979; }

