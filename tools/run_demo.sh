#!/usr/bin/env bash
# The demo, run by the build target "demo": a fresh demo installation in BUILD_DIR/demo, zelvora run
# on it with switches (keeping the old files as *.BAK to compare), then zelvora-check on the result.
# On a terminal the progress screens of the run show; the exit code is the first that is not 0.
set -euo pipefail
bin="$(cd "${1:?usage: run_demo.sh BUILD_DIR}" && pwd)"
demo="$bin/demo"

rm -rf "$demo"
"$bin/zelvora-demo" "$demo"
echo
echo "Running zelvora -b in $demo/FD, drive C: being $demo ..."
(cd "$demo/FD" && ZELVORA_DRIVES="C=$demo" FD='C:\FD' "$bin/zelvora" -b)
echo "zelvora ended with exit code 0; the old files are in $demo/MSGBASE as *.BAK."
echo
"$bin/zelvora-check" "$demo/MSGBASE"
