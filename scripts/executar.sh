#!/usr/bin/env bash
# Sets up the machine and starts the program against the service stand-in: the
# program is built with its API base on a loopback port, the stand-in serves
# its seed data (and the site's sign-in) there, and the demo key is printed for
# the window's key screen. Closing the program (Ctrl+C here) stops the stand-in.
# Arguments go to the program. QUORVEL_PORTA_DEMO picks another port.
# To run against a real service instead, see "Against a real service" in README.md.
set -euo pipefail
raiz="$(cd "$(dirname "$0")/.." && pwd)"
cd "$raiz"
bash scripts/instalar-dependencias.sh
porta="${QUORVEL_PORTA_DEMO:-47821}"
base="http://127.0.0.1:$porta/api/v1"
chave="qvk_demonstracao"
source scripts/cache-de-compilacao.sh
# The stand-in lives with the tests' support code; only it and the program are built.
cmake -S . -B build/demo -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_BENCH=OFF \
      -DQUORVEL_API_BASE="$base" "${lancador[@]}" >/dev/null
cmake --build build/demo -j "$(nproc)" --target quorvel-desktop quorvel_servico_falso

temp="$(mktemp -d)"
servico=""
encerrar() {
  [ -n "$servico" ] && kill "$servico" 2>/dev/null && wait "$servico" 2>/dev/null
  rm -rf "$temp"
}
trap encerrar EXIT
trap 'exit 130' INT TERM

build/demo/tests/quorvel-servico-falso --porta "$porta" --chave "$chave" >"$temp/servico" 2>&1 &
servico=$!
# Ready once it prints its address.
for _ in $(seq 100); do
  [ -s "$temp/servico" ] && break
  kill -0 "$servico" 2>/dev/null || break
  sleep 0.1
done
if ! grep -q "^$base" "$temp/servico"; then
  echo "o serviço de demonstração não iniciou na porta $porta:" >&2
  cat "$temp/servico" >&2
  exit 1
fi

echo "Serviço de demonstração: $base"
echo "Chave de demonstração:   $chave"
echo "A janela abre na tela da chave; cole a chave acima. Ctrl+Alt+Q mostra e esconde a janela."
build/demo/desktop/quorvel-desktop "$@"
