"""HTTPS (and plain HTTP) stand-ins for the service, on loopback.

Every request is logged with its request line and headers. Tests set the
pages to serve; pages report results back with a POST to /report.
"""
import http.server
import json
import socket
import ssl
import threading
import time
from dataclasses import dataclass, field


@dataclass
class Page:
    body: bytes
    content_type: str = "text/html; charset=utf-8"
    status: int = 200
    delay: float = 0.0          # seconds to hold the response back
    headers: dict = field(default_factory=dict)
    cut_at: int = None          # send only this many bytes of the body, then drop the connection
    hold: float = 0.0           # with cut_at: seconds to keep the connection open first
    ranges: bool = False        # answer "Range: bytes=" requests with 206, as media servers do
    repeat: int = 1             # the body is sent this many times over
    announce: bool = True       # send Content-Length; without it the end is the connection's
    reason: str = None          # a reason phrase of the server's own
    pace: float = 0.0           # seconds between two of the repeated bodies
    unanswered: bool = False    # drop the connection without an answer: the load fails, seen


@dataclass
class Connection:
    port: int
    opened: float = field(default_factory=time.monotonic)
    closed: float = None        # when its handler was done with it: refused, or served


@dataclass
class Request:
    scheme: str
    port: int
    method: str
    path: str
    headers: list               # [(name, value)] as received
    body: bytes
    time: float = field(default_factory=time.monotonic)  # when it arrived
    # When its connection was accepted and (HTTPS) its handshake ended, and
    # when its request line was read: the start-up benchmark's stages.
    accepted: float = None
    handshaken: float = None
    line_time: float = None
    first_on_connection: bool = True

    def header(self, name):
        for key, value in self.headers:
            if key.lower() == name.lower():
                return value
        return None

    @property
    def host(self):
        return (self.header("Host") or "").split(":")[0]


class _Server(http.server.ThreadingHTTPServer):
    """Notes when it accepted each connection, by the socket's descriptor."""

    def __init__(self, *args, **kwargs):
        self.accept_times = {}
        super().__init__(*args, **kwargs)

    def get_request(self):
        connection, address = super().get_request()
        self.accept_times[connection.fileno()] = time.monotonic()
        return connection, address


