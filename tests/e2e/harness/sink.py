"""A port that takes the hub's place and never answers, the two ways a hub that is not there can fail
without refusing: connections are accepted and then left without a word (a TLS handshake that stalls),
or connection attempts are dropped (nothing answers the client's SYN).

    with Sink(hub.address, 443, Sink.STALL): ...

The hub stops listening on the port first (`hub.stop_listening()`), and listens again afterwards.
"""

import socket
import threading


class Sink:
    STALL = "stall"
    DROP = "drop"

    def __init__(self, address, port, mode):
        self.address, self.port, self.mode = address, port, mode
        self.accepted = 0
        self._held = []
        self._stop = threading.Event()
        self._listener = None
        self._thread = None

    def __enter__(self):
        return self.start()

    def __exit__(self, *_):
        self.stop()

    def start(self):
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind((self.address, self.port))
        self._listener = listener
        if self.mode == self.DROP:
            # No room in the queue of connections not yet accepted: the kernel drops every further SYN.
            listener.listen(0)
            for _ in range(2):
                filler = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
                filler.setblocking(False)
                filler.connect_ex((self.address, self.port))
                self._held.append(filler)
        else:
            listener.listen(64)
            listener.settimeout(0.2)
            self._thread = threading.Thread(target=self._accept, name="sink", daemon=True)
            self._thread.start()
        return self

    def _accept(self):
        while not self._stop.is_set():
            try:
                connection, _ = self._listener.accept()
            except (socket.timeout, OSError):
                continue
            # Held open and never read from: the client's handshake waits for an answer that never comes.
            self._held.append(connection)
            self.accepted += 1

    def stop(self):
        self._stop.set()
        if self._thread:
            self._thread.join(timeout=2)
        for held in self._held:
            held.close()
        self._held = []
        if self._listener:
            self._listener.close()
            self._listener = None
