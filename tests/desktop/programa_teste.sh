#!/usr/bin/env bash
# The program end to end, one case per run: its own X display (a fresh Xvfb),
# its own session bus and its own HOME, so cases run side by side.
# Usage: PROGRAMA=path/to/quorvel-desktop programa_teste.sh CASE
set -euo pipefail
source "$(cd "$(dirname "$0")" && pwd)/sessao_programa.sh"

iniciar() {
  local achada="" tentativa
  # Under a heavy load a connection to a live Xvfb has been seen refused; the
  # program then ends, rightly, with its display error. That is the test
  # machine, not the program: it is started again.
  for tentativa in 1 2 3; do
    "$PROGRAMA" "$@" >"$temp/saida" 2>&1 &
    programa=$!
    pids+=($programa)
    # Ready once its window class is on the display and its shortcut is grabbed.
    for _ in $(seq 600); do
      achada="$(buscar)"
      [ -n "$achada" ] && break
      kill -0 "$programa" 2>/dev/null || break
      sleep 0.1
    done
    [ -n "$achada" ] && break
    kill -0 "$programa" 2>/dev/null && falha "a janela não apareceu"
    grep -q 'não foi possível abrir a tela' "$temp/saida" || falha "o programa terminou"
    echo "a partida $tentativa não abriu a tela: $(cat "$temp/saida")" >&2
  done
  [ -n "$achada" ] || falha "a janela não apareceu"
  # Nothing is stored in this session's secret store, so the start-up
  # credential task shows the window by itself; every case starts from it
  # hidden again.
  esperar visivel
  timeout 60 "$PROGRAMA" --toggle >/dev/null 2>&1 || falha "a partida que esconde falhou"
  esperar oculta
  sleep 1
}

# No process that the program started holds a variable of an image's runtime.
filhos_sem_imagem() {
  local filhos filho
  filhos="$(pgrep -P "$programa")" || falha "o programa não iniciou nenhum processo"
  for filho in $filhos; do
    ! tr '\0' '\n' <"/proc/$filho/environ" | grep -qE '^(APPIMAGE|APPDIR|ARGV0|OWD)=' ||
      falha "o processo $filho ($(cat "/proc/$filho/comm")) herdou as variáveis da imagem"
  done
}

segunda_partida() {
  local inicio=$SECONDS
  timeout 60 "$PROGRAMA" "$@" >"$temp/segunda" 2>&1 || falha "a segunda partida terminou com $?: $(cat "$temp/segunda")"
  # Below the bus's 25 s call timeout, so a copy that waits a call out still
  # fails; above what a development build takes on a loaded machine (12 s seen).
  [ $((SECONDS - inicio)) -lt 20 ] || falha "a segunda partida não terminou logo"
  kill -0 "$programa" 2>/dev/null || falha "a primeira cópia terminou"
}

