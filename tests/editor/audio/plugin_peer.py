#!/usr/bin/env python3
"""Plays the plug-in's end of the link for the editor's tests.

Listens on 127.0.0.1 at a port the system picks and prints {"port": N}. Then
reads one JSON command per line on stdin and answers each with one JSON line:

  {"cmd": "accept"}                          wait for the editor to connect
  {"cmd": "send", "msg": NAME, ...}          encode and send one message
        RequestAudio n sync | SetSampleRate rate | SeekTo t | ReservedValue v |
        StartPlayback | StopPlayback | Code code (a code-only payload);
        "repeat": k sends it k times
  {"cmd": "raw", "hex": "..."}               send bytes as they are
  {"cmd": "close"}                           close the connection
  {"cmd": "recv", "timeout": s}              decode the next frame
  {"cmd": "drain", "timeout": s}             read frames until s seconds pass
                                             without one; count them by code
  {"cmd": "expect_closed", "timeout": s}     read until the editor closes
  {"cmd": "flood", "n": samples}             send requests without pause from
                                             a thread, and drain the answers,
                                             until "stop_flood" or a close

The codec here is written from the protocol's byte layout with struct, apart
from the editor's code, so that both ends are checked against the layout.
"""
import json
import select
import socket
import struct
import sys
import threading
import time

import numpy as np

MAGIC = 0xF2B49E2C
CODES = {
    "RequestAudio": 0xFFFF0000, "SetSampleRate": 0xFFFF0001, "SeekTo": 0xFFFF0010,
    "ReservedValue": 0xFFFF0011, "StartPlayback": 0xFFFF0012, "StopPlayback": 0xFFFF0013,
}
NAMES = {
    0xFFFE0000: "AudioData", 0xFFFE0001: "CancelSamples", 0xFFFE0002: "EditorTime",
    0xFFFE0003: "EndOfStream", 0xFFFE0010: "HostSeek", 0xFFFE0011: "HostPlay",
    0xFFFE0012: "HostStop", 0xFFFE0020: "AllowHostPlaybackBlocking",
}


def frame(payload):
    return struct.pack("<II", MAGIC, len(payload)) + payload


def encode(cmd):
    name = cmd["msg"]
    if name == "RequestAudio":
        return struct.pack("<Iii", CODES[name], cmd["n"], cmd.get("sync", 0))
    if name in ("SetSampleRate", "SeekTo", "ReservedValue"):
        value = float(cmd.get("rate", cmd.get("t", cmd.get("v"))))   # also "nan", "inf"
        return struct.pack("<Id", CODES[name], value)
    if name in ("StartPlayback", "StopPlayback"):
        return struct.pack("<I", CODES[name])
    if name == "Code":
        return struct.pack("<I", cmd["code"])
    raise ValueError(name)


class Link:
    def __init__(self):
        self.server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(4)
        self.conn = None
        self.buf = b""
        self.flooding = None

    def read_exact(self, n, deadline):
        while len(self.buf) < n:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError()
            ready, _, _ = select.select([self.conn], [], [], left)
            if not ready:
                raise TimeoutError()
            chunk = self.conn.recv(1 << 20)
            if not chunk:
                raise EOFError()
            self.buf += chunk
        out, self.buf = self.buf[:n], self.buf[n:]
        return out

    def read_frame(self, timeout):
        deadline = time.monotonic() + timeout
        magic, length = struct.unpack("<II", self.read_exact(8, deadline))
        payload = self.read_exact(length, deadline)
        return magic, payload


def field(payload, offset, fmt):
    size = struct.calcsize(fmt)
    chunk = payload[offset:offset + size]
    chunk = chunk + b"\0" * (size - len(chunk))
    return struct.unpack("<" + fmt, chunk)[0]


