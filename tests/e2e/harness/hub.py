"""The hub: https (and plain http) on a loopback address, serving the dashboard fixture.

It logs every request, answers the dashboard's polls from a queue the test
fills, and serves whatever pages a test puts at a path on a host. One hub
lives for the whole test session; `reset()` gives each test a clean one.
"""

import http.server
import json
import random
import socket
import ssl
import threading
import time
import urllib.parse
import uuid
from dataclasses import dataclass, field

from . import dashboard
from .names import DASHBOARD_PATH, HUB_HOST, UNTRUSTED_HOST
from .waiting import wait_until

POLL_ACTION = "tlvh_check_new_messages"
NO_NEW_MESSAGE = {"success": True, "data": {"new": False}}
NEW_MESSAGE = {"success": True, "data": {"new": True}}
SESSION_COOKIE = "tlvh_session"
JSON_TYPE = "application/json; charset=UTF-8"
HTML_TYPE = "text/html; charset=utf-8"


@dataclass
class Request:
    seq: int
    time: float
    scheme: str
    method: str
    host: str
    target: str
    path: str
    query: dict
    headers: dict  # lower-case name -> value (repeated headers joined with ", ")
    body: bytes

    @property
    def text(self):
        return self.body.decode("utf-8", "replace")

    @property
    def form(self):
        return {k: v[-1] for k, v in urllib.parse.parse_qs(self.text, keep_blank_values=True).items()}

    @property
    def cookies(self):
        jar = {}
        for part in self.headers.get("cookie", "").split(";"):
            name, sep, value = part.strip().partition("=")
            if sep:
                jar[name] = value
        return jar

    @property
    def is_poll(self):
        return (self.method == "POST" and self.path.endswith("admin-ajax.php")
                and self.form.get("action") == POLL_ACTION)

    def describe(self):
        cookie = self.headers.get("cookie")
        extra = f" cookie={cookie!r}" if cookie else ""
        body = f" body={self.text[:120]!r}" if self.body else ""
        return f"#{self.seq} {self.scheme} {self.method} {self.host}{self.target}{extra}{body}"


@dataclass
class Response:
    status: int = 200
    body: bytes | str | dict | list = b""
    content_type: str | None = None
    headers: list = field(default_factory=list)  # (name, value) pairs, Set-Cookie included
    delay: float = 0.0
    cut_after: int | None = None  # send only this many bytes of the body, then drop the connection

    def encoded(self):
        body, content_type = self.body, self.content_type
        if isinstance(body, (dict, list)):
            body, content_type = json.dumps(body), content_type or JSON_TYPE
        if isinstance(body, str):
            body = body.encode("utf-8")
        return body, content_type or HTML_TYPE


def poll_reply(body=NEW_MESSAGE, status=200, content_type=None, delay=0.0):
    """A reply to one poll: a record or list (sent as JSON, like wp_send_json), or raw text
    such as "0", "-1" or an HTML error page (sent as text/html, like wp_die)."""
    if content_type is None:
        content_type = JSON_TYPE if isinstance(body, (dict, list)) else "text/html; charset=UTF-8"
    return Response(status=status, body=body, content_type=content_type, delay=delay)