case "$caso" in
  inicio_sem_chave)
    # The window shows by itself once (see `iniciar`), and nothing shows it again.
    iniciar
    continua oculta
    kill -0 "$programa" || falha "o programa terminou"
    ;;

  segunda_partida)
    iniciar
    segunda_partida
    esperar visivel
    segunda_partida abc
    continua visivel
    segunda_partida --toggle
    esperar oculta
    segunda_partida --toggle
    esperar visivel
    # Case-sensitive and whole: these only show.
    segunda_partida --Toggle
    continua visivel
    segunda_partida --toggle=1
    continua visivel
    ;;

  iniciado_com_toggle)
    # A first start with "--toggle" is a normal start (the credential task shows the window).
    iniciar --toggle
    kill -0 "$programa" || falha "o programa terminou"
    segunda_partida --toggle
    esperar visivel
    ;;

  fechar_esconde)
    gerenciador 0 0
    iniciar
    segunda_partida
    esperar visivel
    # The window manager's close (Alt+F4) goes to the active window: the shown one.
    esperar_ativa
    xdotool key alt+F4
    esperar oculta
    continua oculta
    kill -0 "$programa" || falha "fechar a janela encerrou o programa"
    segunda_partida
    esperar visivel
    ;;

  foco)
    # Someone works in another window; the shortcut and a second start bring
    # ours up with the keyboard focus, past the guard against focus stealing of
    # a window manager that keeps one strictly.
    metacity --replace >"$temp/metacity.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 300); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' || falha "o metacity não iniciou: $(cat "$temp/metacity.log")"
    xmessage -name outra "outra janela" &
    pids+=($!)
    for _ in $(seq 100); do xdotool search --classname '^outra$' >/dev/null 2>&1 && break; sleep 0.1; done
    outra="$(xdotool search --classname '^outra$' | head -n1)"
    iniciar
    xdotool windowactivate --sync "$outra"
    xdotool mousemove --window "$outra" 5 5 click 1
    xdotool key ctrl+alt+q
    esperar visivel
    esperar_ativa
    xdotool key ctrl+alt+q
    esperar oculta
    xdotool windowactivate --sync "$outra"
    xdotool mousemove --window "$outra" 5 5 click 1
    segunda_partida
    esperar visivel
    esperar_ativa
    ;;

  arrastar)
    # Pressing on the title bar and dragging moves the frameless window; a
    # click alone leaves it where it is.
    gerenciador 0 0
    iniciar
    segunda_partida
    esperar visivel
    esperar_geometria "1664 520 256 560"
    sleep 2  # the page's script listens for the press once it has run
    janela="$(janela_visivel)"
    xdotool mousemove --window "$janela" 100 8 click 1
    continua visivel
    [ "$(geometria)" = "1664 520 256 560" ] || falha "um clique moveu a janela: $(geometria)"
    xdotool mousemove --window "$janela" 100 8 mousedown 1
    sleep 0.3
    for passo in $(seq 10); do xdotool mousemove_relative -- -30 -20; sleep 0.05; done
    xdotool mouseup 1
    esperar_geometria "1364 320 256 560"
    ;;

  area_sem_gerenciador)
    # No window manager: the work area is the whole screen.
    iniciar
    segunda_partida
    esperar visivel
    esperar_geometria "1664 520 256 560"
    # A picture of the window, when asked for; the page paints a moment after the show.
    if [ -n "${QUORVEL_TELA:-}" ]; then
      sleep 3
      import -window "$(janela_visivel)" "$QUORVEL_TELA" 2>/dev/null || true
    fi
    ;;

  area_de_trabalho)
    # A panel of 30 at the bottom: 1920 × 1050 from (0, 0).
    gerenciador 0 30
    iniciar
    segunda_partida
    esperar visivel
    esperar_geometria "1664 490 256 560"
    ;;

  area_baixa)
    # A work area only 400 high, from y 300: the window takes all of it.
    gerenciador 300 380
    iniciar
    segunda_partida
    esperar visivel
    esperar_geometria "1664 300 256 400"
    ;;

  area_muda)
    # The work area changes while the program runs (the window manager's
    # margins, as a panel that grows or shrinks): each show docks in the area
    # of that moment, and the size follows it.
    gerenciador 0 30
    iniciar
    for margens in "0 100:1664 420 256 560" "300 380:1664 300 256 400" "0 30:1664 490 256 560"; do
      read -r cima baixo <<<"${margens%:*}"
      configurar_margens "$cima" "$baixo"
      openbox --reconfigure
      area="0, $cima, 1920, $((1080 - cima - baixo))"
      for _ in $(seq 100); do xprop -root _NET_WORKAREA | grep -q "= $area" && break; sleep 0.1; done
      xprop -root _NET_WORKAREA | grep -q "= $area" || falha "a área de trabalho não mudou: $(xprop -root _NET_WORKAREA)"
      segunda_partida
      esperar visivel
      esperar_geometria "${margens#*:}"
      segunda_partida --toggle
      esperar oculta
    done
    ;;

  area_resolucao)
    # The resolution of the screen's one monitor changes while the program
    # runs, with no window manager to write a work area (the area is the whole
    # monitor): the next show docks in the new area.
    iniciar
    segunda_partida
    esperar visivel
    esperar_geometria "1664 520 256 560"
    segunda_partida --toggle
    esperar oculta
    # A mode of 1280 × 720 for the output, the screen shrunk to fit it.
    xrandr --newmode 1280x720 0 1280 0 0 0 720 0 0 0
    xrandr --addmode screen 1280x720
    xrandr --output screen --mode 1280x720 --fb 1280x720
    segunda_partida
    esperar visivel
    esperar_geometria "1024 160 256 560"
    ;;

  atalho)
    iniciar
    # A second start is answered only after the setup step grabbed the shortcut.
    segunda_partida --toggle
    esperar visivel
    segunda_partida --toggle
    esperar oculta
    xdotool key ctrl+alt+q
    esperar visivel
    xdotool key ctrl+alt+q
    esperar oculta
    # Only the press toggles: holding the keys past the repeat delay shows
    # once, letting go changes nothing.
    xdotool keydown ctrl+alt+q
    esperar visivel
    sleep 1.5
    xdotool keyup q keyup alt keyup ctrl
    continua visivel
    # With Num Lock on the shortcut still works.
    xdotool key Num_Lock
    xdotool key ctrl+alt+q
    esperar oculta
    xdotool key Num_Lock
    # Another key with the same modifiers is not the shortcut.
    xdotool key ctrl+alt+w
    continua oculta
    ;;

  hyprland)
    export PATH="$aqui/hyprctl:$PATH" HYPRCTL_REGISTRO="$temp/hyprctl.log" \
           HYPRCTL_MONITORES="$aqui/monitores.json" HYPRLAND_INSTANCE_SIGNATURE=""
    iniciar
    # Only the calls of the show below count, not those of the start-up's,
    # which on a slow machine may still be arriving: wait until they stop.
    linhas=-1
    for _ in $(seq 60); do
      [ "$(wc -l <"$HYPRCTL_REGISTRO")" = "$linhas" ] && break
      linhas="$(wc -l <"$HYPRCTL_REGISTRO")"
      sleep 0.5
    done
    : >"$HYPRCTL_REGISTRO"
    segunda_partida
    esperar visivel
    # The focused monitor at scale 2 with 30 reserved on top: 960 × 510 from (0, 30).
    esperar_geometria "$(geometria | cut -d' ' -f1-2) 256 510"
    for _ in $(seq 50); do [ "$(wc -l <"$HYPRCTL_REGISTRO")" -ge 12 ] && break; sleep 0.1; done
    sleep 0.5
    printf -v esperado '%s\n' \
      $'monitors\t-j\t' $'monitors\t-j\t' \
      $'dispatch\tsetprop\tclass:^(quorvel-desktop)$\trounding\t0\t' \
      $'dispatch\tsetprop\tclass:^(quorvel-desktop)$\tborder_size\t0\t' \
      $'dispatch\tsetprop\tclass:^(quorvel-desktop)$\tno_shadow\t1\t' \
      $'dispatch\tsetprop\tclass:^(quorvel-desktop)$\topaque\t1\t' \
      $'dispatch\tmovewindowpixel\texact 704 30,class:^(quorvel-desktop)$\t' \
      $'dispatch\tsetprop\tclass:^(quorvel-desktop)$\trounding\t0\t' \
      $'dispatch\tsetprop\tclass:^(quorvel-desktop)$\tborder_size\t0\t' \
      $'dispatch\tsetprop\tclass:^(quorvel-desktop)$\tno_shadow\t1\t' \
      $'dispatch\tsetprop\tclass:^(quorvel-desktop)$\topaque\t1\t' \
      $'dispatch\tmovewindowpixel\texact 704 30,class:^(quorvel-desktop)$\t'
    [ "$(cat "$HYPRCTL_REGISTRO")" = "${esperado%$'\n'}" ] ||
      falha "chamadas do hyprctl:"$'\n'"$(cat "$HYPRCTL_REGISTRO")"
    ;;

  hyprland_ordem)
    # A slow monitor query: a toggle or a second show asked while a show still
    # waits for it keeps the order of the requests.
    export PATH="$aqui/hyprctl:$PATH" HYPRCTL_REGISTRO="$temp/hyprctl.log" HYPRCTL_ATRASO=1 \
           HYPRCTL_MONITORES="$aqui/monitores.json" HYPRLAND_INSTANCE_SIGNATURE=""
    : >"$HYPRCTL_REGISTRO"
    iniciar
    segunda_partida
    segunda_partida --toggle
    sleep 1.5
    continua oculta
    segunda_partida
    segunda_partida
    esperar visivel
    segunda_partida --toggle
    esperar oculta
    continua oculta
    ;;

  hyprland_sem_hyprctl)
    # Without the tool the work area gives the size, and nothing else breaks.
    export HYPRLAND_INSTANCE_SIGNATURE=abc PATH="$temp/vazio:/usr/bin:/bin"
    mkdir -p "$temp/vazio"
    command -v hyprctl >/dev/null && falha "hyprctl está no PATH"
    iniciar
    segunda_partida
    esperar visivel
    esperar_geometria "$(geometria | cut -d' ' -f1-2) 256 560"
    segunda_partida --toggle
    esperar oculta
    ;;

  falha)
    # No display: the start fails with its line on standard error and status 101.
    set +e
    env -u DISPLAY "$PROGRAMA" >"$temp/saida" 2>"$temp/erro"
    status=$?
    set -e
    [ "$status" = 101 ] || falha "status $status"
    grep -q '^erro ao iniciar o Quorvel: ' "$temp/erro" || falha "erro: $(cat "$temp/erro")"
    [ "$(wc -l <"$temp/erro")" = 1 ] || falha "mais de uma linha: $(cat "$temp/erro")"
    ;;

  bandeja_item)
    # A panel's watcher on the bus: the item registers, activation toggles the
    # window, and "Sair" (clicked twice, once more in the same message) ends
    # the program with 0.
    "$VIGIA" >"$temp/vigia" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do grep -q '^pronto$' "$temp/vigia" && break; sleep 0.1; done
    iniciar
    for _ in $(seq 100); do [ "$(wc -l <"$temp/vigia")" -ge 2 ] && break; sleep 0.1; done
    servico="$(sed -n 2p "$temp/vigia")"
    [ -n "$servico" ] || falha "o item não se registrou: $(cat "$temp/vigia")"
    ! grep -q 'bandeja' "$temp/saida" || falha "o item falhou"
    item() { gdbus call --session --dest "$servico" "$@" >/dev/null; }
    item --object-path /StatusNotifierItem --method org.kde.StatusNotifierItem.Activate 0 0
    esperar visivel
    item --object-path /StatusNotifierItem --method org.kde.StatusNotifierItem.Activate 0 0
    esperar oculta
    item --object-path /MenuBar --method com.canonical.dbusmenu.EventGroup \
      "[(4, 'clicked', <0>, uint32 0), (4, 'clicked', <0>, uint32 0)]" || true
    item --object-path /MenuBar --method com.canonical.dbusmenu.Event 4 clicked '<0>' 0 2>/dev/null || true
    set +e
    wait "$programa"
    status=$?
    set -e
    [ "$status" = 0 ] || falha "Sair terminou com $status"
    ;;

  bandeja_reserva)
    # No watcher: one line on standard error, then GTK's status icon in an
    # XEmbed tray. A left click toggles the window on its release; the right
    # button opens the menu and never toggles.
    trayer --edge top --align right --widthtype request --height 32 --SetDockType false \
      >"$temp/trayer.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do xdotool search --classname '^panel$' >/dev/null 2>&1 && break; sleep 0.1; done
    painel="$(xdotool search --classname '^panel$' | head -n1)"
    [ -n "$painel" ] || falha "o trayer não iniciou: $(cat "$temp/trayer.log")"
    iniciar
    # Ours is one line; GTK may warn about the XEmbed tray's frame updates.
    linhas="$(grep -c '^bandeja' "$temp/saida" || true)"
    grep -q '^bandeja StatusNotifierItem indisponível (failed to register to the StatusNotifierWatcher: .*); usando a do GTK$' \
      "$temp/saida" && [ "$linhas" = 1 ] || falha "saída do programa:"$'\n'"$(cat "$temp/saida")"
    for _ in $(seq 100); do
      icone="$(xwininfo -id "$painel" -tree | awk '/\("quorvel" "quorvel"\)/{print $1; exit}')"
      [ -n "$icone" ] && break
      sleep 0.1
    done
    [ -n "$icone" ] || falha "o ícone não entrou na bandeja: $(xwininfo -root -tree | grep -E 'panel|quorvel')"
    icone=$((icone))
    read -r x y < <(xwininfo -id "$icone" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF}
                                                 /Width:/{w=$NF} /Height:/{h=$NF} END{print x + int(w/2), y + int(h/2)}')
    xdotool mousemove "$x" "$y" mousedown 1
    continua oculta
    xdotool mouseup 1
    esperar visivel
    principal="$(janela_visivel)"
    xdotool click 1
    esperar oculta
    xdotool click 3
    continua oculta
    # The menu holds the keyboard: the second entry is "Trocar chave".
    xdotool key Down Down Return
    esperar visivel
    segunda_partida --toggle
    esperar oculta
    xdotool mousemove "$x" "$y" click 3
    sleep 0.5
    xdotool key Up Return
    set +e
    wait "$programa"
    status=$?
    set -e
    [ "$status" = 0 ] || falha "Sair terminou com $status"
    ;;

  reinicio_espera)
    # The copy that an installed update starts holds the marker of the copy
    # that started it, and waits for that copy's end before it takes the
    # single-instance name: it neither hands a show to the old copy nor ends.
    iniciar
    exec {fim}< <(exec sleep 600)
    anterior=$!
    QUORVEL_FIM_ANTERIOR=3 "$PROGRAMA" 3<&"$fim" >"$temp/nova" 2>&1 &
    nova=$!
    pids+=($nova $anterior)
    exec {fim}<&-
    sleep 3
    kill -0 "$nova" 2>/dev/null || falha "a nova cópia não esperou: $(cat "$temp/nova")"
    continua oculta
    # The old copy ends, and with it the marker's other end.
    kill "$programa"
    wait "$programa" 2>/dev/null || true
    kill "$anterior"
    # Nothing is stored, so the new copy, now the only one, shows its window.
    esperar visivel
    kill -0 "$nova" 2>/dev/null || falha "a nova cópia terminou: $(cat "$temp/nova")"
    ;;

  imagem_vazada)
    # Started from another program's application image, whose runtime hands
    # its variables on: the program is no image itself, so it writes no menu
    # entry for that other image, and none of the variables reaches what it starts.
    echo outra >"$temp/outra.AppImage"
    mkdir -p "$temp/outra.montada"
    export APPIMAGE="$temp/outra.AppImage" APPDIR="$temp/outra.montada" ARGV0=outra OWD="$temp"
    iniciar
    [ ! -e "$XDG_DATA_HOME/applications/quorvelapp.desktop" ] || falha "escreveu a entrada de outra imagem"
    filhos_sem_imagem
    ;;

  imagem_propria)
    # Run from its own image's mount (here the program's folder bound on a
    # folder of its own, in a mount namespace of the program's own): the menu
    # entry names the image, and again nothing it starts sees the variables.
    opcao=-m
    [ "$(id -u)" = 0 ] || opcao=-rm
    unshare "$opcao" true 2>/dev/null || { echo "ok ($caso): sem espaço de montagem próprio, nada a testar"; exit 0; }
    montada="$temp/Quorvel montada"
    mkdir -p "$montada"
    cat >"$temp/na_imagem" <<FIM
#!/bin/sh
exec unshare $opcao sh -c 'mount --bind "\$1" "\$2" && shift 2 && exec "\$@"' sh \
  "$(dirname "$PROGRAMA")" "$montada" "$montada/$(basename "$PROGRAMA")" "\$@"
FIM
    chmod +x "$temp/na_imagem"
    PROGRAMA="$temp/na_imagem"
    export APPIMAGE="$temp/Quorvel.AppImage" APPDIR="$montada" ARGV0=Quorvel OWD="$temp"
    iniciar
    grep -qxF "Exec=\"$APPIMAGE\" --toggle" "$XDG_DATA_HOME/applications/quorvelapp.desktop" ||
      falha "entrada: $(cat "$XDG_DATA_HOME/applications/quorvelapp.desktop" 2>&1)"
    filhos_sem_imagem
    ;;

  *) falha "caso desconhecido" ;;
esac
echo "ok ($caso)"
