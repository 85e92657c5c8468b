#!/usr/bin/env bash
# Runs a test program on a private session bus of its own.
#   cofre_teste.sh cofre PROGRAMA [ARGS...]      a real gnome-keyring, unlocked, serves the Secret Service
#   cofre_teste.sh sem-cofre PROGRAMA [ARGS...]  the bus starts no service: the store is unavailable
# The program reads the mode from QUORVEL_TESTE_COFRE.
set -euo pipefail
modo="$1"
shift
aqui="$(cd "$(dirname "$0")" && pwd)"
if [ -z "${QUORVEL_TESTE_COFRE:-}" ]; then
  export QUORVEL_TESTE_COFRE="$modo"
  configuracao=()
  [ "$modo" = sem-cofre ] && configuracao=(--config-file="$aqui/sem-servicos.conf")
  # Whatever the bus started must not hold the runner's output open.
  saida="$(mktemp)"
  rc=0
  dbus-run-session "${configuracao[@]}" -- bash "$0" "$modo" "$@" >"$saida" 2>&1 </dev/null || rc=$?
  cat "$saida"
  rm -f "$saida"
  exit "$rc"
fi

# The keyring's files, and anything else, in a folder of this run only.
source "$aqui/../../scripts/ambiente-temporario.sh"

[ "$modo" = cofre ] && source "$aqui/iniciar_cofre.sh"
"$@"
