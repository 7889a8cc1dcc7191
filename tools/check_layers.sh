#!/usr/bin/env bash
# The layer order of src/: every #include "folder/..." of a file in src/ must name its own folder
# or one that its row of src/README.md allows, and every row may allow only folders above it.
# A folder of src/ that holds folders of its own (platform/) is a group: each of its folders has a
# row, and a row that names the group allows every folder of it. Only platform/ and overlap/ may
# include the thread headers. Prints each offending include and exits 1; exits 0 when all holds.
set -euo pipefail
cd "$(dirname "$0")/.."
readme=src/README.md
declare -A allowed rank
order=()
# "platform" in a row stands for every folder of the group listed above that row.
expand() {
  local name out=""
  for name in "$@"; do
    if [ -n "${rank[$name]+x}" ] || [ ! -d "src/$name" ] || [ -n "$(find "src/$name" -maxdepth 1 -name '*.h' -print -quit)" ]; then
      out="$out $name"
    else
      local member
      for member in "${order[@]}"; do case "$member" in "$name"/*) out="$out $member" ;; esac; done
    fi
  done
  echo "$out"
}
while IFS='|' read -r _ folder _ may _; do
  folder=$(sed -E 's/[` ]//g; s:/$::' <<<"$folder")
  [ -n "$folder" ] && [ -d "src/$folder" ] || continue
  rank[$folder]=${#order[@]}
  order+=("$folder")
  may=$(sed -E 's/[ —-]//g' <<<"$may")
  if [ "$may" = "everyfolderabove" ]; then
    allowed[$folder]="${order[*]}"
  else
    allowed[$folder]="$folder $(expand ${may//,/ })"
  fi
done < <(grep -E '^\| `[a-z]+(/[a-z]+)*/`' "$readme")
failed=0
for folder in "${order[@]}"; do
  for dep in ${allowed[$folder]}; do
    if [ -z "${rank[$dep]+x}" ] || [ "${rank[$dep]}" -gt "${rank[$folder]}" ]; then
      echo "$readme: $folder/ may include $dep/, which is not above it"; failed=1
    fi
  done
done
# Every folder that holds code, at any depth.
while read -r dir; do
  folder=${dir#src/}
  if [ -z "${allowed[$folder]+x}" ]; then echo "src/$folder/ has no row in $readme"; failed=1; continue; fi
  while IFS=: read -r file line include; do
    dep=$(sed -E 's/.*#include "(([a-z_]+\/)+)[^/]*".*/\1/; s:/$::' <<<"$include")
    case " ${allowed[$folder]} " in *" $dep "*) ;; *) echo "$file:$line: $folder/ may not include $dep/"; failed=1 ;; esac
  done < <(grep -nE '^#include "[a-z_]+/' "$dir"/*.h "$dir"/*.cpp 2>/dev/null || true)
done < <(find src -name '*.cpp' -o -name '*.h' | xargs -n1 dirname | sort -u)
thread_folders=" platform overlap "
while IFS=: read -r file line include; do
  folder=${file#src/}
  folder=${folder%%/*}
  case "$thread_folders" in *" $folder "*) ;; *) echo "$file:$line: only platform/ and overlap/ may include ${include#\#include }"; failed=1 ;; esac
done < <(grep -rnE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(thread|atomic|mutex|condition_variable)>' src 2>/dev/null || true)
exit $failed
