#!/usr/bin/env python3
"""A hostile room IM server over TLS on 127.0.0.1, for the IM client's memory bounds.

hostile-im-server.py DIR MODE SECONDS

Makes a test authority and a certificate for IP 127.0.0.1 in DIR (DIR/ca.pem is what the
client trusts), listens on a port the system picks and prints "port P".  For SECONDS from
the first connection, every connection meets the attack MODE:
  frame      one text frame that announces 100 MB, its payload streamed after the header
  fragments  one text message of 100 MB in frames of 256 KiB
  ping       empty pings until the SECONDS are over, while nothing the client sends is read
  text       small group chat texts until the SECONDS are over
and "flood N" is printed (frames sent).  Then the server behaves: it reads what the client
sends and, on a flood's connection that is still open, or else after the first text of the
next connection (at once after a flood of pings or texts), sends one group chat text "after
the flood" and prints "recovered".  A close frame of the client prints "close CODE".  It
ends by itself after SECONDS plus 40 s."""
import base64
import hashlib
import os
import select
import socket
import ssl
import struct
import subprocess
import sys
import time

FRAME_BYTES = 100 * 1000 * 1000
CHUNK = 256 * 1024
AFTER = ('{"type":"group","groups":[{"msgid":"after","taviid":"7","nick":"n","roomid":"900",'
         '"units":[{"type":"Message","Msg.Message.data":{"text":"after the flood"}}]}]}')


def say(line):
    print(line, flush=True)


def make_identity(folder):
    def openssl(*args):
        subprocess.run(["openssl", *args], check=True, capture_output=True, timeout=30)

    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    openssl("req", "-x509", *ec, "-keyout", f"{folder}/ca.key", "-out", f"{folder}/ca.pem",
            "-subj", "/CN=hostile IM test authority", "-days", "1")
    openssl("req", "-x509", *ec, "-keyout", f"{folder}/server.key",
            "-out", f"{folder}/server.pem", "-subj", "/CN=127.0.0.1", "-days", "1",
            "-CA", f"{folder}/ca.pem", "-CAkey", f"{folder}/ca.key",
            "-addext", "subjectAltName=IP:127.0.0.1", "-addext", "basicConstraints=CA:FALSE")


def frame(opcode, payload=b"", length=None, fin=True):
    n = len(payload) if length is None else length
    first = (0x80 if fin else 0) | opcode
    if n < 126:
        head = struct.pack("!BB", first, n)
    elif n < 65536:
        head = struct.pack("!BBH", first, 126, n)
    else:
        head = struct.pack("!BBQ", first, 127, n)
    return head + payload


