#!/usr/bin/env bash
# The whole program as a person uses it, one case per run: the program under a
# window manager on an X display of its own, with a real secret store on a
# session bus of its own, against a service stand-in of its own (and, in the
# edition with the assistant, the model-server stand-in beside the program).
# Keys are typed into the real window; what the service holds afterwards is
# read through its API. A screenshot of every step is kept in $TELAS/CASE.
# Usage: EDICAO=com_ia|sem_ia PROGRAMA=... SERVICO=... TELAS=... e2e_teste.sh CASE
set -euo pipefail
export QUORVEL_LIMITE=280
source "$(cd "$(dirname "$0")" && pwd)/passos.sh"

gerenciador 0 0

case "$caso" in
  conectar_e_sair)
    conectar
    sair
    # Started again, the program finds nothing stored and shows the connect screen.
    parar
    partir
    focar
    assentar
    tela reiniciado
    [ -z "$(guardada)" ] || falha "a chave voltou ao cofre"
    quase_igual "$temp/janela.png" "$temp/tela-chave.png" || falha "reiniciado, a janela não mostra a tela da chave"
    ;;

  chave_guardada)
    # A key already in the store: the program connects by itself and stays
    # hidden until the shortcut.
    printf '%s' "$chave" | secret-tool store --label="Quorvel" service "$servico_chave" account chave-api
    partir
    sleep 3  # nothing may show it; a show would come within this time
    tela escondido
    visivel="$(janela_visivel)"
    [ -z "$visivel" ] || falha "a janela apareceu sem o atalho: $(xwininfo -id "$visivel" | grep -E 'xwininfo|geometry')"
    xdotool key ctrl+alt+q
    focar
    assentar
    tela atalho
    # Hidden with the page held still, the page let go once the window is
    # hidden, and shown again: every key typed afterwards reaches the page.
    # The page answers the keys it had before the hide (the shortcut's Control
    # and Alt, or a Control before a second start's toggle) while the window
    # is hidden, and leaves them unhandled. Half a second is ample for that; a
    # page slower still only makes the round milder. Rounds alternate the
    # shortcut and a second start (QUORVEL_VOLTAS of them, 2 unless given).
    mostrar_de_novo() {  # mostrar_de_novo atalho|toggle
      segurar_pagina
      if [ "$1" = atalho ]; then
        xdotool key ctrl+alt+q
      else
        xdotool key ctrl
        timeout 60 "$PROGRAMA" --toggle >>"$temp/saida" 2>&1
      fi
      esperar oculta
      soltar_pagina
      sleep 0.5
      if [ "$1" = atalho ]; then xdotool key ctrl+alt+q; else timeout 60 "$PROGRAMA" --toggle >>"$temp/saida" 2>&1; fi
      focar
    }
    for volta in $(seq "${QUORVEL_VOLTAS:-2}"); do
      modo=atalho
      [ $((volta % 2)) = 1 ] || modo=toggle
      mostrar_de_novo "$modo"
      xdotool type --delay 30 "abc$volta"
      campo "bc$volta"
      [ "$lido" = "abc$volta" ] || falha "na volta $volta ($modo) o campo tem \"$lido\", não \"abc$volta\""
      xdotool key BackSpace
    done
    # Connected: signing out from this window removes the stored key. The
    # question opened after such a show: Tab to its "Sair", Enter a moment later.
    mostrar_de_novo atalho
    assentar
    cp "$temp/janela.png" "$temp/antes-de-sair.png"
    sair_do_rodape
    assentar "$temp/antes-de-sair.png"
    tela pergunta-sair
    xdotool key --delay 60 Tab Return
    esperar_guardada ""
    xdotool key ctrl+alt+q
    esperar oculta
    ;;

  assistente)
    conectar
    # The folders, by their word.
    pedir "pastas"
    tela pastas
    # A link added by its address, confirmed with Enter. The address is the
    # service stand-in's own, so the program's look-up of its title stays on
    # this machine.
    endereco="${base%/api/v1}/pagina-e2e-$RANDOM"
    link_chegou() { [ "$(api "/favoritos?limite=1" | jq -r '.[0].url // empty')" = "$endereco" ]; }
    pedir "$endereco"
    tela confirmar-link
    ! link_chegou || falha "o link entrou antes da confirmação"
    xdotool key Return
    ate link_chegou || falha "o link não chegou ao serviço: $(api "/favoritos?limite=1")"
    # In no folder, as the question said, titled by its host (the page has no title).
    [ "$(api "/favoritos?limite=1" | jq -c '.[0] | [.titulo, .pasta]')" = '["127.0.0.1",null]' ] ||
      falha "o link guardado: $(api "/favoritos?limite=1")"
    assentar "$temp/janela.png"
    tela link-guardado
    sair
    ;;

  manual)
    conectar
    # The edition with the assistant opens on it; Tab in its field changes mode.
    if [ "$EDICAO" = com_ia ]; then
      xdotool key Tab
      assentar "$temp/janela.png"
    fi
    tela manual
    # A note through the action row's "+ note": the title, Tab past the two
    # folder fields to the text, Ctrl+Enter saves.
    titulo="Nota do e2e $RANDOM"
    clicar 0.82 0.2125
    assentar "$temp/janela.png"
    xdotool type --delay 30 -- "$titulo"
    xdotool key Tab Tab Tab
    xdotool type --delay 30 -- "Escrita no modo manual."
    assentar
    tela nova-nota
    xdotool key ctrl+Return
    nota() { api "/notas?limite=1" | jq -c '.[0] | [.titulo, .trecho, .pasta]'; }
    nota_criada() { [ "$(nota)" = "[\"$titulo\",\"Escrita no modo manual.\",null]" ]; }
    ate nota_criada || falha "a nota não chegou ao serviço: $(nota)"
    assentar "$temp/janela.png"
    tela nota-criada
    # The first folder block (Casa e Reformas, which holds links and a PDF):
    # focused from the field by the arrow, its menu by the menu key, its last
    # entry "Delete folder" by the arrow up. Each question focuses "Cancel";
    # Tab reaches its yes.
    pasta() { api "/pastas" | jq -r '.[] | select(.nome == "Casa e Reformas" and .pai == null) | .id'; }
    [ -n "$(pasta)" ] || falha "a pasta semeada não está no serviço"
    xdotool key Down
    assentar "$temp/janela.png"
    xdotool key Menu
    assentar "$temp/janela.png"
    tela menu-da-pasta
    xdotool key Up Return
    assentar "$temp/janela.png"
    tela excluir-pasta
    xdotool key Tab Return
    # The service wants it confirmed: a second question, and nothing deleted yet.
    assentar "$temp/janela.png"
    tela excluir-de-vez
    [ -n "$(pasta)" ] || falha "a pasta saiu antes da segunda pergunta"
    xdotool key Tab Return
    sem_pasta() { [ -z "$(pasta)" ]; }
    ate sem_pasta || falha "a pasta não saiu do serviço"
    assentar "$temp/janela.png"
    tela pasta-excluida
    # The new note, found by its title in the field: its menu's "Move to…"
    # (the third entry), then the last folder offered (Shift+Tab from the
    # focused "Cancel"), Viagens / Portugal 2023.
    nota_id="$(api "/notas?limite=1" | jq -r '.[0].id')"
    pasta_da_nota() { api "/notas/$nota_id" | jq -r '.pasta.nome // empty'; }
    xdotool type --delay 30 -- "$titulo"
    xdotool key Down Menu
    assentar "$temp/janela.png"
    tela menu-da-nota
    xdotool key Down Down Return shift+Tab Return
    movida() { [ "$(pasta_da_nota)" = "Portugal 2023" ]; }
    ate movida || falha "a nota não foi para Portugal 2023: $(api "/notas/$nota_id")"
    assentar "$temp/janela.png"
    tela nota-movida
    # The note's row keeps the focus (the arrow stays on it, the last row),
    # and its menu's last entry, "Delete": a question first, nothing deleted yet.
    xdotool key Down Menu Up Return
    assentar "$temp/janela.png"
    tela apagar-nota
    [ -n "$(api "/notas/$nota_id")" ] || falha "a nota saiu antes da resposta"
    xdotool key Tab Return
    apagada() { [ -z "$(api "/notas/$nota_id")" ]; }
    ate apagada || falha "a nota não saiu do serviço"
    xdotool key ctrl+a BackSpace
    # Back to the assistant, so the connect screen after signing out shows the
    # mode it showed before.
    if [ "$EDICAO" = com_ia ]; then
      xdotool key Tab
      assentar "$temp/janela.png"
    fi
    sair
    ;;

  arquivo)
    # The chooser of "+ file", opened and closed by keys alone: whichever way
    # it closes, the window takes the keys again and the page's focus is still
    # on "+ file", so the next Enter opens the chooser once more.
    conectar
    if [ "$EDICAO" = com_ia ]; then
      xdotool key Tab
      assentar "$temp/janela.png"
    fi
    principal="$(janela_visivel)"
    # From the field: the first folder block, then back past its "⋯" to "+ file".
    xdotool key Down shift+Tab shift+Tab
    assentar "$temp/janela.png"
    tela foco-no-arquivo
    # The chooser, by its title. A search that met an X error (a window gone
    # during the walk) may have missed it, so it does not count as closed.
    seletor() { xdotool search --onlyvisible --name '^Select File$' 2>"$temp/busca.err" | head -n1; }
    aberto() { [ -n "$(seletor)" ]; }
    fechado() { [ -z "$(seletor)" ] && [ ! -s "$temp/busca.err" ]; }
    # Above the window, which is kept above the others, and the window manager's
    # active window while it is open.
    abrir_seletor() {
      xdotool key Return
      ate aberto || falha "o seletor não abriu (ativa: $(xdotool getactivewindow 2>/dev/null))"
      local dialogo pilha
      dialogo="$(seletor)"
      xprop -id "$dialogo" WM_TRANSIENT_FOR | grep -qi "# $(printf '0x%x' "$principal")$" ||
        falha "o seletor não pertence à janela: $(xprop -id "$dialogo" WM_TRANSIENT_FOR)"
      pilha="$(xprop -root _NET_CLIENT_LIST_STACKING | grep -o '0x[0-9a-f]*' |
               while read -r w; do echo $((w)); done)"
      [ "$(grep -nx "$dialogo" <<<"$pilha" | cut -d: -f1)" -gt "$(grep -nx "$principal" <<<"$pilha" | cut -d: -f1)" ] ||
        falha "o seletor está abaixo da janela"
      ate ativa_e "$dialogo" || falha "o seletor não recebeu o foco"
    }
    ativa_e() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }
    mkdir -p "$temp/enviar"
    convert -size 2x2 xc:red "$temp/enviar/foto-e2e.png"
    chegou() { api "/arquivos-notas" | jq -e 'any(.[]; .nome == "foto-e2e.png")' >/dev/null; }
    for modo in esc cancelar escolher; do
      abrir_seletor
      tela "seletor-$modo"
      case "$modo" in
        esc) xdotool key Escape ;;
        cancelar) xdotool key alt+c ;;  # its "Cancel", by the button's mnemonic
        escolher)
          # Its location entry, the path, and Enter once the chooser's picture
          # settled: an Enter typed right after the path did not answer (every
          # time, under openbox); a second one did.
          xdotool key ctrl+l
          xdotool type --delay 20 -- "$temp/enviar/foto-e2e.png"
          capturada="$(seletor)" assentar
          tela digitado
          xdotool key Return
          ate chegou || falha "o arquivo escolhido não chegou ao serviço: $(api "/arquivos-notas")"
          ;;
      esac
      ate fechado || falha "o seletor não fechou ($modo)"
      esperar_ativa
      assentar
      tela "depois-$modo"
    done
    # The last key too reaches the page, on "+ file".
    abrir_seletor
    xdotool key Escape
    ate fechado || falha "o seletor não fechou"
    esperar_ativa
    ;;

  *) falha "caso desconhecido" ;;
esac
echo "ok ($caso)"
