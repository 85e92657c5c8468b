# Sourced by a test script of the program, with the case's name in $1: gives
# the case its own session bus, X display (a fresh Xvfb), secret store and HOME,
# so cases run side by side, and the helpers that find and wait for the
# program's window. The program is in $PROGRAMA; a case may take up to
# ${QUORVEL_LIMITE:-200} seconds.
caso="$1"
aqui="$(cd "$(dirname "$0")" && pwd)"
if [ -z "${QUORVEL_TESTE_SESSAO:-}" ]; then
  export QUORVEL_TESTE_SESSAO=1
  # Services that the session bus starts on demand (the accessibility registry
  # among them) can outlive the case; they must not hold the test runner's
  # output open, or the runner waits for them forever.
  saida="$(mktemp)"
  rc=0
  dbus-run-session -- bash "$0" "$@" >"$saida" 2>&1 </dev/null || rc=$?
  cat "$saida"
  rm -f "$saida"
  exit "$rc"
fi

desta="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$desta/../../scripts/ambiente-temporario.sh"
pids=()
encerrar() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  # The web engine's helper processes may still be writing their last files.
  for _ in $(seq 50); do rm -rf "$temp" 2>/dev/null && break; sleep 0.2; done
}
trap encerrar EXIT
# The session's secret store, empty: the program finds no stored credential.
source "$desta/iniciar_cofre.sh"
# Every step is traced; a case still running near the time limit shows where it stands.
exec 19>"$temp/rastro"
BASH_XTRACEFD=19
set -x
(
  trap 'kill "$relogio" 2>/dev/null; exit 0' TERM
  sleep "${QUORVEL_LIMITE:-200}" &
  relogio=$!
  wait "$relogio"
  echo "FALHA ($caso): tempo esgotado; últimos passos:" >&2
  tail -n 40 "$temp/rastro" >&2
) &
pids+=($!)
unset WAYLAND_DISPLAY HYPRLAND_INSTANCE_SIGNATURE XAUTHORITY
# No accessibility bus (see scripts/testar.sh).
export GDK_BACKEND=x11 NO_AT_BRIDGE=1 AT_SPI_BUS_ADDRESS="unix:path=/nonexistent/quorvel-sem-acessibilidade" LANG=C.UTF-8

xvfb=""
falha() {
  echo "FALHA ($caso): $*" >&2
  [ -f "$temp/saida" ] && sed 's/^/  programa: /' "$temp/saida" >&2
  kill -0 "$xvfb" 2>/dev/null || echo "  o Xvfb terminou" >&2
  echo "  DISPLAY=${DISPLAY:-}" >&2
  sed 's/^/  xvfb: /' "$temp/xvfb.log" >&2 2>/dev/null || true
  echo "  últimos passos:" >&2
  tail -n 25 "$temp/rastro" | sed 's/^/    /' >&2 2>/dev/null || true
  exit 1
}

source "$desta/../apoio/iniciar_x.sh"
iniciar_x

# Openbox's configuration, with margins that leave a work area smaller than
# the screen; a running openbox takes it at `openbox --reconfigure`.
configurar_margens() {  # configurar_margens CIMA BAIXO
  sed -e "/<margins>/,/<\/margins>/{s|<top>0</top>|<top>$1</top>|;s|<bottom>0</bottom>|<bottom>$2</bottom>|}" \
      /etc/xdg/openbox/rc.xml >"$temp/openbox.xml"
}

# Openbox with such margins.
gerenciador() {
  configurar_margens "$1" "$2"
  iniciar_gerenciador "$temp/openbox.xml"
}

# The program's windows, by class. xdotool walks the whole window tree and
# ends on the first X error, which a window destroyed during the walk causes
# (start-up creates and drops several): such a run is repeated, so that "none
# found" means none, not a race.
buscar() {
  local saida erro
  for _ in $(seq 20); do
    # The fallback tray's menu has the program's class too: a case that opens
    # it names the window (`principal`).
    saida="$(xdotool search "$@" --class '^quorvel-desktop$' 2>"$temp/busca.err" |
             grep -x "${principal:-.*}")" || true
    erro="$(cat "$temp/busca.err")"
    [ -z "$erro" ] && { printf '%s\n' "$saida" | head -n1; return 0; }
    sleep 0.05
  done
  falha "xdotool falhou repetidamente: $erro"
}

janela_visivel() { buscar --onlyvisible; }

esperar() {  # esperar visivel|oculta
  for _ in $(seq 300); do
    if [ "$1" = visivel ]; then [ -n "$(janela_visivel)" ] && return 0; else [ -z "$(janela_visivel)" ] && return 0; fi
    sleep 0.1
  done
  falha "a janela não ficou $1"
}

# Stays so for a while: nothing shows or hides it behind the test's back.
continua() {
  sleep 1
  if [ "$1" = visivel ]; then [ -n "$(janela_visivel)" ] || falha "a janela não continuou visível"
  else [ -z "$(janela_visivel)" ] || falha "a janela não continuou oculta"; fi
}

esperar_ativa() {
  local janela
  janela="$(janela_visivel)"
  for _ in $(seq 50); do
    [ "$(xdotool getactivewindow 2>/dev/null)" = "$janela" ] && return 0
    sleep 0.1
  done
  falha "a janela não recebeu o foco (ativa: $(xdotool getactivewindow 2>/dev/null))"
}

# "X Y LARGURA ALTURA" of the shown window.
geometria() {
  xwininfo -id "$(janela_visivel)" |
    awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} /Width:/{w=$NF} /Height:/{h=$NF}
         END{print x, y, w, h}'
}

esperar_geometria() {
  local esperada="$1" atual=""
  for _ in $(seq 100); do
    atual="$(geometria)"
    [ "$atual" = "$esperada" ] && return 0
    sleep 0.1
  done
  falha "geometria $atual, esperada $esperada"
}

