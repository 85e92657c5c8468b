#!/usr/bin/env bash
# Sets up the machine, builds the program and starts it (arguments go to the program).
set -euo pipefail
raiz="$(cd "$(dirname "$0")/.." && pwd)"
cd "$raiz"
bash scripts/instalar-dependencias.sh
source scripts/cache-de-compilacao.sh
cmake -S . -B build/programa -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_TESTES=OFF \
      -DQUORVEL_BENCH=OFF "${lancador[@]}" >/dev/null
cmake --build build/programa -j "$(nproc)" --target quorvel-desktop
# It starts hidden; Ctrl+Alt+Q or a second start shows the window.
exec build/programa/desktop/quorvel-desktop "$@"
