#!/usr/bin/env bash
# Fuzzes the loopback file server's request rules with libFuzzer, built by
# Debian's clang with AddressSanitizer and UndefinedBehaviorSanitizer. Not part
# of CI. New inputs go to the build directory; fuzz/corpus/localfile_request is
# the small seed corpus kept in the repository.
#   FUZZ_SECONDS  how long to run (default 300)
#   BUILD_DIR     where to build and keep the working corpus (default build-fuzz)
#   JOBS          parallel fuzzing jobs (default 1)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-300}
out=${BUILD_DIR:-build-fuzz}

as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }
if ! command -v clang++ >/dev/null; then
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends clang libclang-rt-dev
fi

mkdir -p "$out/corpus"
# shellcheck disable=SC2046
clang++ -std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -Isrc $(pkg-config --cflags Qt6Core) \
  fuzz/localfile_request.cpp src/dataservice/LocalFileRequest.cpp src/core/Text.cpp \
  $(pkg-config --libs Qt6Core) -o "$out/fuzz_localfile_request"

jobs=${JOBS:-1}
extra=()
[ "$jobs" -gt 1 ] && extra=(-jobs="$jobs" -workers="$jobs")
seeds=$PWD/fuzz/corpus/localfile_request
# From the build directory, where parallel jobs write their fuzz-N.log files.
cd "$out"
./fuzz_localfile_request -max_total_time="$seconds" -max_len=70000 -timeout=10 \
  -print_final_stats=1 "${extra[@]}" corpus "$seeds"
