#!/usr/bin/env python3
"""Drives a running zx81 through its control channels: every JSON command over standard
input and output and over TCP, the MCP tools, and the GDB remote protocol, plus hostile
input of each kind. No Z80 GDB exists on Debian, so the GDB client here is our own, written
from the protocol's documentation (packets, acknowledgements, no-ack mode, qXfer).

usage: control_channel_test.py --zx81 BUILD/zx81 --rom ROM
"""

import argparse
import base64
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

ARGS = None
SKIP = 77


class Emulator:
    """A headless zx81 in a directory of its own, its stderr kept for the ports it names."""

    def __init__(self, *options, stdin=subprocess.PIPE):
        self.dir = tempfile.mkdtemp(prefix="zx81-control-")
        self.err_path = os.path.join(self.dir, "stderr.txt")
        self.err = open(self.err_path, "wb")
        shutil.copy(ARGS.rom, os.path.join(self.dir, "Zx81.Rom"))
        self.proc = subprocess.Popen(
            [ARGS.zx81, "--headless", "--rom", "Zx81.Rom", "--cpu", "strict", *options],
            cwd=self.dir, stdin=stdin, stdout=subprocess.PIPE, stderr=self.err)

    def port(self, what):
        deadline = time.time() + 10
        while time.time() < deadline:
            text = self.stderr()
            found = re.search(what + r" listening on 127\.0\.0\.1:(\d+)", text)
            if found:
                return int(found.group(1))
            if self.proc.poll() is not None:
                raise AssertionError("zx81 ended: " + text)
            time.sleep(0.02)
        raise AssertionError("no port announced: " + self.stderr())

    def alive(self):
        return self.proc.poll() is None

    def stderr(self):
        with open(self.err_path) as f:
            return f.read()

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
        self.proc.wait(10)
        # Under the sanitizers a fault is reported here, whatever the run answered.
        report = self.stderr()
        for stream in (self.proc.stdin, self.proc.stdout):
            if stream:
                stream.close()
        self.err.close()
        shutil.rmtree(self.dir, ignore_errors=True)
        assert "Sanitizer" not in report and "runtime error:" not in report, report


class LineClient:
    """One JSON request a line, one answer a line, over a pair of byte streams."""

    def __init__(self, writer, reader, closed):
        self.writer = writer
        self.reader = reader
        self.closed = closed  # the assertion's text when no answer comes

    def send_line(self, text):
        self.writer.write(text.encode() + b"\n")
        self.writer.flush()

    def read_reply(self):
        line = self.reader.readline()
        if not line:
            raise AssertionError(self.closed())
        return json.loads(line)

    def ask(self, request):
        self.send_line(json.dumps(request))
        return self.read_reply()

    def raw(self, text):
        self.send_line(text)
        return self.read_reply()


class StdioClient(LineClient):
    def __init__(self, emulator):
        super().__init__(emulator.proc.stdin, emulator.proc.stdout,
                         lambda: "no answer; stderr: " + emulator.stderr())


class TcpClient(LineClient):
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=60)
        self.file = self.sock.makefile("rwb")
        super().__init__(self.file, self.file, lambda: "connection closed")

    def close(self):
        self.file.close()
        self.sock.close()


