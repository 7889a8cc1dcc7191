#!/usr/bin/env bash
# Runs fuzz targets of a fuzz build (cmake -DZELVORA_FUZZ=ON) from their seed corpora.
#
#   fuzz/run_fuzz.sh BUILD_DIR SECONDS [TARGET ...]     (targets: fuzz-sort-phase ...; default all)
#
# Each target works on a scratch copy of fuzz/corpus/<name>/, so nothing is written into the
# repository. A target that finds a crash, a sanitizer report, a leak or a hang (-timeout) fails
# the script; its log tail and every input it found are printed, the inputs as base64, to be
# added to fuzz/corpus/<name>/ under a name that says what they found once the fault is fixed.
# Set FUZZ_KEEP=DIR to keep the scratch corpora, logs and findings in DIR.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "$1" && pwd)"
seconds="$2"
shift 2
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for program in "$build"/fuzz/fuzz-*; do targets+=("$(basename "$program")"); done
fi

scratch="${FUZZ_KEEP:-$(mktemp -d)}"
mkdir -p "$scratch"
# Absolute: the targets change their working directory to their installation.
scratch="$(cd "$scratch" && pwd)"
[ -n "${FUZZ_KEEP:-}" ] || trap 'rm -rf "$scratch"' EXIT
# The targets' installations live on a RAM disk where there is one: they write and sync a base
# for every input.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi

failed=0
for target in "${targets[@]}"; do
  name="${target#fuzz-}"
  work="$scratch/$name"
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/findings"
  cp -r "$root/fuzz/corpus/$name/." "$work/corpus/"
  dict=()
  [ -f "$root/fuzz/$name.dict" ] && dict=("-dict=$root/fuzz/$name.dict")
  echo "fuzz: $target for ${seconds}s"
  status=0
  "$build/fuzz/$target" "$work/corpus" "${dict[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=65536 -close_fd_mask=2 -print_final_stats=1 -artifact_prefix="$work/findings/" \
    >"$work/log" 2>&1 || status=$?
  grep -E "^stat::(number_of_executed_units|peak_rss_mb)|^#[0-9]+[[:space:]]+DONE" "$work/log" | sed 's/^/  /' || true
  if [ "$status" -ne 0 ] || [ -n "$(ls -A "$work/findings")" ]; then
    failed=1
    echo "fuzz: $target FAILED (exit $status); the end of its log:"
    tail -n 60 "$work/log" | sed 's/^/  | /'
    for finding in "$work/findings"/*; do
      [ -f "$finding" ] || continue
      echo "fuzz: input $(basename "$finding") (base64):"
      base64 -w 76 "$finding" | sed 's/^/  /'
    done
  fi
done
exit "$failed"
