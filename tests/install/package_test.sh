#!/usr/bin/env bash
# The Debian package: cpack -G DEB makes zelvora_<version>_<arch>.deb holding the programs, the
# gzipped manual pages, the README, the changelog, the copyright file and the nightly-run
# examples; the programs are hardened (full RELRO, bind-now, stack protector, fortified calls) and
# carry no .comment section; the copyright file names the MIT (Expat) licence; unpacked with
# dpkg -x, its zelvora runs; lintian (where installed) finds no error and, at its pedantic level,
# none of the hardening or unneeded-section tags; systemd-analyze (where installed) accepts the
# example units. Exit code 77 (skipped) without dpkg-deb.
set -euo pipefail
build="$1"
if ! command -v dpkg-deb >/dev/null 2>&1 || ! command -v dpkg-shlibdeps >/dev/null 2>&1; then
  echo "package test: dpkg-deb or dpkg-shlibdeps is not installed: no Debian package is built" >&2
  exit 77
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "package test: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack -G DEB failed"; }
version="$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")"
deb="$work/out/zelvora_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no $(basename "$deb") in $(ls "$work/out")"

dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/files"
for file in /usr/bin/zelvora /usr/bin/zelvora-check /usr/bin/zelvora-demo \
            /usr/share/man/man1/zelvora.1.gz /usr/share/man/man1/zelvora-check.1.gz \
            /usr/share/man/man1/zelvora-demo.1.gz \
            /usr/share/doc/zelvora/README.md /usr/share/doc/zelvora/changelog.gz /usr/share/doc/zelvora/copyright \
            /usr/share/doc/zelvora/examples/zelvora-nightly.service \
            /usr/share/doc/zelvora/examples/zelvora-nightly.timer /usr/share/doc/zelvora/examples/zelvora.crontab; do
  grep -qx -- "$file" "$work/files" || fail "the package lacks $file"
done

dpkg -x "$deb" "$work/root"
# The dependencies are what the programs need: every shared library one of them loads comes from a
# package the dependencies name (the C library and ncursesw; the C++ run time is linked in, unless
# the build was configured without ZELVORA_STATIC_RUNTIME).
depends="$(dpkg-deb -f "$deb" Depends)"
owner() {  # the package that holds a library, under any of its spellings on a merged /usr
  local path="$1" real
  real="$(readlink -f "$path")"
  for candidate in "$path" "$real" "/usr$path" "/usr$real" "${path#/usr}" "${real#/usr}"; do
    dpkg -S "$candidate" 2>/dev/null | sed -n '1s/:.*//p' | grep . && return 0
  done
  return 1
}
for program in zelvora zelvora-check zelvora-demo; do
  while read -r library; do
    package="$(owner "$library")" || fail "$program loads $library, which belongs to no package"
    printf '%s\n' "$depends" | tr ',' '\n' | sed 's/^ *//; s/[ (].*//' | grep -qx -- "$package" ||
      fail "$program loads $library from $package, which the dependencies ($depends) lack"
  done < <(ldd "$work/root/usr/bin/$program" | awk '$2 == "=>" && $3 ~ /^\// {print $3} $1 ~ /^\// {print $1}')
done
# Hardened as Debian builds its programs, without the compilers' notes.
# (readelf's output is taken whole first: grep -q would end the pipe early under pipefail.)
for program in zelvora zelvora-check zelvora-demo; do
  path="$work/root/usr/bin/$program"
  segments="$(readelf -lW "$path")"; dynamic="$(readelf -dW "$path")"
  sections="$(readelf -SW "$path")"; symbols="$(readelf -W --dyn-syms "$path")"
  grep -q 'GNU_RELRO' <<<"$segments" || fail "$program has no RELRO segment"
  grep -Eq 'BIND_NOW|FLAGS.*NOW' <<<"$dynamic" || fail "$program is not linked with bind-now"
  if grep -q ' \.comment ' <<<"$sections"; then fail "$program still has a .comment section"; fi
  grep -q '__stack_chk_fail' <<<"$symbols" || fail "$program has no stack protector"
  grep -Eq '__[a-z]+_chk@' <<<"$symbols" || fail "$program calls no fortified function"
done
copyright="$work/root/usr/share/doc/zelvora/copyright"
grep -qx 'Files: \*' "$copyright" && grep -qx 'License: Expat' "$copyright" && grep -q 'MIT licence' "$copyright" ||
  fail "the copyright file does not name the MIT (Expat) licence"

"$work/root/usr/bin/zelvora" --version | grep -qx 'Zelvora \[2.2\]' || fail "the unpacked zelvora --version does not answer"
# The unpacked programs together: a small demo installation, sorted, is sound.
bin="$work/root/usr/bin"
"$bin/zelvora-demo" "$work/demo" --messages 200 >/dev/null || fail "the unpacked zelvora-demo makes no installation"
(cd "$work/demo/FD" && ZELVORA_DRIVES="C=$work/demo" "$bin/zelvora" -b </dev/null) || fail "the unpacked zelvora fails on the demo"
"$bin/zelvora-check" "$work/demo/MSGBASE" >/dev/null || fail "the unpacked zelvora-check finds the sorted demo unsound"

if command -v lintian >/dev/null 2>&1; then
  lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 || { cat "$work/lintian.log" >&2; fail "lintian reports errors"; }
  lintian -I --pedantic "$deb" >"$work/lintian-pedantic.log" 2>&1 || true
  if grep -E 'hardening-no-|binary-has-unneeded-section' "$work/lintian-pedantic.log" >&2; then
    fail "lintian finds the programs unhardened or with unneeded sections"
  fi
else
  echo "package test: lintian is not installed: the package is not linted" >&2
fi
if command -v systemd-analyze >/dev/null 2>&1; then
  # The units as installed, with the program where the package was unpacked.
  examples="$work/root/usr/share/doc/zelvora/examples"
  sed -i "s|/usr/bin/zelvora|$work/root/usr/bin/zelvora|" "$examples/zelvora-nightly.service"
  systemd-analyze verify --man=no "$examples/zelvora-nightly.service" "$examples/zelvora-nightly.timer" ||
    fail "systemd-analyze rejects the example units"
else
  echo "package test: systemd-analyze is not installed: the example units are not verified" >&2
fi
