#!/usr/bin/env bash
# The C++ sources as clang-format lays them out, by the repository's .clang-format.
# Usage: scripts/formato.sh [--aplicar] [path...]
#   without --aplicar: names every file the formatter would change, and fails if there is one
#   --aplicar:         rewrites those files
#   path...:           only the tracked files under these paths (git pathspecs)
set -euo pipefail
cd "$(dirname "$0")/.."

# Debian 12's version, named: another one lays some constructs out differently,
# and the check would then fail on files nobody touched.
formatador=clang-format-14
if ! command -v "$formatador" >/dev/null; then
  echo "formato: $formatador não está instalado (scripts/instalar-dependencias.sh o instala)" >&2
  exit 2
fi

aplicar=0
if [ "${1:-}" = "--aplicar" ]; then
  aplicar=1
  shift
fi
case "${1:-}" in -*) echo "uso: $0 [--aplicar] [caminho...]" >&2; exit 2 ;; esac
[ $# -eq 0 ] && set -- .

# Tracked files only, so build trees and node_modules are never read. The
# templates CMake fills in are C++ too, all but shell/scripts.cpp.in: its body
# is one CMake placeholder, which clang-format splits ("@SHELL_SCRIPTS_FONTES @")
# so that CMake no longer fills it.
# The page scripts are not laid out by it: clang-format 14's JavaScript mode
# pushes the closing brackets of nested calls out of their column and spaces
# an object's braces unevenly around a spread ("{...a, b }").
mapfile -t fontes < <(git ls-files -- "$@" | grep -E '\.(cpp|hpp|h)(\.in)?$' | grep -vx 'shell/scripts\.cpp\.in' || true)
[ ${#fontes[@]} -eq 0 ] && exit 0

if [ $aplicar -eq 1 ]; then
  "$formatador" -i "${fontes[@]}"
  exit 0
fi

# One run over every file; each file out of shape reports its first difference only.
if saida=$("$formatador" --dry-run -Werror --ferror-limit=1 "${fontes[@]}" 2>&1); then
  exit 0
fi
mudariam=$(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' <<<"$saida" | sort -u)
if [ -z "$mudariam" ]; then
  # Not a layout difference: the formatter itself failed.
  echo "$saida" >&2
  exit 2
fi
echo "Fora do formato de $formatador (scripts/formato.sh --aplicar os reescreve):" >&2
sed 's/^/  /' <<<"$mudariam" >&2
exit 1
