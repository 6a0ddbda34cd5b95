#!/usr/bin/env python3
"""Passes every request to devcloud, except tile batches and source infos while
told otherwise: the file named by --mode holds "pass", "slow" (a tile batch is
held for 120 s before it is passed on), "fail" (a tile batch gets a 500 at
once), "info-slow" (a source info is held for 120 s) or "info-empty" (a source
info is asked for s3://demo/empty.mcool, a source without resolutions).
Prints "proxy: listening on http://127.0.0.1:<port>" once it serves."""
import argparse
import http.client
import http.server
import sys
import time
import urllib.parse

parser = argparse.ArgumentParser()
parser.add_argument("--upstream", required=True)
parser.add_argument("--mode", required=True)
args = parser.parse_args()
upstream = urllib.parse.urlsplit(args.upstream)
hop_headers = {"connection", "keep-alive", "transfer-encoding", "host", "content-length"}


def mode():
    try:
        with open(args.mode) as f:
            return f.read().strip()
    except OSError:
        return "pass"


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *a):
        pass

    def forward(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else None
        path = self.path.split("?")[0]
        if path == "/info" and mode().startswith("info-"):
            m = mode()
            print(f"proxy: source info ({m})", flush=True)
            if m == "info-slow":
                time.sleep(120)
            else:
                parts = urllib.parse.urlsplit(self.path)
                query = [(k, "s3://demo/empty.mcool" if k == "src" else v)
                         for k, v in urllib.parse.parse_qsl(parts.query, keep_blank_values=True)]
                self.path = urllib.parse.urlunsplit(parts._replace(query=urllib.parse.urlencode(query)))
        if path == "/tiles":
            m = mode()
            print(f"proxy: tile batch ({m})", flush=True)
            if m == "slow":
                time.sleep(120)
            elif m == "fail":
                self.reply(500, [("Content-Type", "text/plain")], b"failed on purpose")
                return
        conn = http.client.HTTPConnection(upstream.hostname, upstream.port, timeout=300)
        headers = {k: v for k, v in self.headers.items() if k.lower() not in hop_headers}
        conn.request(self.command, self.path, body=body, headers=headers)
        r = conn.getresponse()
        data = r.read()
        self.reply(r.status, [(k, v) for k, v in r.getheaders() if k.lower() not in hop_headers], data)
        conn.close()

    def reply(self, status, headers, data):
        self.send_response(status)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    do_GET = do_POST = do_PUT = do_PATCH = do_DELETE = forward


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print(f"proxy: listening on http://127.0.0.1:{server.server_address[1]}", flush=True)
server.serve_forever()
