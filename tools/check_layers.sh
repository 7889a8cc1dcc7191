#!/usr/bin/env bash
# The layer order of src/: every #include "folder/..." of a file in src/ must name its own folder
# or one that its row of src/README.md allows, and every row may allow only folders above it.
# Only platform/ and overlap/ may include the thread headers (<thread>, <atomic>, <mutex>,
# <condition_variable>). Prints each offending include and exits 1; exits 0 when the order holds.
set -euo pipefail
cd "$(dirname "$0")/.."
readme=src/README.md
declare -A allowed rank
order=()
while IFS='|' read -r _ folder _ may _; do
  folder=$(sed -E 's/[` /]//g' <<<"$folder")
  [ -n "$folder" ] && [ -d "src/$folder" ] || continue
  rank[$folder]=${#order[@]}
  order+=("$folder")
  may=$(sed -E 's/[ —-]//g' <<<"$may")
  if [ "$may" = "everyfolderabove" ]; then
    allowed[$folder]="${order[*]}"
  else
    allowed[$folder]="$folder ${may//,/ }"
  fi
done < <(grep -E '^\| `[a-z]+/`' "$readme")
failed=0
for folder in "${order[@]}"; do
  for dep in ${allowed[$folder]}; do
    if [ -z "${rank[$dep]+x}" ] || [ "${rank[$dep]}" -gt "${rank[$folder]}" ]; then
      echo "$readme: $folder/ may include $dep/, which is not above it"; failed=1
    fi
  done
done
for dir in src/*/; do
  folder=$(basename "$dir")
  if [ -z "${allowed[$folder]+x}" ]; then echo "src/$folder/ has no row in $readme"; failed=1; continue; fi
  while IFS=: read -r file line include; do
    dep=$(sed -E 's/.*#include "([a-z_]+)\/.*/\1/' <<<"$include")
    case " ${allowed[$folder]} " in *" $dep "*) ;; *) echo "$file:$line: $folder/ may not include $dep/"; failed=1 ;; esac
  done < <(grep -nE '^#include "[a-z_]+/' "$dir"*.h "$dir"*.cpp 2>/dev/null || true)
done
thread_folders=" platform overlap "
while IFS=: read -r file line include; do
  folder=$(cut -d/ -f2 <<<"$file")
  case "$thread_folders" in *" $folder "*) ;; *) echo "$file:$line: only platform/ and overlap/ may include ${include#\#include }"; failed=1 ;; esac
done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(thread|atomic|mutex|condition_variable)>' src/*/*.h src/*/*.cpp 2>/dev/null || true)
exit $failed
