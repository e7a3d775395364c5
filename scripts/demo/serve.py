#!/usr/bin/python3
"""The demo's stand-in for the service: serves service.html over HTTPS on
127.0.0.1:443 with the demo's certificate, and prints "ready" once it listens.

    serve.py CERTIFICATE KEY
"""
import http.server
import os
import ssl
import sys

PAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "service.html")


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path.split("?")[0] != "/":
            self.send_error(404)
            return
        with open(PAGE, "rb") as f:
            body = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def main():
    certificate, key = sys.argv[1:3]
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 443), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(certificate, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print("ready", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
