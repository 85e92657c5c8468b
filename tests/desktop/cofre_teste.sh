#!/usr/bin/env bash
# Runs a test program on a private session bus of its own, which starts no
# service on demand.
#   cofre_teste.sh cofre PROGRAMA [ARGS...]      a real gnome-keyring, unlocked, serves the Secret Service
#   cofre_teste.sh sem-cofre PROGRAMA [ARGS...]  no Secret Service: the store is unavailable
# The program reads the mode from QUORVEL_TESTE_COFRE. In mode "cofre" a test
# may end the keyring (it is then gone from the bus, as a store that is not
# running) and start it again, unlocked, with the command in
# QUORVEL_INICIAR_COFRE; nothing else ever starts one, and no prompt to unlock
# can show.
set -euo pipefail
modo="$1"
shift
aqui="$(cd "$(dirname "$0")" && pwd)"
if [ -z "${QUORVEL_TESTE_COFRE:-}" ]; then
  export QUORVEL_TESTE_COFRE="$modo"
  # Whatever the bus started must not hold the runner's output open.
  saida="$(mktemp)"
  rc=0
  dbus-run-session --config-file="$aqui/sem-servicos.conf" -- bash "$0" "$modo" "$@" >"$saida" 2>&1 </dev/null || rc=$?
  cat "$saida"
  rm -f "$saida"
  exit "$rc"
fi

# The keyring's files, and anything else, in a folder of this run only.
source "$aqui/../../scripts/ambiente-temporario.sh"

if [ "$modo" = cofre ]; then
  source "$aqui/iniciar_cofre.sh"
  # In this run's folders, whatever folders the test gives itself.
  printf -v QUORVEL_INICIAR_COFRE 'env HOME=%q XDG_DATA_HOME=%q XDG_RUNTIME_DIR=%q bash %q' \
    "$HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR" "$aqui/iniciar_cofre.sh"
  export QUORVEL_INICIAR_COFRE
fi
"$@"
