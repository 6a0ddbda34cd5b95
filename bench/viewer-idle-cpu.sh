#!/usr/bin/env bash
# The viewer's CPU at rest, measured on the running program: devcloud, a small
# proxy in front of it that can hold or fail tile batches, and the application
# on a virtual display of its own, driven with xdotool. In each state the
# program is left alone for a quiet period and its CPU (all threads, from
# /proc/<pid>/stat) is printed as a share of one core, with its busiest threads:
#   loaded       the t(9;22) jump's map fully drawn
#   slow         a zoom whose tile batch the back end holds for 120 s
#   failed       a zoom whose tile batch the back end answers with a 500
#   popover      the SV marker's popover open
#   caret        the region A location field focused, its caret blinking
#   opening      the first jump, whose source info the back end holds for
#                120 s: the "Opening file…" placeholder with its bird
#   empty        its bird clicked to load again, the back end answering for
#                s3://demo/empty.mcool: the error screen of a source without
#                resolutions, with its bird
#
#   bench/viewer-idle-cpu.sh [build dir]       (build-release by default;
#   QUIET=10 seconds per state, SHOTS=<folder> keeps a screenshot of each state)
#
# Needs Xvfb, xdotool, python3 and gnome-keyring; build kestrine-ui and
# devcloud in that build dir first.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${IDLE_CPU_INNER:-}" ]; then
  exec dbus-run-session -- env IDLE_CPU_INNER=1 bash "$0" "$@"
fi
build="${1:-build-release}"
quiet="${QUIET:-10}"
shots="${SHOTS:-}"
for tool in Xvfb xdotool python3 import bc; do
  command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 1; }
done

work="$(mktemp -d)"
pids=()
cleanup() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

# The program's own folders and a throw-away keyring, as the tests have them.
export XDG_RUNTIME_DIR="$work/run" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
export XDG_CACHE_HOME="$work/cache"
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
chmod 700 "$XDG_RUNTIME_DIR"
if command -v gnome-keyring-daemon >/dev/null; then
  eval "$(printf 'kestrine-idle' | gnome-keyring-daemon --unlock --components=secrets)" || true
  export GNOME_KEYRING_CONTROL
fi

# A display of our own: Xvfb writes its number once it is ready.
mkfifo -m 600 "$work/displayfd"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/displayfd" >/dev/null 2>&1 &
pids+=($!)
read -r num <"$work/displayfd"
export DISPLAY=":$num" LIBGL_ALWAYS_SOFTWARE=1 QT_QPA_PLATFORM=xcb

waitForLine() { # file, sed expression printing the wanted part
  local out=""
  for _ in $(seq 1 200); do
    out="$(sed -n "$2" "$1" | head -n 1)"
    [ -n "$out" ] && { echo "$out"; return 0; }
    sleep 0.1
  done
  echo "nothing in $1:" >&2
  cat "$1" >&2
  return 1
}

"$build/tests/devcloud" --port 0 >"$work/devcloud.log" 2>&1 &
pids+=($!)
upstream="$(waitForLine "$work/devcloud.log" 's/^devcloud: serving demo data on \(http[^ ]*\).*/\1/p')"
echo pass >"$work/mode"
python3 bench/viewer-idle-proxy.py --upstream "$upstream" --mode "$work/mode" >"$work/proxy.log" 2>&1 &
pids+=($!)
url="$(waitForLine "$work/proxy.log" 's/^proxy: listening on \(http[^ ]*\)$/\1/p')"

KESTRINE_CLOUD_URL="$url" "$build/bin/kestrine-ui" >"$work/app.log" 2>&1 &
app=$!
pids+=($app)

shot() { [ -z "$shots" ] || { mkdir -p "$shots"; import -window root "$shots/$1.png"; }; }
click() { xdotool mousemove "$1" "$2" click 1; }
ticks() { awk '{ print $14 + $15 }' "/proc/$app/stat"; }
threadTicks() { # "<ticks> <tid> <name>" per thread
  local t
  for t in /proc/"$app"/task/*; do
    awk -v tid="${t##*/}" '{ sub(/^[^(]*\(/, ""); name = $0; sub(/\).*/, "", name);
      sub(/^.*\) /, ""); gsub(/ /, "_", name); print $12 + $13, tid, name }' "$t/stat" 2>/dev/null || true
  done
}
hz="$(getconf CLK_TCK)"

