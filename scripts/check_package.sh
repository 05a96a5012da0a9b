#!/usr/bin/env bash
# Checks the Debian package that scripts/package.sh wrote: its contents, lintian,
# the desktop entry, the AppStream metadata, the manual pages, and the program
# started from the unpacked files (the installed-layout e2e tests).
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="$top/build"
deb="$(ls "$build"/kalviren_*.deb)"
fail() { echo "package check: $*" >&2; exit 1; }

contents="$(dpkg-deb -c "$deb" | awk '{print $6}')"
expected=(
  ./usr/bin/kalviren
  ./usr/bin/kalviren-klasse
  ./usr/share/kalviren/kalviren.doc
  ./usr/share/applications/kalviren.desktop
  ./usr/share/metainfo/de.kalviren.Kalviren.metainfo.xml
  ./usr/share/icons/hicolor/scalable/apps/kalviren.svg
  ./usr/share/icons/hicolor/48x48/apps/kalviren.png
  ./usr/share/icons/hicolor/256x256/apps/kalviren.png
  ./usr/share/man/man1/kalviren.1.gz
  ./usr/share/man/de/man1/kalviren.1.gz
  ./usr/share/man/man1/kalviren-klasse.1.gz
  ./usr/share/man/de/man1/kalviren-klasse.1.gz
  ./usr/share/doc/kalviren/copyright
  ./usr/share/doc/kalviren/changelog.gz
)
for page in "$top"/docs/man/*.[1-8]; do
  [ -e "$page" ] && expected+=("./usr/share/man/man${page##*.}/$(basename "$page").gz")
done
for program in "$build"/bin/*; do
  [ -f "$program" ] && [ -x "$program" ] && [[ "$program" != *.so ]] || continue
  expected+=("./usr/bin/$(basename "$program")")
done
for module in "$build"/bin/*.so; do
  [ -e "$module" ] || continue
  grep -qE "^\./usr/lib/([^/]+/)?kalviren/$(basename "$module")\$" <<<"$contents" ||
    fail "module $(basename "$module") is not in the package"
done
for path in "${expected[@]}"; do
  grep -qxF "$path" <<<"$contents" || fail "$path is not in the package"
done
outside="$(grep -vE '^\./(usr/)?$|^\./usr/' <<<"$contents" || true)"
[ -z "$outside" ] || fail "files outside /usr: $outside"

findings="$(lintian --fail-on error "$deb" 2>&1)" || { echo "$findings"; fail "lintian reports errors"; }
grep -v 'running with root privileges' <<<"$findings" || true

root="$(mktemp -d "${TMPDIR:-/tmp}/kalviren-root-XXXXXX")"
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"
desktop-file-validate "$root/usr/share/applications/kalviren.desktop"
appstreamcli validate --no-net "$root/usr/share/metainfo/de.kalviren.Kalviren.metainfo.xml" >/dev/null ||
  fail "appstreamcli rejects the metadata"
for page in $(cd "$root" && find usr/share/man -name '*.gz'); do
  warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/$page" 2>&1 >/dev/null)"
  [ -z "$warnings" ] || fail "$page: $warnings"
done

log="$root/installed-layout.log"
"$build/tests/kal_installed_layout_test" "$root" >"$log" 2>&1 ||
  { cat "$log"; fail "the installed-layout tests failed"; }
grep -E '^\[  PASSED  \]' "$log"
echo "package check: $(basename "$deb") passed"
