#!/usr/bin/env bash
# The loopback file server side by side with nginx: 4 MiB range requests over a
# 1 GiB file, and the server's memory during a GET of the whole file.
# Installs Debian's nginx-light when nginx is missing (not part of CI), builds
# bench_localfileserver in Release, starts nginx on a free loopback port with a
# configuration of its own, runs the benchmark and stops nginx again.
#   BUILD_DIR  the build directory (default build-bench)
#   SIZE_MIB   the file size (default 1024)
#   JOBS       parallel build jobs (default: all cores)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build-bench}
size_mib=${SIZE_MIB:-1024}

as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }

if ! command -v nginx >/dev/null && [ ! -x /usr/sbin/nginx ]; then
  # Keep the package from starting a system-wide nginx of its own.
  guard=
  if [ ! -e /usr/sbin/policy-rc.d ]; then
    printf '#!/bin/sh\nexit 101\n' | as_root tee /usr/sbin/policy-rc.d >/dev/null
    as_root chmod 755 /usr/sbin/policy-rc.d
    guard=1
  fi
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends nginx-light
  [ -n "$guard" ] && as_root rm -f /usr/sbin/policy-rc.d
fi
nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRINE_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target bench_localfileserver --parallel "${JOBS:-$(nproc)}"

work=$(mktemp -d)
nginx_pid=
cleanup() {
  if [ -n "$nginx_pid" ]; then kill "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/www" "$work/tmp"
echo "Writing a ${size_mib} MiB file of random bytes..."
head -c "$((size_mib * 1024 * 1024))" /dev/urandom > "$work/www/data.bin"
# nginx's workers may run as another user.
chmod a+rx "$work" "$work/www"
chmod a+r "$work/www/data.bin"

# A free port: nginx fails at once when the port is taken, so try a few.
for attempt in 1 2 3 4 5 6 7 8 9 10; do
  port=$((20000 + RANDOM % 30000))
  cat > "$work/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $work/nginx.pid;
error_log $work/error.log;
events { worker_connections 256; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  client_body_temp_path $work/tmp/body;
  proxy_temp_path $work/tmp/proxy;
  fastcgi_temp_path $work/tmp/fastcgi;
  uwsgi_temp_path $work/tmp/uwsgi;
  scgi_temp_path $work/tmp/scgi;
  types { application/octet-stream bin; }
  server {
    listen 127.0.0.1:$port;
    root $work/www;
  }
}
CONF
  "$nginx_bin" -p "$work" -c "$work/nginx.conf" &
  nginx_pid=$!
  for _ in $(seq 50); do
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then break 2; fi
    if ! kill -0 "$nginx_pid" 2>/dev/null; then nginx_pid=; break; fi
    sleep 0.1
  done
  [ -n "$nginx_pid" ] && { kill "$nginx_pid"; wait "$nginx_pid" 2>/dev/null || true; nginx_pid=; }
done
[ -n "$nginx_pid" ] || { echo "nginx did not start" >&2; cat "$work/error.log" >&2 || true; exit 1; }

# Both servers read the file from the page cache.
cat "$work/www/data.bin" > /dev/null
KESTRINE_BENCH_FILE="$work/www/data.bin" \
KESTRINE_BENCH_NGINX="http://127.0.0.1:$port/data.bin" \
  "$build/bench/bench_localfileserver" "$@"
