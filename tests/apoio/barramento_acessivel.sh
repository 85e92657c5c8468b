#!/usr/bin/env bash
# Runs a program with the accessibility bus on, as a screen reader's session
# has it, inside a session bus of its own: the bus, its launcher and its
# registry live only as long as the program, and no other test meets them
# (the others run with the bus turned off, see scripts/testar.sh).
# Usage: barramento_acessivel.sh PROGRAM [ARGUMENTS...]
set -euo pipefail
if [ -z "${QUORVEL_SESSAO_ACESSIVEL:-}" ]; then
  QUORVEL_SESSAO_ACESSIVEL=1 exec dbus-run-session -- bash "$0" "$@"
fi
unset NO_AT_BRIDGE AT_SPI_BUS_ADDRESS

lancador=""
encerrar() {
  # The launcher ends its bus, and with it the registry, as it ends.
  [ -n "$lancador" ] && kill "$lancador" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap encerrar EXIT
# Started here rather than on the first call to its name, so that it ends
# with the program; a screen reader on, as the person who uses one has it.
/usr/libexec/at-spi-bus-launcher --launch-immediately --a11y=1 --screen-reader=1 &
lancador=$!

# Asked of the session bus itself: a call to the launcher's own name before it
# holds it would have the session bus start a second one.
com_nome() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner org.a11y.Bus 2>/dev/null | grep -q true
}
for _ in $(seq 200); do
  com_nome && break
  kill -0 "$lancador" 2>/dev/null || break
  sleep 0.05
done
com_nome || { echo "FALHA: o barramento de acessibilidade não iniciou" >&2; exit 1; }

rc=0
"$@" || rc=$?
exit "$rc"