def program_file_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def exercise_every_command(test, c, directory):
    """Each JSON command, with the effect it must have. The machine starts from a reset."""
    ask = c.ask
    ok = lambda r: test.assertTrue(r["ok"], r)
    refused = lambda r: test.assertFalse(r["ok"], r) or test.assertIn("error", r)

    # run: 3 emulated seconds bring the ROM to its prompt, the K cursor bottom left.
    r = ask({"cmd": "run", "seconds": 3, "id": 7})
    ok(r)
    test.assertEqual(r["id"], 7)
    screen = ask({"cmd": "screen"})
    ok(screen)
    test.assertEqual(len(screen["text"]), 24)
    test.assertTrue(all(len(line) == 32 for line in screen["text"]))
    test.assertEqual(screen["text"][23], "k" + " " * 31)

    # pause and resume: headless, the machine stands still between commands until resumed.
    t0 = ask({"cmd": "regs"})["tstates"]
    time.sleep(0.2)
    test.assertEqual(ask({"cmd": "regs"})["tstates"], t0)
    ok(ask({"cmd": "resume"}))
    time.sleep(0.3)
    ok(ask({"cmd": "pause"}))
    t1 = ask({"cmd": "regs"})["tstates"]
    test.assertGreater(t1, t0)
    time.sleep(0.2)
    test.assertEqual(ask({"cmd": "regs"})["tstates"], t1)

    # type answers at once; run lets the keys be typed.
    ok(ask({"cmd": "type", "keys": "p2+2\\n"}))
    ok(ask({"cmd": "run", "seconds": 3}))
    text = ask({"cmd": "screen"})["text"]
    test.assertEqual(text[0].rstrip(), "4")
    test.assertEqual(text[23].rstrip(), "0/0")
    refused(ask({"cmd": "type", "keys": "{nosuchkey}"}))

    # screenshot: a 320 x 200 PNG inside the start directory; other places refused.
    ok(ask({"cmd": "screenshot", "file": "shot.png"}))
    png = program_file_bytes(os.path.join(directory, "shot.png"))
    test.assertEqual(png[:8], b"\x89PNG\r\n\x1a\n")
    test.assertEqual(int.from_bytes(png[16:20], "big"), 320)
    test.assertEqual(int.from_bytes(png[20:24], "big"), 200)
    for bad in ("/tmp/shot.png", "../shot.png", "sub/../../shot.png", "shot.txt"):
        refused(ask({"cmd": "screenshot", "file": bad}))
    os.symlink("/tmp", os.path.join(directory, "link"))
    refused(ask({"cmd": "screenshot", "file": "link/shot.png"}))

    # peek and poke; the ROM takes no writes.
    d_file = ask({"cmd": "peek", "address": 16396, "length": 2})["bytes"]
    test.assertTrue(0x4000 <= d_file[0] + 256 * d_file[1] < 0x8000, d_file)
    ok(ask({"cmd": "poke", "address": "0x7F00", "bytes": [1, 2, 254]}))
    test.assertEqual(ask({"cmd": "peek", "address": 0x7F00, "length": 3})["bytes"], [1, 2, 254])
    rom = ask({"cmd": "peek", "address": 0x02BB, "length": 3})["bytes"]
    test.assertEqual(rom, [0x21, 0xFF, 0xFF])  # LD HL,0xFFFF: the ROM's KEYBOARD routine
    refused(ask({"cmd": "poke", "address": 0x02BB, "bytes": [0]}))
    test.assertEqual(ask({"cmd": "peek", "address": 0x02BB, "length": 1})["bytes"], [0x21])
    refused(ask({"cmd": "poke", "address": 0x7F00, "bytes": [256]}))
    refused(ask({"cmd": "poke", "address": 0xFFFF, "bytes": [1, 2]}))
    refused(ask({"cmd": "peek", "address": 65536}))
    refused(ask({"cmd": "peek", "address": 0xFFFF, "length": 2}))

    # regs and set-regs.
    regs = ask({"cmd": "regs"})
    for field in ("pc", "sp", "af", "bc", "de", "hl", "ix", "iy", "af2", "bc2", "de2", "hl2",
                  "i", "r", "im", "iff1", "iff2", "tstates"):
        test.assertIn(field, regs)
    test.assertEqual(regs["iy"], 0x4000)  # the ROM keeps IY at its system variables
    changed = ask({"cmd": "set-regs", "hl2": 0x1234, "r": 0x85})
    ok(changed)
    test.assertEqual(changed["hl2"], 0x1234)
    test.assertEqual(changed["r"], 0x85)
    refused(ask({"cmd": "set-regs", "xy": 1}))
    refused(ask({"cmd": "set-regs", "im": 3}))
    test.assertEqual(ask({"cmd": "regs"})["im"], regs["im"])

    # breakpoints and continue: the ROM's key scan at 0x02BB runs every frame at the prompt.
    ok(ask({"cmd": "break", "address": 0x02BB}))
    test.assertEqual(ask({"cmd": "breaks"})["addresses"], [0x02BB])
    r = ask({"cmd": "continue", "seconds": 1})
    test.assertEqual((r["stopped"], r["pc"]), ("breakpoint", 0x02BB), r)
    # step: one instruction, LD HL,0xFFFF of three bytes.
    test.assertEqual(ask({"cmd": "step"})["pc"], 0x02BE)
    ok(ask({"cmd": "unbreak", "address": 0x02BB}))
    refused(ask({"cmd": "unbreak", "address": 0x02BB}))
    test.assertEqual(ask({"cmd": "breaks"})["addresses"], [])
    r = ask({"cmd": "continue", "seconds": 0.1})
    test.assertEqual(r["stopped"], "time")

    # step-over: a CALL comes back after the routine it calls; step goes into it.
    ok(ask({"cmd": "poke", "address": 0x7E00, "bytes": [0xCD, 0x10, 0x7E, 0x00]}))  # CALL 7E10; NOP
    ok(ask({"cmd": "poke", "address": 0x7E10, "bytes": [0x00, 0x00, 0xC9]}))        # NOP NOP RET
    ok(ask({"cmd": "set-regs", "pc": 0x7E00, "sp": 0x7D00, "iff1": 0, "iff2": 0}))
    test.assertEqual(ask({"cmd": "step"})["pc"], 0x7E10)
    ok(ask({"cmd": "set-regs", "pc": 0x7E00, "sp": 0x7D00}))
    r = ask({"cmd": "step-over"})
    test.assertEqual((r["stopped"], r["pc"]), ("step", 0x7E03), r)
    test.assertEqual(ask({"cmd": "regs"})["sp"], 0x7D00)

    # disassemble: the debugger's listing, each instruction after the last.
    lines = ask({"cmd": "disassemble", "address": 0x02BB, "count": 3})["lines"]
    test.assertEqual([l["address"] for l in lines], [0x02BB, 0x02BE, 0x02C1])
    test.assertEqual(lines[0]["bytes"], [0x21, 0xFF, 0xFF])
    test.assertRegex(lines[0]["text"], r"^LD HL,")
    test.assertEqual(lines[2]["text"], "IN A,(C)")
    refused(ask({"cmd": "disassemble", "address": 0, "count": 0}))

    # reset, then a program SAVEd by the ROM, loaded back as a drop.
    ok(ask({"cmd": "reset"}))
    test.assertEqual(ask({"cmd": "regs"})["pc"], 0)
    ok(ask({"cmd": "run", "seconds": 3}))
    ok(ask({"cmd": "type", "keys": '10 p"hi"\\ns"prog"\\n'}))
    ok(ask({"cmd": "run", "seconds": 12}))
    test.assertTrue(os.path.exists(os.path.join(directory, "PROG.P")), os.listdir(directory))
    ok(ask({"cmd": "reset"}))
    ok(ask({"cmd": "load", "file": "PROG.P"}))
    ok(ask({"cmd": "run", "seconds": 10}))
    ok(ask({"cmd": "type", "keys": "r\\n"}))
    ok(ask({"cmd": "run", "seconds": 4}))
    test.assertEqual(ask({"cmd": "screen"})["text"][0].rstrip(), "HI")
    refused(ask({"cmd": "load", "file": "missing.p"}))
    refused(ask({"cmd": "load", "file": "../PROG.P"}))

    # snapshot-save and snapshot-load bring memory back.
    ok(ask({"cmd": "snapshot-save", "file": "state.z81snap"}))
    before = ask({"cmd": "peek", "address": 0x7F00, "length": 3})["bytes"]
    ok(ask({"cmd": "poke", "address": 0x7F00, "bytes": [9, 9, 9]}))
    ok(ask({"cmd": "snapshot-load", "file": "state.z81snap"}))
    test.assertEqual(ask({"cmd": "peek", "address": 0x7F00, "length": 3})["bytes"], before)
    with open(os.path.join(directory, "junk.z81snap"), "wb") as f:
        f.write(b"not a snapshot")
    refused(ask({"cmd": "snapshot-load", "file": "junk.z81snap"}))
    refused(ask({"cmd": "snapshot-save", "file": "/tmp/state.z81snap"}))

    # Requests the channel cannot take are answered, and the session goes on.
    refused(c.raw("this is not JSON"))
    refused(c.raw("[1,2,3]"))
    refused(ask({"cmd": "fly"}))
    refused(ask({"nocmd": 1}))
    refused(ask({"cmd": "run", "seconds": -1}))
    refused(ask({"cmd": "run"}))
    refused(ask({"cmd": "peek", "address": "sixteen"}))
    r = c.raw("[" * 70000)
    test.assertIn("longer than", r["error"])
    ok(ask({"cmd": "regs"}))


