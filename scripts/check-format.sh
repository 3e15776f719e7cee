#!/usr/bin/env bash
# Fails when a C++ file of the tree is not formatted as .clang-format says.
# Reads the files git knows of (tracked, and new ones not ignored) from the
# source tree; exits 77 (skipped) when clang-format 14 is not installed, since
# another version formats differently.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

clang_format=""
for candidate in clang-format-14 clang-format; do
  if command -v "$candidate" >/dev/null && "$candidate" --version | grep -q 'version 14\.'; then
    clang_format=$candidate
    break
  fi
done
if [ -z "$clang_format" ]; then
  echo "clang-format 14 não está instalado (scripts/install-deps.sh o instala); verificação de formato pulada."
  exit 77
fi

mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' |
  while read -r f; do [ -f "$f" ] && printf '%s\n' "$f"; done)
if [ ${#files[@]} -eq 0 ]; then
  echo "Nenhum arquivo C++ encontrado em $(pwd): esta pasta é um checkout git do projeto?" >&2
  exit 1
fi

if ! "$clang_format" --dry-run --Werror "${files[@]}"; then
  echo "Arquivos fora do formato acima; corrija com: $clang_format -i ARQUIVO..." >&2
  exit 1
fi
echo "${#files[@]} arquivos C++ no formato de .clang-format."