# Prints the program's CPU over a quiet period: the whole, then the threads that used any.
measure() {
  local name="$1" before after
  sleep 2 # what the last step started settles
  threadTicks | sort -k2 >"$work/threads.before"
  before="$(ticks)"
  sleep "$quiet"
  after="$(ticks)"
  threadTicks | sort -k2 >"$work/threads.after"
  shot "$name"
  printf '%-8s %6.2f %% of a core over %s s' "$name" \
    "$(echo "($after - $before) * 100 / $hz / $quiet" | bc -l)" "$quiet"
  join -1 2 -2 2 "$work/threads.before" "$work/threads.after" |
    awk -v hz="$hz" -v q="$quiet" '$4 > $2 { printf "  %s %.2f%%", $3, ($4 - $2) * 100 / hz / q }'
  echo
}

# Signed in as demo@kestrine.io (the code comes from devcloud's log).
for _ in $(seq 1 100); do
  xdotool search --onlyvisible --class kestrine >/dev/null 2>&1 && break
  sleep 0.1
done
sleep 2
window="$(xdotool search --onlyvisible --class kestrine | head -n 1)"
xdotool windowmove "$window" 0 0 windowsize "$window" 1280 800
sleep 1
click 639 449
xdotool type --delay 20 "demo@kestrine.io"
xdotool key Return
code="$(waitForLine "$work/devcloud.log" 's/^devcloud: sign-in code for demo@kestrine.io: \([0-9]*\)$/\1/p')"
sleep 1
xdotool type --delay 30 "$code"
xdotool key Return
sleep 4
shot signed-in

# K562-HiC, its SV list in the sidebar, then the first row: t(9;22), into the
# two-region view.
click 343 236
sleep 5
shot dashboard
click 94 266
sleep 2
shot sv-list
echo "kestrine-ui ($build), quiet ${quiet} s per state, load average: $(cut -d' ' -f1-3 /proc/loadavg)"
infos() { grep -c "^proxy: source info ($1)" "$work/proxy.log" || true; }
echo info-slow >"$work/mode"
click 115 357
xdotool mousemove 1270 790
measure opening
[ "$(infos info-slow)" -gt 0 ] || echo "  (no source info was asked for: not an opening viewer)"

# The placeholder's bird loads again.
echo info-empty >"$work/mode"
click 318 146
xdotool mousemove 1270 790
measure empty
[ "$(infos info-empty)" -gt 0 ] || echo "  (no source info was asked for: not the empty source)"

# Once more, as served; the row again places the map on its SV.
echo pass >"$work/mode"
click 318 146
sleep 6
click 115 357
sleep 8
# The pointer off the map and its tracks, where no hover reads anything.
xdotool mousemove 1270 790
measure loaded

# The marker of the jump's breakpoint, at the foot of the map.
click 818 593
measure popover
xdotool key Escape
xdotool mousemove 1270 790
sleep 1

# Wheel steps over the map: the finer tier's batch is held.
batches() { grep -c "^proxy: tile batch ($1)" "$work/proxy.log" || true; }
echo slow >"$work/mode"
xdotool mousemove 783 403 click --repeat 5 --delay 50 4
xdotool mousemove 1270 790
measure slow
[ "$(batches slow)" -gt 0 ] || echo "  (no tile batch was asked for: not a loading state)"

# Further in: the held batch is dropped and the next tier's fails.
echo fail >"$work/mode"
xdotool mousemove 783 403 click --repeat 5 --delay 50 4
xdotool mousemove 1270 790
measure failed
[ "$(batches fail)" -gt 0 ] || echo "  (no tile batch was asked for: not a failed fetch)"
echo pass >"$work/mode"

# The region A field, clicked: focused, its caret blinks.
click 520 88
xdotool mousemove 1270 790
measure caret
xdotool key Escape