class JsonLinesOverStdio(unittest.TestCase):
    def test_every_command(self):
        e = Emulator("--control", "stdio")
        try:
            c = StdioClient(e)
            exercise_every_command(self, c, e.dir)
            self.assertTrue(c.ask({"cmd": "quit"})["ok"])
            self.assertEqual(e.proc.wait(20), 0)
            self.assertEqual(e.proc.stdout.read(), b"")  # nothing but answers on the channel
        finally:
            e.close()

    def test_requests_wait_for_a_run_and_the_end_of_input_ends_the_run(self):
        e = Emulator("--control", "stdio")
        try:
            # All at once: each is answered in order, the last after its run.
            e.proc.stdin.write(b'{"cmd":"run","seconds":2,"id":1}\n{"cmd":"regs","id":2}\n'
                               b'{"cmd":"run","seconds":1,"id":3}\n')
            e.proc.stdin.close()
            answers = [json.loads(e.proc.stdout.readline()) for _ in range(3)]
            self.assertEqual([a["id"] for a in answers], [1, 2, 3])
            self.assertGreaterEqual(answers[1]["tstates"], 2 * 3250000)
            self.assertEqual(e.proc.wait(20), 0)
        finally:
            e.close()


class JsonLinesOverTcp(unittest.TestCase):
    def test_every_command_one_client_at_a_time(self):
        e = Emulator("--control", "127.0.0.1:0")
        try:
            port = e.port("control channel")
            c = TcpClient(port)
            self.assertTrue(c.ask({"cmd": "regs"})["ok"])
            other = TcpClient(port)
            self.assertIn("another client", other.read_reply()["error"])
            other.close()
            exercise_every_command(self, c, e.dir)
            # A client that goes away mid-line loses nothing of the emulator's.
            c.file.write(b'{"cmd":"pe')
            c.file.flush()
            c.close()
            time.sleep(0.2)
            c = TcpClient(port)
            self.assertTrue(c.ask({"cmd": "peek", "address": 0})["ok"])
            self.assertTrue(c.ask({"cmd": "quit"})["ok"])
            c.close()
            self.assertEqual(e.proc.wait(20), 0)
        finally:
            e.close()

    def test_a_token_comes_first(self):
        e = Emulator("--control", "127.0.0.1:0", "--control-token", "open sesame")
        try:
            port = e.port("control channel")
            c = TcpClient(port)
            self.assertFalse(c.raw("guess")["ok"])
            self.assertEqual(c.file.readline(), b"")  # let go
            c.close()
            c = TcpClient(port)
            self.assertTrue(c.raw("open sesame")["ok"])
            self.assertTrue(c.ask({"cmd": "regs"})["ok"])
            c.close()
        finally:
            e.close()

    def test_the_listener_is_on_loopback_only(self):
        result = subprocess.run([ARGS.zx81, "--headless", "--control", "0.0.0.0:5000"],
                                capture_output=True, text=True, timeout=20)
        self.assertEqual(result.returncode, 2)
        self.assertIn("loopback", result.stderr)


