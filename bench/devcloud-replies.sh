#!/usr/bin/env bash
# Times three of devcloud's largest replies as a client that offers
# "gzip, deflate, br" sees them (curl decodes them, as Qt does): the
# K562-deep record (about 18 MB of JSON), the genome-wide matrix at 5 Mb
# and a three-tile batch of two regions (AA, AB, BB). Each is fetched once,
# as soon as the sign-in after devcloud's start line allows (that first time
# is printed: what a newcomer's first open takes), then RUNS times more; the
# median of those is printed.
#
#   bench/devcloud-replies.sh [devcloud binary]     (RUNS=5 by default)
#
# Build devcloud in Release first (see the README's Benchmarks) and run it on
# a quiet machine; the load average is printed beside the figures.
set -euo pipefail
cd "$(dirname "$0")/.."
devcloud="${1:-build-release/tests/devcloud}"
runs="${RUNS:-5}"
for tool in curl jq; do
  command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 1; }
done

work="$(mktemp -d)"
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

"$devcloud" --port 0 >"$work/log" 2>&1 &
pid=$!
url=""
for _ in $(seq 1 200); do
  url="$(sed -n 's/^devcloud: serving demo data on \(http[^ ]*\).*/\1/p' "$work/log" | head -n 1)"
  [ -n "$url" ] && break
  sleep 0.1
done
[ -n "$url" ] || { echo "devcloud did not start:" >&2; cat "$work/log" >&2; exit 1; }

post() { curl -sf -H 'Content-Type: application/json' -d "$2" "$url$1"; }
email="demo@kestrine.io"
session="$(post /auth/magic-link/request "{\"email\":\"$email\"}" | jq -r .session)"
code=""
for _ in $(seq 1 50); do
  code="$(sed -n "s/^devcloud: sign-in code for $email: \([0-9]*\)$/\1/p" "$work/log" | tail -n 1)"
  [ -n "$code" ] && break
  sleep 0.1
done
token="$(post /auth/magic-link/verify "{\"email\":\"$email\",\"session\":\"$session\",\"code\":\"$code\"}" |
  jq -r .access_token)"
auth="Authorization: Bearer $token"
deep="$(curl -sf -H "$auth" "$url/db/samples?q=K562-deep&scope=all" | jq -r '.samples[0].sample_id')"

batch='{"tiles":['
for pair in "chr22 18290000 23290000 chr22 18290000 23290000" \
            "chr22 18290000 23290000 chr9 130714000 135714000" \
            "chr9 130714000 135714000 chr9 130714000 135714000"; do
  set -- $pair
  batch+="{\"src\":\"s3://demo/K562-deep/sample.mcool\",\"chrom\":\"$1\",\"start\":$2,\"end\":$3,"
  batch+="\"chrom2\":\"$4\",\"start2\":$5,\"end2\":$6,\"resolution\":10000,\"normalization\":\"weight\","
  batch+="\"oe\":false,\"block_size_mb\":4},"
done
batch="${batch%,}]}"

# One reply: seconds to the last byte, decoded bytes, bytes on the wire, coding.
fetch() {
  curl -sf --compressed -H 'Accept-Encoding: gzip, deflate, br' -H "$auth" -o "$work/body" -D "$work/head" \
    -w '%{time_total} %{size_download}' "$@"
  printf ' %s %s\n' "$(stat -c %s "$work/body")" \
    "$(sed -n 's/^[Cc]ontent-[Ee]ncoding: *\([^[:space:]]*\).*/\1/p' "$work/head" | head -n 1)"
}

measure() {
  local name="$1"; shift
  local first
  first="$(fetch "$@")"
  local times=() line
  for _ in $(seq 1 "$runs"); do
    line="$(fetch "$@")"
    times+=("${line%% *}")
    last="$line"
  done
  local median
  median="$(printf '%s\n' "${times[@]}" | sort -g | sed -n "$(( (runs + 1) / 2 ))p")"
  read -r _ wire decoded coding <<<"$last"
  printf '%-26s first %6.3f s, then %6.3f s   %6.1f MB decoded, %6.1f MB sent (%s)\n' "$name" "${first%% *}" "$median" \
    "$(echo "$decoded / 1000000" | bc -l)" "$(echo "$wire / 1000000" | bc -l)" "${coding:-identity}"
}

echo "devcloud: $devcloud, median of $runs, load average: $(cut -d' ' -f1-3 /proc/loadavg)"
measure "K562-deep record" "$url/db/sample/$deep"
measure "genome-wide matrix, 5 Mb" "$url/genome_tile?src=s3://demo/K562-deep/sample.mcool&resolution=5000000&normalization=weight&with_matrix=true"
measure "3-tile two-region batch" -H 'Content-Type: application/json' --data "$batch" "$url/tiles"
