#!/usr/bin/env python3
"""HTTPS fixture server for the ingest lookup tests.

Serves on 127.0.0.1 (port chosen by the system, written to PORT_FILE) with the given
certificate.  It ends itself when the test that started it is gone, or after ten
minutes at the latest.  Every request's path and query is appended to JOURNAL; the reply for it is
read from ROUTES (a JSON object mapping "path?query" to {"status": n, "body": text}),
re-read on every request so the test can change it.  Unknown paths get 404.

usage: https-fixture.py CERT KEY ROUTES JOURNAL PORT_FILE
"""
import http.server
import json
import os
import ssl
import sys
import threading
import time

cert, key, routes_file, journal_file, port_file = sys.argv[1:6]


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        with open(journal_file, "a") as journal:
            journal.write(self.path + "\n")
        try:
            with open(routes_file) as f:
                routes = json.load(f)
        except (OSError, ValueError):
            routes = {}
        route = routes.get(self.path, {"status": 404, "body": ""})
        body = route.get("body", "").encode()
        self.send_response(route.get("status", 200))
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def watch_parent(parent):
    deadline = time.monotonic() + 600
    while os.getppid() == parent and time.monotonic() < deadline:
        time.sleep(0.2)
    os._exit(0)


threading.Thread(target=watch_parent, args=(os.getppid(),), daemon=True).start()

server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
with open(port_file + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))

os.rename(port_file + ".tmp", port_file)
server.serve_forever()