class Mcp(unittest.TestCase):
    def test_initialize_list_and_call(self):
        e = Emulator("--mcp")
        try:
            c = StdioClient(e)
            r = c.ask({"jsonrpc": "2.0", "id": 1, "method": "initialize",
                       "params": {"protocolVersion": "2025-03-26", "capabilities": {},
                                  "clientInfo": {"name": "test", "version": "1"}}})
            self.assertEqual(r["id"], 1)
            self.assertIn("tools", r["result"]["capabilities"])
            self.assertEqual(r["result"]["serverInfo"]["name"], "zx81")
            c.send_line(json.dumps({"jsonrpc": "2.0", "method": "notifications/initialized"}))
            tools = c.ask({"jsonrpc": "2.0", "id": 2, "method": "tools/list"})["result"]["tools"]
            names = {t["name"] for t in tools}
            for name in ("run", "pause", "resume", "type", "screen", "screenshot", "peek", "poke", "regs",
                         "set-regs", "break", "unbreak", "breaks", "continue", "step", "step-over", "load",
                         "reset", "snapshot-save", "snapshot-load", "disassemble", "quit"):
                self.assertIn(name, names)
            for t in tools:
                self.assertEqual(t["inputSchema"]["type"], "object", t)
            peek = next(t for t in tools if t["name"] == "peek")
            self.assertEqual(peek["inputSchema"]["required"], ["address"])
            self.assertEqual(peek["inputSchema"]["properties"]["address"]["type"], "integer")

            def call(n, name, arguments):
                return c.ask({"jsonrpc": "2.0", "id": n, "method": "tools/call",
                              "params": {"name": name, "arguments": arguments}})

            r = call(3, "run", {"seconds": 3})
            self.assertFalse(r["result"]["isError"], r)
            r = call(4, "screen", {})
            text = json.loads(r["result"]["content"][0]["text"])["text"]
            self.assertEqual(text[23].rstrip(), "k")
            r = call(5, "peek", {"address": 0x02BB, "length": 3})
            self.assertEqual(json.loads(r["result"]["content"][0]["text"])["bytes"], [0x21, 0xFF, 0xFF])
            r = call(6, "screenshot", {})
            image = r["result"]["content"][1]
            self.assertEqual((image["type"], image["mimeType"]), ("image", "image/png"))
            self.assertEqual(base64.b64decode(image["data"])[:8], b"\x89PNG\r\n\x1a\n")
            r = call(7, "poke", {"address": 0, "bytes": [1]})
            self.assertTrue(r["result"]["isError"])
            r = c.ask({"jsonrpc": "2.0", "id": 8, "method": "tools/call", "params": {"name": "nope"}})
            self.assertIn("error", r)
            r = c.ask({"jsonrpc": "2.0", "id": 9, "method": "no/such"})
            self.assertEqual(r["error"]["code"], -32601)
            r = c.raw("{not json")
            self.assertEqual(r["error"]["code"], -32700)
            r = call(10, "quit", {})
            self.assertFalse(r["result"]["isError"])
            self.assertEqual(e.proc.wait(20), 0)
            self.assertEqual(e.proc.stdout.read(), b"")
        finally:
            e.close()


