"""WebKit's remote inspector, reached over its HTTP server, to run a script in a document of the program.

The start page has no script of its own; to make calls from a document under the internal page
address, a test asks the engine to evaluate one there, in the page's own world, where the injected
page API lives. The calls then travel the ordinary transport and are judged by the address the
engine reports for that frame.

The inspector's HTTP server starts when the program runs with WEBKIT_INSPECTOR_HTTP_SERVER set.
WebKitGTK 2.50 lists the program's web view there whether developer extras are on or not (seen
with release builds too); a program that clears the variable, or an engine that lists nothing,
makes the cases that need it skip. Its sockets speak the WebKit inspector protocol over
WebSocket: the page target multiplexes its sub-targets through Target.sendMessageToTarget and
Target.dispatchMessageFromTarget.
"""

import base64
import json
import os
import re
import socket
import struct
import time
import urllib.request

from harness.waiting import wait_until

ENV_NAME = "WEBKIT_INSPECTOR_HTTP_SERVER"


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class InspectorUnavailable(Exception):
    """The program offers no inspectable web view."""


def list_targets(port):
    """[(socket path, title, url)] of the inspectable web views; None while the server does not answer."""
    try:
        with urllib.request.urlopen(f"http://127.0.0.1:{port}/", timeout=2) as reply:
            listing = reply.read().decode("utf-8", "replace")
    except OSError:
        return None
    rows = re.findall(r'class="targetname">(.*?)</div><div class="targeturl">(.*?)</div>.*?'
                      r"(/socket/\d+/\d+/\w+)", listing, re.S)
    return [(path, title, url) for title, url, path in rows]


def wait_for_targets(port, timeout):
    """The inspectable web views, once there is one; InspectorUnavailable when none comes."""
    seen = []
    try:
        return wait_until(lambda: seen.append(list_targets(port)) or seen[-1], timeout=timeout)
    except AssertionError:
        if any(listing is not None for listing in seen):
            raise InspectorUnavailable("the program lists no inspectable web view on WebKit's "
                                       "remote inspector server") from None
        raise InspectorUnavailable(f"WebKit's remote inspector server never answered on port {port} "
                                   f"(is {ENV_NAME} cleared before the engine starts?)") from None


class _WebSocket:
    """Just enough of RFC 6455 for a client on loopback: text frames out, text frames in."""

    def __init__(self, port, path, timeout=10.0):
        self._socket = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        key = base64.b64encode(os.urandom(16)).decode()
        self._socket.sendall((f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nUpgrade: websocket\r\n"
                              f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\n"
                              "Sec-WebSocket-Version: 13\r\n\r\n").encode())
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = self._socket.recv(4096)
            if not chunk:
                raise ConnectionError("the inspector closed the connection during the handshake")
            head += chunk
        head, _, self._buffer = head.partition(b"\r\n\r\n")
        if b" 101 " not in head.split(b"\r\n")[0]:
            raise ConnectionError(f"no WebSocket upgrade: {head[:200]!r}")

    def send(self, text):
        payload = text.encode("utf-8")
        mask = os.urandom(4)
        size = len(payload)
        if size < 126:
            header = struct.pack("!BB", 0x81, 0x80 | size)
        elif size < 1 << 16:
            header = struct.pack("!BBH", 0x81, 0x80 | 126, size)
        else:
            header = struct.pack("!BBQ", 0x81, 0x80 | 127, size)
        masked = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
        self._socket.sendall(header + mask + masked)

    def _read(self, count):
        while len(self._buffer) < count:
            chunk = self._socket.recv(65536)
            if not chunk:
                raise ConnectionError("the inspector closed the connection")
            self._buffer += chunk
        data, self._buffer = self._buffer[:count], self._buffer[count:]
        return data

    def receive(self):
        """The next text message (continuation frames joined); None when the peer closes."""
        parts = []
        while True:
            first, second = self._read(2)
            opcode, size = first & 0x0F, second & 0x7F
            if size == 126:
                size = struct.unpack("!H", self._read(2))[0]
            elif size == 127:
                size = struct.unpack("!Q", self._read(8))[0]
            mask = self._read(4) if second & 0x80 else None
            payload = self._read(size)
            if mask:
                payload = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
            if opcode == 0x8:
                return None
            if opcode == 0x9:  # ping
                self._socket.sendall(struct.pack("!BB", 0x8A, 0x80 | len(payload)) + b"\0\0\0\0" + payload)
                continue
            if opcode in (0x1, 0x0):
                parts.append(payload)
                if first & 0x80:
                    return b"".join(parts).decode("utf-8", "replace")

    def close(self):
        self._socket.close()


