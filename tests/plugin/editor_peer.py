#!/usr/bin/env python3
"""Plays the editor's end of the link for the plug-in's tests.

Prints {"ready": true}, then reads one JSON command per line on stdin and
answers each with one JSON line:

  {"cmd": "connect", "port": P}           connect to the plug-in on 127.0.0.1
  {"cmd": "second", "port": P}            a second editor: is it refused?
  {"cmd": "send", "msg": NAME, ...}       CancelSamples n | EditorTime t |
        EndOfStream | HostSeek t | HostPlay | HostStop | Allow flag |
        AudioData n pos [channels] [m]    (the ramp below)
  {"cmd": "raw", "hex": "..."}            send bytes as they are
  {"cmd": "serve", "mode": M, "delay": S} answer every request from a thread
                                          (S seconds late, none by default):
        audio:    EditorTime, then AudioData with the ramp at the editor's
                  position, which SeekTo sets and each block advances
        underrun: EditorTime, then CancelSamples when synchronous, else an
                  AudioData with no channel
        eos:      EndOfStream, then as underrun
        silent:   nothing
  {"cmd": "log", "clear": true}           what the plug-in sent so far
  {"cmd": "close"}                        close the connection

Until the first serve no request is answered, then or later (the editor
program keeps them until its audio device answers): the plug-in counts
them as owed for as long as the link lasts, so a test whose host runs
blocks by itself serves before it starts them.

Channel k of the ramp at editor sample position p is (k + 1) + (p mod 65536)
/ 65536, exact in 32-bit floats, so that a host buffer shows which channel
and which time it holds. The codec is written from the protocol's byte
layout with struct, apart from the plug-in's code.
"""
import json
import select
import socket
import struct
import sys
import threading
import time

MAGIC = 0xF2B49E2C
NAMES = {0xFFFF0000: "RequestAudio", 0xFFFF0001: "SetSampleRate", 0xFFFF0010: "SeekTo",
         0xFFFF0011: "ReservedValue", 0xFFFF0012: "StartPlayback", 0xFFFF0013: "StopPlayback"}
CODES = {"AudioData": 0xFFFE0000, "CancelSamples": 0xFFFE0001, "EditorTime": 0xFFFE0002,
         "EndOfStream": 0xFFFE0003, "HostSeek": 0xFFFE0010, "HostPlay": 0xFFFE0011,
         "HostStop": 0xFFFE0012, "Allow": 0xFFFE0020}


def frame(payload):
    return struct.pack("<II", MAGIC, len(payload)) + payload


def ramp_audio(n, pos, channels, m=32):
    flags = [1 if c in channels else 0 for c in range(m)]
    out = struct.pack("<III", CODES["AudioData"], m, n) + struct.pack("<%dI" % m, *flags)
    for c in range(m):
        if flags[c]:
            out += struct.pack("<%df" % n, *[(c + 1) + ((pos + i) % 65536) / 65536.0 for i in range(n)])
    return out


def encode(cmd):
    name = cmd["msg"]
    code = CODES[name]
    if name == "AudioData":
        return ramp_audio(cmd["n"], cmd.get("pos", 0), cmd.get("channels", [0, 1]), cmd.get("m", 32))
    if name in ("CancelSamples", "Allow"):
        return struct.pack("<II", code, cmd.get("n", cmd.get("flag", 0)) & 0xFFFFFFFF)
    if name in ("EditorTime", "HostSeek"):
        return struct.pack("<Id", code, float(cmd["t"]))
    return struct.pack("<I", code)


def field(payload, offset, fmt):
    size = struct.calcsize(fmt)
    chunk = payload[offset:offset + size]
    return struct.unpack("<" + fmt, chunk + b"\0" * (size - len(chunk)))[0]


def decode(payload):
    code = field(payload, 0, "I")
    d = {"name": NAMES.get(code, "?"), "len": len(payload)}
    if code == 0xFFFF0000:
        d.update(n=field(payload, 4, "i"), sync=field(payload, 8, "I"))
    elif code == 0xFFFF0001:
        d["rate"] = field(payload, 4, "d")
    elif code in (0xFFFF0010, 0xFFFF0011):
        d["t"] = field(payload, 4, "d")
    return d