def describe(magic, payload):
    code = field(payload, 0, "I")
    out = {"ok": True, "magic_ok": magic == MAGIC, "len": len(payload), "code": code,
           "name": NAMES.get(code, "?"), "hex": frame(payload).hex()}
    if code == 0xFFFE0000:
        m, n = field(payload, 4, "I"), field(payload, 8, "I")
        flags = [field(payload, 12 + 4 * c, "I") for c in range(m)]
        present = [c for c in range(m) if flags[c] != 0]
        out.update(channels=m, samples=n, present=present,
                   len_exact=len(payload) == 12 + 4 * m + 4 * n * len(present),
                   len_padded=len(payload) == 12 + 4 * m * n)
        runs = {}
        offset = 12 + 4 * m
        for c in present:
            data = np.frombuffer(payload, dtype="<f4", count=n, offset=offset)
            offset += 4 * n
            # The test callback's ramp: (c + 1) + (position mod 65536) / 65536.
            pos0 = int(round((float(data[0]) - (c + 1)) * 65536)) if n else 0
            expect = (np.float32(c + 1)
                      + (np.arange(pos0, pos0 + n) % 65536).astype(np.float32) / np.float32(65536))
            runs[str(c)] = {"pos0": pos0, "ramp": bool(np.array_equal(data, expect)),
                            "nonzero": int(np.count_nonzero(data))}
        out["runs"] = runs
    elif code in (0xFFFE0001, 0xFFFE0020):
        out["value"] = field(payload, 4, "I")
    elif code in (0xFFFE0002, 0xFFFE0010):
        out["seconds"] = field(payload, 4, "d")
    return out


def flood(link, n, stop):
    request = frame(struct.pack("<Iii", CODES["RequestAudio"], n, 0))
    batch = request * 64

    def drain():
        while not stop.is_set():
            try:
                ready, _, _ = select.select([link.conn], [], [], 0.05)
                if ready and not link.conn.recv(1 << 20):
                    return
            except OSError:
                return

    reader = threading.Thread(target=drain)
    reader.start()
    while not stop.is_set():
        try:
            link.conn.sendall(batch)
        except OSError:
            break
    stop.set()
    reader.join()


def main():
    link = Link()
    print(json.dumps({"port": link.server.getsockname()[1]}), flush=True)
    for line in sys.stdin:
        cmd = json.loads(line)
        op = cmd["cmd"]
        timeout = cmd.get("timeout", 5.0)
        try:
            if op == "accept":
                link.server.settimeout(timeout)
                link.conn, _ = link.server.accept()
                link.conn.settimeout(None)
                link.buf = b""
                reply = {"ok": True}
            elif op == "send":
                link.conn.sendall(frame(encode(cmd)) * cmd.get("repeat", 1))
                reply = {"ok": True}
            elif op == "raw":
                link.conn.sendall(bytes.fromhex(cmd["hex"]))
                reply = {"ok": True}
            elif op == "close":
                link.conn.close()
                reply = {"ok": True}
            elif op == "recv":
                reply = describe(*link.read_frame(timeout))
            elif op == "drain":
                counts, samples = {}, []
                try:
                    while True:
                        magic, payload = link.read_frame(timeout)
                        d = describe(magic, payload)
                        counts[d["name"]] = counts.get(d["name"], 0) + 1
                        if d["name"] == "AudioData":
                            samples.append(d["samples"])
                except TimeoutError:
                    pass
                reply = {"ok": True, "counts": counts, "samples": samples}
            elif op == "expect_closed":
                frames = 0
                try:
                    while True:
                        link.read_frame(timeout)
                        frames += 1
                except EOFError:
                    reply = {"ok": True, "closed": True, "frames": frames}
            elif op == "flood":
                stop = threading.Event()
                thread = threading.Thread(target=flood, args=(link, cmd["n"], stop))
                thread.start()
                link.flooding = (thread, stop)
                reply = {"ok": True}
            elif op == "stop_flood":
                thread, stop = link.flooding
                stop.set()
                thread.join()
                reply = {"ok": True}
            else:
                reply = {"ok": False, "error": "unknown command " + op}
        except TimeoutError:
            reply = {"ok": False, "timeout": True}
        except EOFError:
            reply = {"ok": False, "eof": True}
        except OSError as e:
            reply = {"ok": False, "error": str(e)}
        print(json.dumps(reply), flush=True)


if __name__ == "__main__":
    main()
