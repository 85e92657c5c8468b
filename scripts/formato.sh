#!/usr/bin/env bash
# The sources as their formatters lay them out: C++ by clang-format and the
# repository's .clang-format, scripts by prettier (locked in package-lock.json,
# installed by `npm ci`) and .prettierrc.json.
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
prettier=node_modules/.bin/prettier
if [ ! -x "$prettier" ]; then
  echo "formato: prettier não está instalado (npm ci o instala)" >&2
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
# Scripts go to prettier rather than to clang-format 14's JavaScript mode, which
# pushes the closing brackets of nested calls out of their column and spaces
# an object's braces unevenly around a spread ("{...a, b }").
mapfile -t fontes < <(git ls-files -- "$@" | grep -E '\.(cpp|hpp|h)(\.in)?$' | grep -vx 'shell/scripts\.cpp\.in' || true)
mapfile -t scripts < <(git ls-files -- "$@" | grep -E '\.js$' || true)

if [ $aplicar -eq 1 ]; then
  [ ${#fontes[@]} -eq 0 ] || "$formatador" -i "${fontes[@]}"
  [ ${#scripts[@]} -eq 0 ] || "$prettier" --log-level warn --write "${scripts[@]}"
  exit 0
fi

fora=()
if [ ${#scripts[@]} -gt 0 ]; then
  mapfile -t fora < <("$prettier" --list-different "${scripts[@]}" || true)
fi
[ ${#fontes[@]} -eq 0 ] && fontes=(/dev/null)

# One run over every file; each file out of shape reports its first difference only.
mudariam=""
if ! saida=$("$formatador" --dry-run -Werror --ferror-limit=1 "${fontes[@]}" 2>&1); then
  mudariam=$(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' <<<"$saida" | sort -u)
  if [ -z "$mudariam" ]; then
    # Not a layout difference: the formatter itself failed.
    echo "$saida" >&2
    exit 2
  fi
fi
[ -z "$mudariam" ] && [ ${#fora[@]} -eq 0 ] && exit 0
echo "Fora do formato (scripts/formato.sh --aplicar os reescreve):" >&2
{ [ -z "$mudariam" ] || echo "$mudariam"; printf '%s\n' "${fora[@]}"; } | grep . | sed 's/^/  /' >&2
exit 1
