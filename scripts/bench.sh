#!/usr/bin/env bash
# The benchmark table: the program beside a peer terminal program (dialog with
# an input box) and beside the harness's floor (a program that only echoes),
# all measured through a pseudo-terminal in interleaved runs, with the goals
# printed beside the medians; then the browser figures (bench/web_figures.sh),
# the large-file and teacher-page figures and the browser server under load
# (bench/web_load.cpp). Never fails on a
# figure, nor when something cannot be measured: it says so.
#   scripts/bench.sh [--runs N] [--keys N] [--idle S] [--ticker S]
#                    [--saver shift|real|off] [--saver-seconds S] [--web off|quick]
# --runs: sessions of each program (default 9); --keys: echo keys over all
# runs (405); --idle: how long both wait for a key at once (62, three idle
# ticks); --ticker: how long the praise ticker is measured (10); --saver shift
# (default) starts the program with its clocks jumping 190 s ahead after 5 s,
# so the screen saver starts after 20 s; real waits the real 200 s; off skips it;
# --saver-seconds: how long the screen saver is measured (30; three sessions at
# once, the medians; then again under the fixed seeds 1, 2, 3 through
# KAL_SAVER_SEED, the same frames in every run). --web off skips the load on
# the browser's server, quick runs it with 100 and 200 pupils only.
set -uo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${KAL_BUILD:-$top/build}"

web=full
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --web) web="$2"; shift 2 ;;
    *) args+=("$1"); shift ;;
  esac
done
set -- "${args[@]+"${args[@]}"}"

[ -f "$build/CMakeCache.txt" ] || cmake -S "$top" -B "$build" -G Ninja -DKAL_WERROR=ON >/dev/null
log="$build/bench-build.log"
if ! { cmake --build "$build" --target kalviren manualfile kalpty &&
       cmake -S "$top/bench/peer_figures" -B "$build/peer_figures" -G Ninja -DKAL_BUILD="$build" &&
       cmake --build "$build/peer_figures"; } >"$log" 2>&1; then
  tail -30 "$log"
  echo "the benchmark programs did not build (log: $log): no figures"
  exit 0
fi

echo "KALVIREN beside dialog --inputbox, $(date -u +%Y-%m-%dT%H:%M:%SZ), $(nproc) cores, $(uname -r)"
echo "through a pseudo-terminal and libvterm, TERM=xterm-256color, 80 x 25"
if ! command -v dialog >/dev/null; then
  echo "dialog is missing: apt-get install dialog (scripts/deps.sh installs it)"
else
  "$build/peer_figures/peer_figures" --shim "$build/peer_figures/libpeer_timeshift.so" \
    --floor "$build/peer_figures/peer_floor" "$@" ||
    echo "(some figures could not be measured; see the problems above)"
fi

# A Google Benchmark program of the build as a row of the table, under its goal.
bench_row() {
  local target="$1" what="$2"
  if cmake --build "$build" --target "$target" >>"$log" 2>&1 && [ -x "$build/tools/$target" ]; then
    "$build/tools/$target" --benchmark_counters_tabular=true 2>&1 ||
      echo "(the $what benchmark did not finish)"
  else
    echo "not measured: this build has no $what benchmark (build/tools/$target)"
  fi
}

echo
echo "In the browser: the page in headless Chromium through kalviren-web, beside the terminal"
"$top/bench/web_figures.sh" "$build"

echo
echo "Large result files (goal: a 1,000,000-record file opens in under 0.3 s with under"
echo "40 MB peak memory, every record reachable and counted in the printout):"
bench_row result_file_bench large-file

echo
echo "The teacher's web page (goal: the overview of 35 pupils with 200 runs each in under"
echo "0.2 s server time; a page of a 1,000,000-run file at once):"
bench_row teacher_bench "teacher page"

# One row of the load on the browser's server: PUPILS scripted pupils against
# a server of CAP sessions on a fresh class directory.
web_row() {
  local pupils="$1" cap="$2" class out server port status
  class="$(mktemp -d "${TMPDIR:-/tmp}/kalviren-last-XXXXXX")"
  cp "$build/bin/kalviren.doc" "$class/"
  out="$class/.server"
  "$build/bin/kalviren-web" --listen 127.0.0.1:0 --klasse last="$class" --sitzungen "$cap" \
    --halten 1 >"$out" 2>"$class/.journal" &
  server=$!
  for _ in $(seq 50); do grep -q '^kalviren-web: http' "$out" && break; sleep 0.1; done
  port="$(sed -n 's|^kalviren-web: http://.*:\([0-9]*\)/$|\1|p' "$out")"
  echo "$pupils pupils, at most $cap sessions:"
  if [ -z "$port" ]; then
    echo "  the server did not start: $(tail -1 "$class/.journal")"
  else
    "$build/tools/web_load" --port "$port" --klasse /last/ --server-pid "$server" \
      --directory "$class" --pupils "$pupils" --runs 2 --program "$build/bin/kalviren"
  fi
  kill -TERM "$server" 2>/dev/null
  wait "$server"
  status=$?
  echo "  the server: exit status $status after SIGTERM, $(grep -c ': Beginn$' "$class/.journal") sessions begun"
  rm -rf "$class"
}

echo
echo "The browser's server under load: scripted pupils over loopback WebSockets, each working"
echo "runs to its result file at a pupil's pace (a key every 0.3 s, bursts of 10). Goals: 1,000"
echo "sessions at once with p99 key-to-update under 5 ms and under 1 MiB PSS per session (the"
echo "terminal session's own figure beside it), every record whole; at 2,000 where it stops and"
echo "why (no crash; past the cap a 503 or the page's notice)."
if [ "$web" = off ]; then
  echo "not measured (--web off)"
elif ! cmake --build "$build" --target kalviren-web web_load kalviren manualfile >>"$log" 2>&1 ||
     [ ! -x "$build/bin/kalviren-web" ] || [ ! -x "$build/tools/web_load" ]; then
  echo "not measured: this build has no kalviren-web or no load driver (log: $log)"
else
  # Two descriptors a session in the server, one in the driver, and room.
  ulimit -n "$(ulimit -Hn)" 2>/dev/null
  echo "(descriptors: at most $(ulimit -n) per process)"
  if [ "$web" = quick ]; then
    web_row 100 100
    web_row 200 100
  else
    web_row 1000 1000
    web_row 2000 2000
    # Past the cap: the rest get the page's "no room", nothing crashes.
    web_row 2000 1500
    # Twice as far, to see what gives first.
    web_row 4000 4000
  fi
fi
exit 0
