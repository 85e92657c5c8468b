#!/usr/bin/env bash
# Sets up the machine, builds the program and starts it.
set -euo pipefail
raiz="$(cd "$(dirname "$0")/.." && pwd)"
cd "$raiz"
bash scripts/instalar-dependencias.sh
cmake -S . -B build/programa -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_TESTES=OFF -DQUORVEL_BENCH=OFF >/dev/null
cmake --build build/programa -j "$(nproc)"
echo "The core library is built; the desktop program itself is not part of the tree yet."