class StandIn:
    def __init__(self):
        self.lock = threading.Condition()
        self.pages = {}          # (host or None, path) -> Page
        self.requests = []
        self.reports = []
        self.connections = []    # every connection accepted, in order
        self.servers = []
        self.handlers = {}       # port -> (scheme, handler class), to bring a port back up
        self.untrusted = None    # an SSLContext with a certificate nobody trusts, when set

    # ---- configuration
    def reset(self):
        with self.lock:
            self.pages.clear()
            self.requests.clear()
            self.reports.clear()
            self.connections.clear()

    def serve(self, path, body, host=None, **kwargs):
        if isinstance(body, str):
            body = body.encode()
        with self.lock:
            self.pages[(host, path)] = Page(body, **kwargs)

    # ---- observation
    def _wait_for(self, items, predicate, timeout, what):
        deadline = time.time() + timeout
        with self.lock:
            while True:
                for item in items():
                    if predicate(item):
                        return item
                remaining = deadline - time.time()
                if remaining <= 0:
                    raise AssertionError("no matching %s; seen: %r" % (what, list(items())))
                self.lock.wait(remaining)

    def wait_for_request(self, predicate, timeout=15):
        return self._wait_for(lambda: self.requests, predicate, timeout, "request")

    def wait_for_connection(self, predicate, timeout=15):
        return self._wait_for(lambda: self.connections, predicate, timeout, "connection")

    def wait_for_report(self, predicate=lambda r: True, timeout=15):
        return self._wait_for(lambda: self.reports, predicate, timeout, "report")

    def reports_matching(self, predicate):
        with self.lock:
            return [r for r in self.reports if predicate(r)]

    # ---- serving
    def _handle(self, handler, scheme, port):
        length = int(handler.headers.get("Content-Length") or 0)
        body = handler.rfile.read(length) if length else b""
        request = Request(scheme, port, handler.command, handler.path,
                          list(handler.headers.items()), body,
                          accepted=handler.accepted, handshaken=handler.handshaken,
                          line_time=handler.line_time,
                          first_on_connection=handler.served == 0)
        handler.served += 1
        host = request.host
        path_only = handler.path.split("?")[0]
        with self.lock:
            self.requests.append(request)
            if path_only == "/report" and handler.command == "POST":
                try:
                    report = json.loads(body or b"null")
                except ValueError:
                    report = {"unparsable": body.decode(errors="replace")}
                # A beacon cut short as its page goes arrives empty: no report.
                if isinstance(report, dict):
                    report.setdefault("_origin", "%s://%s:%d" % (scheme, host, port))
                    self.reports.append(report)
            page = self.pages.get((host, path_only)) or self.pages.get((None, path_only))
            self.lock.notify_all()
        if path_only == "/report":
            page = Page(b"{}", content_type="application/json",
                        headers={"Access-Control-Allow-Origin": "*"})
        if page is None:
            page = Page(b"not found", content_type="text/plain", status=404)
        if page.delay:
            time.sleep(page.delay)
        if page.unanswered:
            handler.close_connection = True
            handler.connection.shutdown(2)
            return
        page = self._ranged(page, handler.headers.get("Range"))
        try:
            handler.send_response(page.status, page.reason)
            handler.send_header("Content-Type", page.content_type)
            if page.announce:
                handler.send_header("Content-Length", str(len(page.body) * page.repeat))
            else:
                handler.send_header("Connection", "close")
                handler.close_connection = True
            # Nothing is cached unless the page says how.
            if not any(key.lower() == "cache-control" for key in page.headers):
                handler.send_header("Cache-Control", "no-store")
            for key, value in page.headers.items():
                handler.send_header(key, value)
            handler.end_headers()
            if page.cut_at is not None:
                handler.wfile.write(page.body[:page.cut_at])
                handler.wfile.flush()
                time.sleep(page.hold)
                handler.close_connection = True
                handler.connection.shutdown(2)
                return
            for _ in range(page.repeat):
                handler.wfile.write(page.body)
                if page.pace:
                    time.sleep(page.pace)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass

    @staticmethod
    def _ranged(page, range_header):
        """The part of a page that a single "bytes=first-last" range asks for."""
        if not page.ranges:
            return page
        headers = dict(page.headers, **{"Accept-Ranges": "bytes"})
        size = len(page.body)
        first, _, last = (range_header or "").partition("bytes=")[2].partition("-")
        if not range_header or not first.isdigit():
            return Page(page.body, page.content_type, page.status, headers=headers)
        first, last = int(first), min(int(last) if last.isdigit() else size - 1, size - 1)
        if first >= size or last < first:
            return Page(b"", page.content_type, 416,
                        headers=dict(headers, **{"Content-Range": "bytes */%d" % size}))
        headers["Content-Range"] = "bytes %d-%d/%d" % (first, last, size)
        return Page(page.body[first:last + 1], page.content_type, 206, headers=headers)

    def start(self, cert, key, https_ports=(443, 8443), http_ports=(80,)):
        standin = self

        def make_handler(scheme, port):
            class Handler(http.server.BaseHTTPRequestHandler):
                protocol_version = "HTTP/1.1"

                # A connection closed without a request was refused (over
                # HTTPS, its handshake failed in setup()).
                def handle(self):
                    connection = Connection(port)
                    with standin.lock:
                        standin.connections.append(connection)
                    try:
                        super().handle()
                    finally:
                        with standin.lock:
                            connection.closed = time.monotonic()
                            standin.lock.notify_all()

                def setup(self):
                    self.accepted = self.server.accept_times.pop(self.request.fileno(), None)
                    self.handshaken = self.line_time = None
                    self.served = 0
                    if scheme == "https":
                        # Here rather than on the first read, so that its end can be
                        # told; a failed one fails that read as before.
                        try:
                            self.request.do_handshake()
                            self.handshaken = time.monotonic()
                        except (ssl.SSLError, OSError):
                            pass
                    super().setup()

                def parse_request(self):
                    self.line_time = time.monotonic()
                    return super().parse_request()

                def do_GET(self):
                    standin._handle(self, scheme, port)

                do_POST = do_GET
                do_HEAD = do_GET

                def log_message(self, *args):
                    pass
            return Handler

        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.load_cert_chain(cert, key)
        self.context.sni_callback = self._choose_certificate
        for port, scheme in [(p, "https") for p in https_ports] + [(p, "http") for p in http_ports]:
            self.handlers[port] = (scheme, make_handler(scheme, port))
            self.bring_up(port)

    def _choose_certificate(self, ssl_socket, server_name, context):
        if self.untrusted is not None:
            ssl_socket.context = self.untrusted

    def bring_up(self, port):
        scheme, handler = self.handlers[port]
        server = _Server(("127.0.0.1", port), handler)
        server.daemon_threads = True
        if scheme == "https":
            server.socket = self.context.wrap_socket(server.socket, server_side=True,
                                                     do_handshake_on_connect=False)
        server.standin_port = port
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.servers.append(server)

    def take_down(self, port):
        """Closes the port: connections to it are refused until bring_up."""
        for server in [s for s in self.servers if getattr(s, "standin_port", None) == port]:
            server.shutdown()
            server.server_close()
            self.servers.remove(server)

    def hang_handshakes(self, port):
        """Serves the port with a listener that accepts connections and never
        says a word, so that no TLS handshake completes; bring_up after
        take_down to serve it again. Returns the list of accepted connections."""
        self.take_down(port)
        accepted = []
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind(("127.0.0.1", port))
        listener.listen(16)

        class Silent:
            standin_port = port

            def shutdown(self):
                listener.shutdown(socket.SHUT_RDWR)  # wakes the accept below
                listener.close()
                for connection in accepted:
                    connection.close()

            def server_close(self):
                pass

        def accept():
            while True:
                try:
                    connection, _ = listener.accept()
                except OSError:
                    return
                with self.lock:
                    accepted.append(connection)
                    self.lock.notify_all()
        threading.Thread(target=accept, daemon=True).start()
        self.servers.append(Silent())
        return accepted

    def use_untrusted_certificate(self, cert, key):
        """Serves every HTTPS port with this certificate instead; None, None to stop."""
        if cert is None:
            self.untrusted = None
            return
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        self.untrusted = context

    def stop(self):
        for server in self.servers:
            server.shutdown()
