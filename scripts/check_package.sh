#!/usr/bin/env bash
# Checks the Debian package that scripts/package.sh wrote: its contents, lintian,
# the desktop entry, the AppStream metadata, the manual pages, the web service
# (its unit with systemd's security rating, its user, its conffile), and the
# program started from the unpacked files (the installed-layout e2e tests).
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
  ./usr/share/man/man1/kalviren-web.1.gz
  ./usr/share/man/de/man1/kalviren-web.1.gz
  ./usr/lib/systemd/system/kalviren-web.service
  ./etc/kalviren-web.conf
  ./usr/share/doc/kalviren/examples/nginx-kalviren.conf
  ./usr/share/doc/kalviren/examples/nginx-kalviren-upstream.conf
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
outside="$(grep -vE '^\./(usr/|etc/)?$|^\./usr/|^\./etc/kalviren-web\.conf$' <<<"$contents" || true)"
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

# The web service: the unit, the user its maintainer scripts make, the
# settings kept as a conffile, and how well systemd rates the unit's sandbox.
control="$root/DEBIAN"
dpkg-deb -e "$deb" "$control"
unit="$root/usr/lib/systemd/system/kalviren-web.service"
echo "package check: the unit /usr/lib/systemd/system/kalviren-web.service:"
grep -vE '^(#|$)' "$unit" | sed 's/^/    /'
grep -qE '^ExecStart=/usr/bin/kalviren-web --konfig /etc/kalviren-web\.conf$' "$unit" ||
  fail "the unit does not start kalviren-web with its settings"
grep -qxF 'User=kalviren' "$unit" || fail "the unit does not run as kalviren"
user_line="$(grep -E '^ *adduser --system' -A1 "$control/postinst" | tr -s ' \\\n' ' ')"
[ -n "$user_line" ] || fail "postinst makes no system user"
echo "package check: the user (postinst):$user_line"
# Every program the unit runs is the package's own or one of a package it
# depends on: a minimal system lacks even kill.
depends="$(dpkg-deb -f "$deb" Depends)"
for program in $(sed -n 's/^Exec[A-Za-z]*=[-@:+!]*\([^ ]*\).*/\1/p' "$unit"); do
  [ -e "$root$program" ] && continue
  owner="$(dpkg -S "$program" 2>/dev/null | head -n 1 | cut -d: -f1)"
  [ -n "$owner" ] && grep -qE "(^|, )$owner( |,|$)" <<<"$depends" ||
    fail "the unit runs $program, which no package it depends on brings (${owner:-none})"
done
grep -qxF /etc/kalviren-web.conf "$control/conffiles" || fail "/etc/kalviren-web.conf is no conffile"
echo "package check: conffiles: $(tr '\n' ' ' <"$control/conffiles")"
echo "package check: manual pages: $(cd "$root" && find usr/share/man -name '*.gz' | sort | tr '\n' ' ')"
security="$(systemd-analyze security --offline=true "$unit" 2>&1)" ||
  { echo "$security"; fail "systemd-analyze security failed"; }
! grep -iE 'unknown|invalid|failed to parse|ignoring' <<<"$security" ||
  fail "systemd cannot read every line of the unit"
echo "package check: systemd-analyze security kalviren-web.service:"
sed 's/^/    /' <<<"$security"
grep -qE 'Overall exposure level for kalviren-web\.service: [0-9.]+ (PERFECT|SAFE|OK)' <<<"$security" ||
  fail "the unit's exposure is worse than OK"

# The service as its unit starts it, where no systemd runs: the unit's
# ExecStart on the unpacked files with settings of the check's own, as an
# unprivileged user without new privileges; a scripted pupil stores a run in
# the configured class, and SIGTERM ends the server.
service="$root/service"
mkdir -p "$service/klasse"
cp "$root/usr/share/kalviren/kalviren.doc" "$service/klasse/"
printf 'listen=127.0.0.1:0\nproxy=127.0.0.1\nklasse=t=%s\n' "$service/klasse" >"$service/kalviren-web.conf"
exec_start="$(sed -n 's/^ExecStart=//p' "$unit")"
program="$root${exec_start%% *}"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  chmod 755 "$root"
  chown -R nobody:nogroup "$service"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --no-new-privs --)
fi
"${as_user[@]}" "$program" --konfig "$service/kalviren-web.conf" >"$service/out" 2>"$service/journal" &
server=$!
for _ in $(seq 100); do grep -q '^kalviren-web: http' "$service/out" && break; sleep 0.1; done
port="$(sed -n 's|^kalviren-web: http://127\.0\.0\.1:\([0-9]*\)/$|\1|p' "$service/out")"
[ -n "$port" ] || { cat "$service/journal"; kill "$server" 2>/dev/null; fail "the service did not start"; }
exec 3<>"/dev/tcp/127.0.0.1/$port"
printf 'GET /status HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n' >&3
status_page="$(cat <&3)"
exec 3<&-
grep -q '^Klasse /t/: 0 Programme' <<<"$status_page" || { kill "$server"; fail "no class /t/ on the status page: $status_page"; }
load="$("$build/tools/web_load" --port "$port" --klasse /t/ --server-pid "$server" \
  --directory "$service/klasse" --pupils 1 --runs 1 --key-ms 20 --pause-ms 50)"
kill -TERM "$server"
wait "$server" || fail "the service ended with status $? after SIGTERM"
grep -q 'records: 1 in 1 files read back, 0 not whole' <<<"$load" ||
  { echo "$load"; cat "$service/journal"; fail "the service stored no whole record"; }
grep -q 'Sitzung 1, Klasse /t/: Ende nach .* s, vom Schüler beendet' "$service/journal" ||
  { cat "$service/journal"; fail "no journal line of the session"; }
echo "package check: the service served its class as user $( [ ${#as_user[@]} -gt 0 ] && echo nobody || id -un) and ended on SIGTERM:"
sed 's/^/    /' "$service/journal"

log="$root/installed-layout.log"
"$build/tests/kal_installed_layout_test" "$root" >"$log" 2>&1 ||
  { cat "$log"; fail "the installed-layout tests failed"; }
grep -E '^\[  PASSED  \]' "$log"
echo "package check: $(basename "$deb") passed"