class Hub:
    def __init__(self, address, certs):
        self.address = address
        self._certs = certs
        self._lock = threading.Condition()
        self._servers = []
        self._tls_context = None
        self._untrusted_context = None
        self.reset()

    # ---- per-test state -------------------------------------------------
    def reset(self):
        with self._lock:
            self._log = []
            self._seq = 0
            self._routes = {}
            self._poll_queue = []
            self.tls_errors = []
            self.tls_error_times = []  # monotonic, one per entry of tls_errors
            self.default_poll_reply = poll_reply(NO_NEW_MESSAGE)
            self.poll_interval_ms = 250
            self.reload_delay_ms = 150
            self.set_session_cookie = True
            self.issued_cookies = []
            self.demo_new_every = None  # seconds between "new message" replies in demo mode
            self._last_demo_new = time.monotonic()
            # When set, the dashboard document itself is answered with this status (a hub not ready),
            # with these headers besides (a Retry-After, say).
            self.dashboard_status = None
            self.dashboard_headers = []
            # Server names answered with the certificate no trusted CA signed.
            self._untrusted_names = {UNTRUSTED_HOST}
        if self._servers and not self.is_listening():
            self.start_listening()

    def serve(self, path, body="", *, host=None, scheme=None, status=200, content_type=None,
              headers=(), set_cookies=(), delay=0.0):
        """Serve a fixed response at `path` (on `host`/`scheme` only, when given).

        `set_cookies` are Set-Cookie values, e.g. "name=value; Max-Age=600; Path=/; Secure".
        """
        headers = [*headers, *(("Set-Cookie", cookie) for cookie in set_cookies)]
        self.route(path, Response(status=status, body=body, content_type=content_type,
                                  headers=headers, delay=delay), host=host, scheme=scheme)

    def route(self, path, answer, *, host=None, scheme=None):
        """`answer` is a Response or a callable taking the Request and returning one."""
        with self._lock:
            self._routes[(scheme, host, path)] = answer

    def unroute(self, path, *, host=None, scheme=None):
        """What `serve` or `route` put at `path` goes; the hub answers it as before."""
        with self._lock:
            self._routes.pop((scheme, host, path), None)

    def push_poll_reply(self, *replies):
        """Queue replies (Response objects, or records) for the next polls, in order."""
        with self._lock:
            for reply in replies:
                self._poll_queue.append(reply if isinstance(reply, Response) else poll_reply(reply))

    def pending_poll_replies(self):
        with self._lock:
            return len(self._poll_queue)

    # ---- the request log ------------------------------------------------
    def mark(self):
        """A position in the log; pass it as `since` to look only at later requests."""
        with self._lock:
            return self._seq

    def requests(self, predicate=None, since=0, **match):
        with self._lock:
            entries = [r for r in self._log if r.seq > since]
        return [r for r in entries if _matches(r, predicate, match)]

    def wait_for_request(self, predicate=None, since=0, timeout=20.0, count=1, **match):
        """Wait until `count` requests after `since` match; return the last of them."""
        found = wait_until(lambda: (lambda hits: hits[count - 1] if len(hits) >= count else None)(
            self.requests(predicate, since, **match)), timeout=timeout,
            what=lambda: f"{count} request(s) matching {match or predicate}; log:\n{self.describe_log()}")
        return found

    def dashboard_loads(self, since=0):
        return self.requests(since=since, method="GET", path=DASHBOARD_PATH, host=HUB_HOST)

    def polls(self, since=0):
        return self.requests(lambda r: r.is_poll, since=since)

    def describe_log(self, last=25):
        with self._lock:
            entries = self._log[-last:]
            tls = list(self.tls_errors[-5:])
        lines = [r.describe() for r in entries] or ["(no requests)"]
        lines += [f"TLS error: {e}" for e in tls]
        return "\n".join(lines)

    def present_untrusted_certificate(self, host=HUB_HOST):
        """Answer `host` (until reset) with the certificate no trusted CA signed."""
        with self._lock:
            self._untrusted_names.add(host.lower())

    # ---- serving --------------------------------------------------------
    def start(self):
        self._tls_context = self._context(self._certs.server_cert, self._certs.server_key)
        self._tls_context.sni_callback = self._choose_certificate
        if getattr(self._certs, "untrusted_cert", None) and self._certs.untrusted_cert.exists():
            self._untrusted_context = self._context(self._certs.untrusted_cert, self._certs.untrusted_key)
        for port, tls in ((443, self._tls_context), (80, None)):
            self._listen(port, tls)
        return self

    def stop(self):
        for server in self._servers:
            server.shutdown()
            server.server_close()
            server.close_connections()
        self._servers = []

    def stop_listening(self):
        """Stop answering on 443, as a hub that is down: new connections are refused and the open
        ones are cut. `start_listening()` (or the next test's reset) brings it back."""
        for server in [s for s in self._servers if s.server_address[1] == 443]:
            server.shutdown()
            server.server_close()
            server.close_connections()
            self._servers.remove(server)

    def start_listening(self):
        if not self.is_listening():
            self._listen(443, self._tls_context)

    def is_listening(self):
        return any(s.server_address[1] == 443 for s in self._servers)

    def _listen(self, port, tls):
        server = _Server((self.address, port), self, tls)
        thread = threading.Thread(target=server.serve_forever, name=f"hub-{port}", daemon=True)
        thread.start()
        self._servers.append(server)

    @staticmethod
    def _context(cert, key):
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        context.set_alpn_protocols(["http/1.1"])
        return context

    def _choose_certificate(self, ssl_socket, server_name, context):
        with self._lock:
            untrusted = server_name is not None and server_name.lower() in self._untrusted_names
        if untrusted and self._untrusted_context is not None:
            ssl_socket.context = self._untrusted_context
        return None

    def _record(self, scheme, handler, body):
        split = urllib.parse.urlsplit(handler.path)
        host = handler.headers.get("Host") or ""
        host = host.split("]")[0] + "]" if host.startswith("[") else host.split(":")[0]
        headers = {}
        for name, value in handler.headers.items():
            key = name.lower()
            headers[key] = f"{headers[key]}, {value}" if key in headers else value
        with self._lock:
            self._seq += 1
            request = Request(seq=self._seq, time=time.monotonic(), scheme=scheme,
                              method=handler.command, host=host.lower(), target=handler.path,
                              path=split.path, query={k: v[-1] for k, v in urllib.parse.parse_qs(
                                  split.query, keep_blank_values=True).items()},
                              headers=headers, body=body)
            self._log.append(request)
            self._lock.notify_all()
        return request

    def _answer(self, request):
        with self._lock:
            answer = next((self._routes[key] for key in (
                (request.scheme, request.host, request.path), (None, request.host, request.path),
                (request.scheme, None, request.path), (None, None, request.path))
                if key in self._routes), None)
        if answer is not None:
            return answer(request) if callable(answer) else answer
        if request.path.endswith("admin-ajax.php") and request.method == "POST":
            return self._answer_ajax(request)
        if request.path == DASHBOARD_PATH and request.method in ("GET", "HEAD") and request.scheme == "https":
            return self._answer_dashboard(request)
        asset = dashboard.asset(request.path)
        if asset is not None:
            return Response(body=asset[0], content_type=asset[1])
        if request.path == "/alert-played" or request.path.startswith("/fixture-report/"):
            return Response(status=204)
        return Response(status=404, body="<!doctype html><title>404</title><h1>Not found</h1>")

    def _answer_ajax(self, request):
        if request.form.get("action") != POLL_ACTION:
            return Response(status=400, body="0", content_type="text/html; charset=UTF-8")
        with self._lock:
            if self._poll_queue:
                return self._poll_queue.pop(0)
            if self.demo_new_every and time.monotonic() - self._last_demo_new >= self.demo_new_every:
                self._last_demo_new = time.monotonic()
                return poll_reply(NEW_MESSAGE)
            return self.default_poll_reply

    def _answer_dashboard(self, request):
        with self._lock:
            if self.dashboard_status is not None:
                return Response(status=self.dashboard_status,
                                headers=[("Cache-Control", "no-store"), *self.dashboard_headers],
                                body="<!doctype html><title>Hub not ready</title><h1>Hub not ready</h1>")
            settings = {"pollMs": self.poll_interval_ms, "reloadDelayMs": self.reload_delay_ms,
                        "demo": bool(self.demo_new_every)}
            headers = [("Cache-Control", "no-store")]
            if self.set_session_cookie and SESSION_COOKIE not in request.cookies:
                value = uuid.uuid4().hex
                self.issued_cookies.append(value)
                headers.append(("Set-Cookie", f"{SESSION_COOKIE}={value}; Max-Age=31536000; Path=/; "
                                              "Secure; HttpOnly; SameSite=Lax"))
        return Response(body=dashboard.page(settings), headers=headers)


