#!/usr/bin/env bash
# The benchmark: builds Release, makes a demo base of 32,767 messages in 50 boards, and times zelvora
# on it with switches, keeping backups (-b), verbose and brief (-f), without and with packing
# (--pack), against copying the same files durably (cp, then sync of the copies) in the same run.
# Each variant runs on a fresh copy of the base, ROUNDS times (default 9), the variants of a round
# side by side; the median counts, and the fastest and slowest round show the spread. Prints the
# ratios to the copy time and the peak memory of each program.
# Target: without packing within 0.7 x the copy time, with packing within 1.2 x; peak memory at or
# under 20 MB.
#
#   bench/run_bench.sh              BUILD_DIR=..., ROUNDS=... may be set; CPUS=0,1 runs the copy
#                                   and every variant on those processors only (taskset)
# The last results and what they rest on: bench/README.md.
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$src/build-release}"
rounds="${ROUNDS:-9}"
pin=()
if [ -n "${CPUS:-}" ]; then pin=(taskset -c "$CPUS"); fi

cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$build" --target zelvora zelvora-demo zelvora-check > /dev/null

work="$build/bench-work"
rm -rf "$work"
mkdir -p "$work"
"$build/zelvora-demo" "$work/pristine" --messages 32767 --boards 50 --seed 1 > "$work/demo.txt"
sed -n '1,/^Run zelvora/p' "$work/demo.txt" | sed '$d'
base_files=(MSGINFO.BBS MSGIDX.BBS MSGTOIDX.BBS MSGHDR.BBS MSGTXT.BBS LASTREAD.BBS)

# A fresh demo directory from the pristine one, on the disk before the timing starts.
fresh() {
  rm -rf "$work/demo" "$work/copy"
  cp -a "$work/pristine" "$work/demo"
  sync
}

# measure NAME DIR CMD...: runs CMD in DIR; appends "NAME microseconds peak-kb" to the results.
measure() {
  local name="$1" dir="$2"
  shift 2
  local start end
  start=$(date +%s%N)
  (cd "$dir" && "${pin[@]}" /usr/bin/time -f '%M' -o "$work/time.txt" "$@" < /dev/null > "$work/out.txt" 2>&1) || {
    echo "$name failed:" >&2
    cat "$work/out.txt" >&2
    exit 1
  }
  end=$(date +%s%N)
  echo "$name $(( (end - start) / 1000 )) $(tail -n 1 "$work/time.txt")" >> "$work/results.txt"
}

# What a sort must leave: a sound base with every message that was not deleted.
kept=$(sed -n 's/^kept=//p' "$work/pristine/ZELVORA-DEMO.TXT")
check_sorted() {
  "$build/zelvora-check" "$work/demo/MSGBASE" > "$work/check.txt" || {
    echo "$1 left a base that does not check:" >&2
    cat "$work/check.txt" >&2
    exit 1
  }
  grep -q "^summary: $kept messages" "$work/check.txt" || {
    echo "$1 did not keep the $kept messages:" >&2
    tail -n 1 "$work/check.txt" >&2
    exit 1
  }
}

run_zelvora() {
  local name="$1"
  shift
  measure "$name" "$work/demo/FD" env ZELVORA_DRIVES="C=$work/demo" FD='C:\FD' "$build/zelvora" "$@"
}

: > "$work/results.txt"
for round in $(seq "$rounds"); do
  fresh
  # The copy: the same files into a new directory, then each copy forced to the disk.
  measure copy+sync "$work/demo/MSGBASE" \
    bash -c 'mkdir -p "$0" && cp "$@" "$0"/ && cd "$0" && sync "$@"' "$work/copy" "${base_files[@]}"
  for variant in -b "-b -f" "-b --pack" "-b -f --pack"; do
    fresh
    # shellcheck disable=SC2086  # the variant is its switches
    run_zelvora "${variant// /_}" $variant
    check_sorted "$variant"
  done
  echo "round $round of $rounds done" >&2
done

echo
echo "32,767 messages, $(du -sh "$work/pristine/MSGBASE" | cut -f1) base; median of $rounds rounds${CPUS:+ on processors $CPUS}"
echo "target: without packing <= 0.70 x copy, with packing <= 1.20 x copy, peak <= 20 MB"
awk '
  { key = $1; secs[key, ++n[key]] = $2 / 1e6; if ($3 > kb[key]) kb[key] = $3
    if (!(key in seen)) { seen[key] = 1; order[++keys] = key } }
  function sorted(key, a,   i, j, t, m) {
    m = n[key]; for (i = 1; i <= m; i++) a[i] = secs[key, i]
    for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    return m
  }
  function median(key,   m, a) { m = sorted(key, a); return m % 2 ? a[(m + 1) / 2] : (a[m / 2] + a[m / 2 + 1]) / 2 }
  function least(key,   a) { sorted(key, a); return a[1] }
  function most(key,   m, a) { m = sorted(key, a); return a[m] }
  END {
    copy = median("copy+sync")
    printf "%-14s %9s %8s %17s %9s  %s\n", "variant", "seconds", "x copy", "spread (x copy)", "peak MB", "target"
    for (k = 1; k <= keys; k++) {
      key = order[k]; s = median(key); ratio = s / copy; mb = kb[key] / 1024
      name = key; gsub("_", " ", name)
      limit = name ~ /--pack/ ? 1.2 : 0.7
      verdict = key == "copy+sync" ? "" : (ratio <= limit && mb <= 20 ? "met" : "MISSED")
      printf "%-14s %9.3f %8.2f %8.2f .. %5.2f %9.1f  %s\n", name, s, ratio, least(key) / copy, most(key) / copy, mb, verdict
    }
  }' "$work/results.txt"