def flood_chunk(mode):
    if mode == "ping":
        return frame(0x9) * (CHUNK // 2)
    text = []
    size = 0
    i = 0
    while size < CHUNK:
        unit = ('{"type":"group","groups":[{"msgid":"f%d","taviid":"8","nick":"f","roomid":"900",'
                '"units":[{"type":"Message","Msg.Message.data":{"text":"flood"}}]}]}' % i)
        text.append(frame(0x1, unit.encode()))
        size += len(text[-1])
        i += 1
    return b"".join(text), i


class Connection:
    def __init__(self, sock):
        self.sock = sock
        self.inbox = b""
        self.texts = 0
        self.closed = False

    def send_all(self, data, deadline):
        view = memoryview(data)
        while view and not self.closed:
            if time.monotonic() > deadline:
                return False
            self.read_some(0)
            _, writable, _ = select.select([], [self.sock], [], 0.05)
            if not writable:
                continue
            try:
                view = view[self.sock.send(view[:CHUNK]):]
            except (ssl.SSLWantWriteError, ssl.SSLWantReadError):
                pass
            except OSError:
                self.closed = True
        return not view

    def read_some(self, timeout):
        if self.closed:
            return
        if not self.sock.pending():
            readable, _, _ = select.select([self.sock], [], [], timeout)
            if not readable:
                return
        try:
            data = self.sock.recv(CHUNK)
        except (ssl.SSLWantReadError, ssl.SSLWantWriteError):
            return
        except OSError:
            data = b""
        if not data:
            self.closed = True
            return
        self.inbox += data
        self.parse()

    def parse(self):
        while len(self.inbox) >= 2:
            opcode = self.inbox[0] & 0x0F
            n = self.inbox[1] & 0x7F
            at = 2
            if n == 126:
                if len(self.inbox) < 4:
                    return
                n = struct.unpack("!H", self.inbox[2:4])[0]
                at = 4
            elif n == 127:
                if len(self.inbox) < 10:
                    return
                n = struct.unpack("!Q", self.inbox[2:10])[0]
                at = 10
            if len(self.inbox) < at + 4 + n:
                return
            mask = self.inbox[at:at + 4]
            payload = bytes(b ^ mask[i % 4] for i, b in enumerate(self.inbox[at + 4:at + 4 + n]))
            self.inbox = self.inbox[at + 4 + n:]
            if opcode == 0x1:
                self.texts += 1
            elif opcode == 0x8:
                code = struct.unpack("!H", payload[:2])[0] if len(payload) >= 2 else 1005
                say(f"close {code}")
                try:
                    self.sock.send(frame(0x8, payload[:2]))
                except OSError:
                    pass
                self.closed = True
                return


def handshake(sock, deadline):
    request = b""
    while b"\r\n\r\n" not in request:
        if time.monotonic() > deadline:
            return False
        readable, _, _ = select.select([sock], [], [], 0.1)
        if not readable and not sock.pending():
            continue
        try:
            data = sock.recv(4096)
        except (ssl.SSLWantReadError, ssl.SSLWantWriteError):
            continue
        if not data:
            return False
        request += data
    key = b""
    for line in request.split(b"\r\n"):
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"sec-websocket-key":
            key = value.strip()
    accept = base64.b64encode(
        hashlib.sha1(key + b"258EAFA5-E914-47DA-95CA-C5AB0DC85B11").digest()).decode()
    reply = ("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
             f"Sec-WebSocket-Accept: {accept}\r\n\r\n").encode()
    sock.setblocking(True)
    sock.sendall(reply)
    sock.setblocking(False)
    return True


def attack(conn, mode, seconds, deadline):
    if mode == "frame":
        conn.send_all(frame(0x1, length=FRAME_BYTES), deadline)
        block = b"a" * CHUNK
        sent = 0
        while sent < FRAME_BYTES and not conn.closed:
            if not conn.send_all(block[:min(CHUNK, FRAME_BYTES - sent)], deadline):
                break
            sent += min(CHUNK, FRAME_BYTES - sent)
        say("flood 1")
        return
    if mode == "fragments":
        piece = b"a" * (CHUNK - 16)
        count = FRAME_BYTES // len(piece)
        for i in range(count):
            opcode = 0x1 if i == 0 else 0x0
            if not conn.send_all(frame(opcode, piece, fin=i == count - 1), deadline):
                break
        say(f"flood {i + 1}")
        return
    if mode == "ping":
        chunk, per_chunk = flood_chunk("ping"), CHUNK // 2
    else:
        chunk, per_chunk = flood_chunk("text")
    end = time.monotonic() + seconds
    view = memoryview(b"")
    sent = 0
    while time.monotonic() < end and not conn.closed:
        if not view:
            view = memoryview(chunk)
            sent += per_chunk
        _, writable, _ = select.select([], [conn.sock], [], 0.05)
        if not writable:
            continue
        try:
            view = view[conn.sock.send(view):]
        except (ssl.SSLWantWriteError, ssl.SSLWantReadError):
            pass
        except OSError:
            conn.closed = True
    if view and not conn.closed:
        conn.send_all(view, deadline)  # whole frames only
    say(f"flood {sent}")


def main():
    folder, mode, seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])
    deadline = time.monotonic() + seconds + 40
    make_identity(folder)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(f"{folder}/server.pem", f"{folder}/server.key")
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)
    say(f"port {listener.getsockname()[1]}")
    attack_until = None
    while time.monotonic() < deadline:
        readable, _, _ = select.select([listener], [], [], 0.2)
        if not readable:
            continue
        raw, _ = listener.accept()
        raw.settimeout(10)
        try:
            sock = context.wrap_socket(raw, server_side=True)
        except (OSError, ssl.SSLError):
            raw.close()
            continue
        sock.setblocking(False)
        if not handshake(sock, deadline):
            sock.close()
            continue
        conn = Connection(sock)
        if attack_until is None:
            attack_until = time.monotonic() + seconds
        if time.monotonic() < attack_until:
            attack(conn, mode, attack_until - time.monotonic(), deadline)
        sent_after = False
        while not conn.closed and time.monotonic() < deadline:
            if not sent_after and (conn.texts > 0 or mode in ("ping", "text")):
                sent_after = conn.send_all(frame(0x1, AFTER.encode()), deadline)
                if sent_after:
                    say("recovered")
            conn.read_some(0.1)
        sock.close()


if __name__ == "__main__":
    main()
