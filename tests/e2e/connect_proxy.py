"""A small HTTP proxy for HTTPS, on loopback: it answers CONNECT as a test
tells it to, and logs every request it gets.

Modes: "allow" opens the tunnel to the named host and port; "refuse" answers
403 Forbidden with a page of its own, as an office's proxy does for a site it
blocks; "fail" answers 502 Bad Gateway; "portal" answers 302 to a sign-in
page, as a hotel's captive portal does.
"""
import socket
import socketserver
import threading
import time


class ConnectProxy:
    PAGE = b"<html><body><h1>Access denied</h1><p>This site is blocked.</p></body></html>"
    ANSWERS = {
        "refuse": b"HTTP/1.1 403 Forbidden\r\nContent-Type: text/html\r\n",
        "fail": b"HTTP/1.1 502 Bad Gateway\r\nContent-Type: text/html\r\n",
        "portal": (b"HTTP/1.1 302 Found\r\nLocation: http://portal.invalid/login\r\n"
                   b"Content-Type: text/html\r\n"),
    }

    def __init__(self, mode="refuse"):
        self.mode = mode
        self.lock = threading.Condition()
        self.requests = []  # (arrival, request line), as received
        self.tunnels = []   # the client ends of open tunnels
        proxy = self

        class Handler(socketserver.BaseRequestHandler):
            def handle(self):
                proxy._handle(self.request)

        self.server = socketserver.ThreadingTCPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        self.port = self.server.server_address[1]
        self.address = "http://127.0.0.1:%d" % self.port
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def set_mode(self, mode):
        with self.lock:
            self.mode = mode

    def drop_tunnels(self):
        """Ends every open tunnel, as a proxy does when its rules change."""
        with self.lock:
            tunnels, self.tunnels = self.tunnels, []
        for end in tunnels:
            try:
                end.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def connects(self):
        """When each CONNECT came, on the monotonic clock."""
        with self.lock:
            return [when for when, line in self.requests if line.startswith("CONNECT ")]

    def _handle(self, client):
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = client.recv(4096)
            if not chunk:
                return
            head += chunk
        line = head.split(b"\r\n", 1)[0].decode(errors="replace")
        with self.lock:
            self.requests.append((time.monotonic(), line))
            mode = self.mode
            self.lock.notify_all()
        method, target = (line.split(" ") + ["", ""])[:2]
        if method != "CONNECT":
            client.sendall(b"HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n")
            return
        if mode != "allow":
            client.sendall(self.ANSWERS[mode] + b"Content-Length: %d\r\nConnection: close\r\n\r\n"
                           % len(self.PAGE) + self.PAGE)
            return
        host, _, port = target.rpartition(":")
        try:
            upstream = socket.create_connection((host, int(port)), timeout=10)
        except OSError:
            client.sendall(self.ANSWERS["fail"] + b"Content-Length: 0\r\n\r\n")
            return
        upstream.settimeout(None)
        client.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
        with self.lock:
            self.tunnels.append(client)
        threading.Thread(target=self._pipe, args=(upstream, client), daemon=True).start()
        self._pipe(client, upstream)

    @staticmethod
    def _pipe(source, sink):
        try:
            while True:
                data = source.recv(65536)
                if not data:
                    break
                sink.sendall(data)
        except OSError:
            pass
        finally:
            for end in (source, sink):
                try:
                    end.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass

    def stop(self):
        if self.server is None:
            return
        self.server.shutdown()
        self.server.server_close()
        self.server = None
