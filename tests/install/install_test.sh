#!/usr/bin/env bash
# cmake --install of the build tree into a fresh prefix: the programs, their manual pages, the README
# and the nightly-run examples are there, the installed program runs, and the pages format without warnings. Exit code 77
# (skipped) after the file checks when neither groff nor mandoc is installed.
set -euo pipefail
build="$1"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT

fail() { echo "install test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
for program in zelvora zelvora-check zelvora-demo; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is not installed"
done
page="$prefix/share/man/man1/zelvora.1"
checkpage="$prefix/share/man/man1/zelvora-check.1"
demopage="$prefix/share/man/man1/zelvora-demo.1"
for installed in "$page" "$checkpage" "$demopage"; do
  [ -f "$installed" ] || fail "share/man/man1/$(basename "$installed") is not installed"
done
# Two messages of the program send the sysop to the README.
[ -f "$prefix/share/doc/zelvora/README.md" ] || fail "share/doc/zelvora/README.md is not installed"
for example in zelvora-nightly.service zelvora-nightly.timer zelvora.crontab; do
  [ -f "$prefix/share/doc/zelvora/examples/$example" ] || fail "share/doc/zelvora/examples/$example is not installed"
done
"$prefix/bin/zelvora" --version | grep -q '^Zelvora \[2.2\]$' || fail "the installed zelvora does not run"
"$prefix/bin/zelvora-check" --help >/dev/null 2>&1 || fail "the installed zelvora-check does not run"
"$prefix/bin/zelvora-demo" --help >/dev/null || fail "the installed zelvora-demo does not run"
# The page documents every switch of --help.
for item in -b -f -j -l -n --pack --purge-days --dry-run --list-offenders ZELVORA_DRIVES LASTREAD.BAK 'EXIT STATUS' RECOVERY; do
  grep -q -- "$(printf '%s' "$item" | sed 's/-/\\\\-/g')" "$page" || fail "the page does not mention $item"
done

if command -v mandoc >/dev/null 2>&1; then
  # -W warning: style notes of mandoc's lint are no faults of the page.
  mandoc -T lint -W warning "$page" "$checkpage" "$demopage" || fail "mandoc reports problems"
elif command -v groff >/dev/null 2>&1; then
  for formatted in "$page" "$checkpage" "$demopage"; do
    warnings="$(groff -man -ww -Tutf8 "$formatted" 2>&1 >/dev/null)"
    [ -z "$warnings" ] || fail "groff warns on $(basename "$formatted"): $warnings"
  done
else
  echo "neither groff nor mandoc: the page is not formatted" >&2
  exit 77
fi
