#!/usr/bin/env bash
# .ci/install-deps asks dpkg and installs only what is missing: as root
# directly, as another user through sudo, and never touches apt-get or sudo
# when everything is there. dpkg-query, apt-get, sudo and id are stand-ins
# that log their calls; PATH holds nothing else, so sudo exists only where a
# case puts it there.
#   bash install-deps.sh <source dir>
set -uo pipefail
script="$1/.ci/install-deps"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $case: $*"; failures=$((failures + 1)); }

mkdir "$work/bin"
for tool in bash awk tr wc env cat; do ln -s "$(command -v "$tool")" "$work/bin/$tool"; done
# Every package asked about is installed but those in $ABSENT (not known at
# all) and $REMOVED (configuration left, "rc").
cat >"$work/bin/dpkg-query" <<'STUB'
#!/usr/bin/env bash
shift 2
for p in "$@"; do
  case " $ABSENT " in *" $p "*) echo "dpkg-query: no packages found matching $p" >&2; continue ;; esac
  case " $REMOVED " in *" $p "*) echo "rc  $p" ;; *) echo "ii  $p" ;; esac
done
STUB
cat >"$work/bin/apt-get" <<'STUB'
#!/usr/bin/env bash
echo "apt-get uid=$FAKE_UID $1" >>"$CALLS"
STUB
cat >"$work/bin/id" <<'STUB'
#!/usr/bin/env bash
echo "$FAKE_UID"
STUB
cat >"$work/sudo" <<'STUB'
#!/usr/bin/env bash
echo "sudo $*" >>"$CALLS"
FAKE_UID=0 exec "$@"
STUB
chmod +x "$work/bin/"* "$work/sudo"

# case name, uid, with sudo (yes/no), absent, removed
run() {
  case=$1
  rm -f "$work/bin/sudo"
  [ "$3" = yes ] && ln -s "$work/sudo" "$work/bin/sudo"
  : >"$work/calls"
  missing=$(PATH="$work/bin" FAKE_UID=$2 ABSENT=$4 REMOVED=$5 CALLS="$work/calls" bash "$script" --missing)
  output=$(PATH="$work/bin" FAKE_UID=$2 ABSENT=$4 REMOVED=$5 CALLS="$work/calls" bash "$script" --ensure 2>&1)
  status=$?
  calls=$(cat "$work/calls")
}

run "all there, a user with sudo" 1000 yes "" ""
[ -z "$missing" ] || fail "missing: $missing"
[ -z "$output" ] || fail "said: $output"
[ "$status" = 0 ] || fail "status $status"
[ -z "$calls" ] || fail "called: $calls"

run "two missing, a user with sudo" 1000 yes "qt6-pdf-dev circos" "xvfb"
[ "$missing" = $'qt6-pdf-dev\nxvfb\ncircos' ] || fail "missing: $missing"
[ "$(wc -l <<<"$output")" = 1 ] || fail "said more than one line: $output"
case "$output" in *"3 missing packages"*qt6-pdf-dev*xvfb*circos*) ;; *) fail "said: $output" ;; esac
[ "$status" = 0 ] || fail "status $status"
[ "$calls" = $'sudo bash '"$script"$'\napt-get uid=0 update\napt-get uid=0 install' ] || fail "called: $calls"

run "one missing, root without sudo" 0 no "cmake" ""
[ "$status" = 0 ] || fail "status $status"
[ "$calls" = $'apt-get uid=0 update\napt-get uid=0 install' ] || fail "called: $calls"

run "one missing, a user without sudo" 1000 no "cmake" ""
[ "$status" = 1 ] || fail "status $status"
[ -z "$calls" ] || fail "called: $calls"
case "$output" in *"need root"*) ;; *) fail "said: $output" ;; esac

[ "$failures" = 0 ] && echo "install-deps: all cases pass"
exit $((failures > 0))