class PageInspector:
    """One inspector session on the program's web view; `evaluate` runs script in a frame's page world."""

    def __init__(self, port, timeout=15.0):
        targets = wait_for_targets(port, timeout)
        self._socket = _WebSocket(port, targets[0][0])
        self._next = 0
        self._events = []
        self._target = None
        self._runtime_enabled = False
        wait_until(lambda: self._pump_until(lambda: self._target is not None, 0.5) or self._target,
                   timeout=timeout, what="the inspector's page target")

    def close(self):
        self._socket.close()

    # ---- the protocol ---------------------------------------------------
    def _handle(self, text):
        message = json.loads(text)
        method = message.get("method")
        if method == "Target.targetCreated":
            info = message["params"]["targetInfo"]
            if info.get("type") == "page":
                self._target = info["targetId"]
        elif method == "Target.dispatchMessageFromTarget":
            self._events.append(json.loads(message["params"]["message"]))

    def _pump_until(self, condition, timeout):
        deadline = time.monotonic() + timeout
        self._socket._socket.settimeout(timeout)
        while not condition():
            if time.monotonic() >= deadline:
                return False
            try:
                text = self._socket.receive()
            except socket.timeout:
                return condition()
            if text is None:
                raise ConnectionError("the inspector closed the session")
            self._handle(text)
        return True

    def command(self, method, params=None, timeout=15.0):
        """Send one command to the page target; its result (an assertion failure on a protocol error)."""
        self._next += 1
        number = self._next
        inner = json.dumps({"id": number, "method": method, "params": params or {}})
        self._socket.send(json.dumps({"id": number, "method": "Target.sendMessageToTarget",
                                      "params": {"targetId": self._target, "message": inner}}))
        answer = lambda: next((e for e in self._events if e.get("id") == number), None)
        if not self._pump_until(lambda: answer() is not None, timeout):
            raise AssertionError(f"no answer from the inspector to {method}")
        reply = answer()
        if "error" in reply:
            raise AssertionError(f"{method} failed: {reply['error']}")
        return reply["result"]

    def events(self, method):
        return [e["params"] for e in self._events if e.get("method") == method]

    # ---- frames and scripts -------------------------------------------------
    def frames(self):
        """{frame id: url} of every frame of the shown page, the top one included."""
        tree = self.command("Page.getResourceTree")["frameTree"]
        found = {}

        def walk(node):
            found[node["frame"]["id"]] = node["frame"]["url"]
            for child in node.get("childFrames", []):
                walk(child)
        walk(tree)
        return found

    def top_url(self):
        return self.command("Page.getResourceTree")["frameTree"]["frame"]["url"]

    def evaluate(self, expression, frame_url=None):
        """Evaluate in the page world of the top frame, or of the frame showing `frame_url`; the value."""
        params = {"expression": expression, "returnByValue": True}
        if frame_url is not None:
            params["contextId"] = self._context_of(frame_url)
        result = self.command("Runtime.evaluate", params)
        if result.get("wasThrown"):
            raise AssertionError(f"the script threw: {result['result']}")
        return result["result"].get("value")

    def _context_of(self, frame_url):
        if not self._runtime_enabled:
            # Contexts are announced with their frames only once the page domain is on.
            self.command("Page.enable")
            self.command("Runtime.enable")
            self._runtime_enabled = True
        frame_ids = [fid for fid, url in self.frames().items() if url == frame_url]
        if not frame_ids:
            raise AssertionError(f"no frame shows {frame_url}: {self.frames()}")
        def find():
            for context in reversed(self.events("Runtime.executionContextCreated")):
                description = context["context"]
                if description.get("frameId") in frame_ids and description.get("type", "normal") == "normal":
                    return description["id"]
            return None

        # The contexts that exist already are announced right after Runtime.enable answers.
        if self._pump_until(lambda: find() is not None, 5.0):
            return find()
        raise AssertionError(f"no page-world context for {frame_url}: "
                             f"{self.events('Runtime.executionContextCreated')}")
