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

temp="$(mktemp -d)"
trap 'rm -rf "$temp"' EXIT
# The keyring's files, and anything else, in a folder of this run only.
export HOME="$temp/home" XDG_DATA_HOME="$temp/dados" XDG_CACHE_HOME="$temp/cache" \
       XDG_CONFIG_HOME="$temp/config" XDG_RUNTIME_DIR="$temp/run"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

if [ "$modo" = cofre ]; then
  # A login keyring created and unlocked with a password given here, so no
  # prompt ever shows (an empty one would leave no login keyring to store in).
  printf 'teste' | gnome-keyring-daemon --unlock --components=secrets >"$temp/keyring.env" 2>"$temp/keyring.log"
  for _ in $(seq 100); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
      grep -q 'boolean true' && break
    sleep 0.1
  done
fi
"$@"