class GdbClient:
    """A GDB remote protocol client from the protocol's documentation."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=30)
        self.buffer = b""
        self.no_ack = False

    def send_raw(self, data):
        self.sock.sendall(data)

    def packet(self, payload):
        data = payload.encode("latin-1")
        return b"$" + data + b"#%02x" % (sum(data) & 0xFF)

    def read_packet(self):
        while True:
            if not self.no_ack:
                while self.buffer[:1] == b"+":
                    self.buffer = self.buffer[1:]
            found = re.match(rb"\$([^#]*)#([0-9a-f]{2})", self.buffer, re.S)
            if found:
                self.buffer = self.buffer[found.end():]
                body = found.group(1)
                assert int(found.group(2), 16) == sum(body) & 0xFF, "bad checksum from the server"
                if not self.no_ack:
                    self.sock.sendall(b"+")
                return body.decode("latin-1")
            more = self.sock.recv(65536)
            if not more:
                raise EOFError("connection closed")
            self.buffer += more

    def ask(self, payload):
        self.send_raw(self.packet(payload))
        return self.read_packet()

    def close(self):
        self.sock.close()


def words(reply):
    return [int(reply[i + 2:i + 4] + reply[i:i + 2], 16) for i in range(0, len(reply), 4)]


def stop_registers(reply):
    return {int(n, 16): int(v[2:4] + v[0:2], 16) for n, v in re.findall(r"([0-9a-f]{2}):([0-9a-f]{4});", reply)}


class GdbRemote(unittest.TestCase):
    def setUp(self):
        self.e = Emulator("--control", "127.0.0.1:0", "--gdb", "127.0.0.1:0")
        self.json = TcpClient(self.e.port("control channel"))
        self.gdb_port = self.e.port("GDB remote protocol")
        # At the prompt first.
        self.assertTrue(self.json.ask({"cmd": "run", "seconds": 3})["ok"])

    def tearDown(self):
        self.json.close()
        self.e.close()

    def test_target_registers_memory_breakpoint_continue_and_step(self):
        g = GdbClient(self.gdb_port)
        # What DeZog's documentation says its mame remote sends first.
        supported = g.ask("qSupported:swbreak+;xmlRegisters=z80")
        self.assertIn("qXfer:features:read+", supported)
        self.assertIn("QStartNoAckMode+", supported)
        self.assertEqual(g.ask("QStartNoAckMode"), "OK")
        g.no_ack = True
        xml = ""
        while True:  # in small pieces, as a client with a small buffer reads it
            piece = g.ask("qXfer:features:read:target.xml:%x,40" % len(xml))
            xml += piece[1:]
            if piece[0] == "l":
                break
            self.assertEqual(piece[0], "m")
        self.assertIn('<feature name="mame.z80">', xml)
        self.assertEqual(re.findall(r'<reg name="([^"]+)" bitsize="16"', xml),
                         ["af", "bc", "de", "hl", "af'", "bc'", "de'", "hl'", "ix", "iy", "sp", "pc"])
        self.assertTrue(g.ask("?").startswith("T05"))

        regs = self.json.ask({"cmd": "regs"})
        g_words = words(g.ask("g"))
        self.assertEqual(len(g_words), 12)
        self.assertEqual(g_words, [regs[k] for k in ("af", "bc", "de", "hl", "af2", "bc2", "de2", "hl2",
                                                     "ix", "iy", "sp", "pc")])
        self.assertEqual(g.ask("m2bb,3"), "21ffff")
        self.assertEqual(g.ask("p9"), "0040")  # IY at 0x4000, little-endian
        self.assertTrue(g.ask("m0,10000").startswith("E"))  # more than a packet holds

        self.assertEqual(g.ask("Z0,2bb,1"), "OK")
        stop = g.ask("c")
        self.assertTrue(stop.startswith("T05"), stop)
        self.assertEqual(stop_registers(stop)[0x0B], 0x02BB)
        self.assertIn(0x0A, stop_registers(stop))
        stop = g.ask("s")
        self.assertTrue(stop.startswith("T05"), stop)
        self.assertEqual(stop_registers(stop)[0x0B], 0x02BE)
        self.assertEqual(words(g.ask("g"))[11], 0x02BE)
        self.assertEqual(g.ask("z0,2bb,1"), "OK")

        # Memory and registers written; the ROM takes no writes.
        self.assertEqual(g.ask("M7f00,2:abcd"), "OK")
        self.assertEqual(g.ask("m7f00,2"), "abcd")
        self.assertTrue(g.ask("M100,1:00").startswith("E"))
        self.assertEqual(g.ask("P4=3412"), "OK")
        self.assertEqual(words(g.ask("g"))[4], 0x1234)
        self.assertEqual(g.ask("vMustReplyEmpty"), "")

        # A write watchpoint on the ROM's frame counter FRAMES (0x4034), which it counts down.
        self.assertEqual(g.ask("Z2,4034,2"), "OK")
        stop = g.ask("c")
        self.assertRegex(stop, r"^T05watch:403[45];")
        self.assertEqual(g.ask("z2,4034,2"), "OK")
        # A read watchpoint on it: the ROM reads FRAMES every frame to count it down.
        self.assertEqual(g.ask("Z3,4034,2"), "OK")
        stop = g.ask("c")
        self.assertRegex(stop, r"^T05rwatch:403[45];")
        self.assertEqual(g.ask("z3,4034,2"), "OK")
        self.assertTrue(g.ask("z3,4034,2").startswith("E"))  # no longer set

        # Ctrl-C stops a run that has nowhere to stop.
        g.send_raw(self.packet_c(g))
        time.sleep(0.3)
        g.send_raw(b"\x03")
        self.assertTrue(g.read_packet().startswith("T02"))
        self.assertEqual(g.ask("D"), "OK")
        g.close()
        # Gone, the client holds the machine no more; the JSON channel still answers.
        self.assertTrue(self.json.ask({"cmd": "regs"})["ok"])

    def packet_c(self, g):
        return g.packet("c")

    def test_hostile_input_is_answered_or_dropped(self):
        g = GdbClient(self.gdb_port)
        g.send_raw(b"$g#00")  # bad checksum: asked for again
        self.assertEqual(g.sock.recv(1), b"-")
        g.send_raw(b"garbage between packets")
        self.assertEqual(len(words(g.ask("g"))), 12)
        self.assertEqual(g.ask("qNoSuchThing"), "")
        g.send_raw(b"$" + b"a" * 70000 + b"#00")  # oversized: let go
        g.sock.settimeout(10)
        self.assertEqual(g.sock.recv(100).lstrip(b"+"), b"")
        g.close()
        g = GdbClient(self.gdb_port)
        g.send_raw(b"$m2bb,")  # and gone in the middle of a packet
        g.close()
        time.sleep(0.2)
        g = GdbClient(self.gdb_port)
        self.assertEqual(g.ask("m2bb,1"), "21")
        g.send_raw(g.packet("k"))  # kill: no reply, the client is let go
        while g.sock.recv(100):
            pass
        g.close()
        self.assertTrue(self.e.alive())
        self.assertTrue(self.json.ask({"cmd": "run", "seconds": 0.5})["ok"])


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--zx81", required=True)
    parser.add_argument("--rom", required=True)
    ARGS, rest = parser.parse_known_args()
    ARGS.zx81 = os.path.abspath(ARGS.zx81)
    ARGS.rom = os.path.abspath(ARGS.rom)
    if not os.path.isfile(ARGS.rom):
        if os.environ.get("ZX81_REQUIRE_ROM") == "1":
            print("the ROM image is missing: " + ARGS.rom)
            return 1
        print("skipped: no ROM image at " + ARGS.rom)
        return SKIP
    program = unittest.main(argv=[sys.argv[0], *rest], exit=False, verbosity=2)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