class Editor:
    def __init__(self):
        self.sock = None
        self.send_lock = threading.Lock()
        self.log_lock = threading.Lock()
        self.log = []
        self.mode = None
        self.reader = None
        self.rate = 44100.0
        self.pos = 0
        self.channels = [0, 1, 2, 3]
        self.delay = 0.0

    def send(self, payload):
        with self.send_lock:
            self.sock.sendall(frame(payload))

    def read_loop(self):
        buf = b""
        sock = self.sock
        while True:
            try:
                chunk = sock.recv(1 << 16)
            except OSError:
                return
            if not chunk:
                return
            buf += chunk
            while len(buf) >= 8:
                magic, length = struct.unpack("<II", buf[:8])
                if len(buf) < 8 + length:
                    break
                payload, buf = buf[8:8 + length], buf[8 + length:]
                msg = decode(payload)
                msg["magic_ok"] = magic == MAGIC
                with self.log_lock:
                    self.log.append(msg)
                try:
                    self.react(msg)
                except OSError:
                    return

    def react(self, msg):
        if msg["name"] == "SetSampleRate":
            self.rate = msg["rate"]
        elif msg["name"] == "SeekTo":
            self.pos = int(round(msg["t"] * self.rate))
        elif msg["name"] == "RequestAudio" and self.mode not in (None, "silent"):
            n = msg["n"]
            if self.delay > 0.0:
                time.sleep(self.delay)
            if self.mode == "audio":
                self.send(struct.pack("<Id", CODES["EditorTime"], self.pos / self.rate))
                self.send(ramp_audio(n, self.pos, self.channels))
                self.pos += n
                return
            if self.mode == "eos":
                self.send(struct.pack("<I", CODES["EndOfStream"]))
            else:
                self.send(struct.pack("<Id", CODES["EditorTime"], self.pos / self.rate))
            if msg["sync"] == 1:
                self.send(struct.pack("<II", CODES["CancelSamples"], n))
            else:
                self.send(ramp_audio(n, self.pos, []))


def main():
    ed = Editor()
    print(json.dumps({"ready": True}), flush=True)
    for line in sys.stdin:
        cmd = json.loads(line)
        op = cmd["cmd"]
        try:
            if op == "connect":
                ed.sock = socket.create_connection(("127.0.0.1", cmd["port"]), timeout=5)
                ed.sock.settimeout(None)
                ed.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
                ed.reader = threading.Thread(target=ed.read_loop, daemon=True)
                ed.reader.start()
                reply = {"ok": True}
            elif op == "second":
                other = socket.create_connection(("127.0.0.1", cmd["port"]), timeout=5)
                ready, _, _ = select.select([other], [], [], cmd.get("timeout", 3.0))
                refused = bool(ready) and other.recv(16) == b""
                other.close()
                reply = {"ok": True, "refused": refused}
            elif op == "send":
                ed.send(encode(cmd))
                reply = {"ok": True}
            elif op == "raw":
                with ed.send_lock:
                    ed.sock.sendall(bytes.fromhex(cmd["hex"]))
                reply = {"ok": True}
            elif op == "serve":
                ed.mode = cmd["mode"]
                ed.channels = cmd.get("channels", ed.channels)
                ed.delay = float(cmd.get("delay", 0.0))
                reply = {"ok": True}
            elif op == "log":
                with ed.log_lock:
                    reply = {"ok": True, "log": list(ed.log)}
                    if cmd.get("clear"):
                        ed.log.clear()
            elif op == "close":
                ed.mode = None
                ed.sock.shutdown(socket.SHUT_RDWR)
                ed.sock.close()
                reply = {"ok": True}
            else:
                reply = {"ok": False, "error": "unknown command " + op}
        except OSError as e:
            reply = {"ok": False, "error": str(e)}
        print(json.dumps(reply), flush=True)


if __name__ == "__main__":
    main()