def _matches(request, predicate, match):
    for name, wanted in match.items():
        if getattr(request, name) != wanted:
            return False
    return predicate is None or predicate(request)


class _Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "TalvoroTestHub/1"
    timeout = 60

    def log_message(self, *args):
        pass

    def _read_body(self):
        if "chunked" in (self.headers.get("Transfer-Encoding") or "").lower():
            chunks = []
            while True:
                size = int(self.rfile.readline().split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    self.rfile.readline()
                    return b"".join(chunks)
                chunks.append(self.rfile.read(size))
                self.rfile.readline()
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def _handle(self):
        hub = self.server.hub
        request = hub._record(self.server.scheme, self, self._read_body())
        response = hub._answer(request)
        if response.delay:
            time.sleep(response.delay)
        body, content_type = response.encoded()
        self.send_response(response.status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in response.headers:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            if response.cut_after is not None:
                self.wfile.write(body[:response.cut_after])
                self.wfile.flush()
                self.close_connection = True
                self.connection.shutdown(socket.SHUT_RDWR)
                return
            self.wfile.write(body)

    do_GET = do_POST = do_HEAD = do_PUT = do_DELETE = do_OPTIONS = do_PATCH = _handle


class _Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 64

    def __init__(self, address, hub, tls_context):
        self.hub = hub
        self.tls_context = tls_context
        self.scheme = "https" if tls_context else "http"
        self._connections = set()
        self._connections_lock = threading.Lock()
        super().__init__(address, _Handler)

    def _track(self, connection, *, add):
        with self._connections_lock:
            (self._connections.add if add else self._connections.discard)(connection)

    def close_connections(self):
        """Cut every open connection (a hub going down takes its keep-alive connections along)."""
        with self._connections_lock:
            connections = list(self._connections)
        for connection in connections:
            try:
                connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def finish_request(self, request, client_address):
        # A reply leaves as headers and body in two writes; with Nagle's algorithm the body waited for
        # the client's delayed acknowledgement (40 ms with Chromium). Web servers send at once.
        request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self._track(request, add=True)
        try:
            # The handshake runs here, in the connection's own thread, so a slow
            # or failing client never holds up the accepting thread.
            if self.tls_context is not None:
                raw = request
                request.settimeout(30)
                try:
                    request = self.tls_context.wrap_socket(request, server_side=True)
                except (ssl.SSLError, OSError) as error:
                    with self.hub._lock:
                        self.hub.tls_errors.append(f"{client_address}: {error}")
                        self.hub.tls_error_times.append(time.monotonic())
                    request.close()
                    return
                finally:
                    self._track(raw, add=False)
                self._track(request, add=True)
            super().finish_request(request, client_address)
        finally:
            self._track(request, add=False)

    def handle_error(self, request, client_address):
        pass


def bind_hub(certs, preferred=None):
    """Start a hub on `preferred`, or on the first loopback address with ports 443 and 80 free.

    A loopback address of its own per session lets two suites (say a
    developer's and CI's) run side by side without fighting over port 443.
    """
    candidates = [preferred] if preferred else ["127.0.0.1"] + [
        f"127.{random.randint(100, 250)}.{random.randint(0, 255)}.{random.randint(1, 254)}"
        for _ in range(20)]
    last_error = None
    for address in candidates:
        hub = Hub(address, certs)
        try:
            return hub.start()
        except OSError as error:
            hub.stop()
            last_error = error
    raise RuntimeError(f"no loopback address with ports 443 and 80 free: {last_error}")

