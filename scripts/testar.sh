#!/usr/bin/env bash
# Sets up the machine, builds both editions and runs every test.
# Usage: scripts/testar.sh [extra ctest arguments]
set -euo pipefail
raiz="$(cd "$(dirname "$0")/.." && pwd)"
cd "$raiz"

bash scripts/instalar-dependencias.sh

avisos=OFF
[ "${CI:-}" = "true" ] && avisos=ON

# Before the temporary environment below moves HOME and the cache folder.
source scripts/cache-de-compilacao.sh

# Tests never touch the person's own keyring, data or cache folders.
source scripts/ambiente-temporario.sh
# No accessibility in any test but the screen reader's, which starts a bus of
# its own in a session of its own (tests/apoio/barramento_acessivel.sh).
# Elsewhere its bus and registry would be started on demand, would outlive
# the tests, and under load their start times out after 25 s while the web
# engine waits on it. The web engine looks for the bus only
# where AT_SPI_BUS_ADDRESS points when that is set: at nothing, it gives up at once.
export NO_AT_BRIDGE=1 AT_SPI_BUS_ADDRESS="unix:path=/nonexistent/quorvel-sem-acessibilidade"

jobs=$(nproc)
# One tree for both editions: only the edition switch is compiled twice, and
# each program and edition-dependent test binary is linked once per edition.
echo "== compilação"
# Debug information as line tables only: a backtrace or a sanitizer's report
# still names each function and line, and the build takes a fifth less time
# than with full information, which a small machine feels.
cmake -S . -B build/testes -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG -fno-var-tracking" \
      -DQUORVEL_AVISOS_SAO_ERROS=$avisos "${lancador[@]}" >/dev/null
cmake --build build/testes -j "$jobs"

falhou=0

# The locked npm packages: the scripts' formatter and the page tests' browser
# driver. The browser is Debian's: nothing is downloaded besides them.
export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 NPM_CONFIG_UPDATE_NOTIFIER=false
npm_pronto=1
npm ci --no-audit --no-fund --loglevel=error || npm_pronto=0

# The sources' layout: a second's check, after the build so a compile error is seen first.
echo "== formato"
bash scripts/formato.sh || falhou=1

# The fuzz targets run before the other tests, with clang's libFuzzer and sanitizers, for a bounded time each.
echo "== fuzz"
CC=clang-16 CXX=clang++-16 cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DQUORVEL_FUZZ=ON "${lancador[@]}" >/dev/null
cmake --build build/fuzz -j "$jobs"
ctest --test-dir build/fuzz --output-on-failure -j "$jobs" || falhou=1

echo "== testes (os da edição sem IA terminam em .sem-ia)"
# One virtual X display and one private session bus for every test that needs them.
# -noreset: a server that resets when its last client leaves drops the
# connections being set up at that moment, and a test starting then finds no display.
xvfb-run -a -s "-noreset -screen 0 1920x1080x24" dbus-run-session -- \
  ctest --test-dir build/testes --output-on-failure -j "$jobs" "$@" || falhou=1

# The page in the system's chromium, against a stand-in of the shell.
echo "== testes da página"
if [ $npm_pronto -eq 1 ]; then
  LANG=C.UTF-8 LC_ALL=C.UTF-8 node --test tests/web/*.test.js || falhou=1
else
  falhou=1
fi
exit $falhou
