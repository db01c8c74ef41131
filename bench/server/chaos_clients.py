#!/usr/bin/env python3
"""Hostile clients of one loopback HTTP server, for bench/server/chaos.sh.

  chaos_clients.py swarm PORT SECONDS
      Runs every kind of hostile client below at once, each continuously
      (a few connections of each kind at any time), for SECONDS, then prints
      "hostile KIND connections: N" per kind.
  chaos_clients.py hold PORT COUNT SECONDS
      Opens COUNT connections and holds them for SECONDS: a third send
      nothing, a third half a request head, a third one whole request whose
      answer is never read. A connection the server closes (its idle or head
      timeout) is opened again. Prints "hostile held connections: N" (opened
      in all) and "hostile held at most: N" (the most open together).
  chaos_clients.py expect HOST PORT PATHS_FILE LUA_FILE
      Fetches each path of PATHS_FILE (one a line) once and writes a Lua
      table for wrk: each answer's ETag with its length and first and last
      bytes, so that the good clients can tell a wrong or cut body.

Kinds of the swarm:
  slowloris   a valid head, one byte at a time, some fast enough to finish
              within the server's head timeout and some not;
  random      random bytes, alone or after a plausible request line;
  oversize    a target over 8 KiB, a field over 16 KiB, 64 KiB of field
              lines, 70 KiB without a line end;
  reset       pipelined picture requests, a little of the answers read, then
              a reset (SO_LINGER 0) in the middle of an answer;
  flood       pipelined requests written for as long as the server reads
              them, no answer ever read, then a reset;
  halfclose   the sending side shut after a whole request, after half a
              head, or before any byte, then the answers read to the end.

Loopback only: PORT is on 127.0.0.1. Python's standard library only.
"""

import asyncio
import os
import random
import resource
import selectors
import socket
import struct
import sys
import time

HOST = "127.0.0.1"
PAGES = ["/wubi/%CE%E5.htm", "/wubi/%D6%D0.htm", "/wubi/%E4%BA%94.htm", "/"]
PICTURES = ["/wubis/%CE%E5.jpg", "/wubis/%B9%FA.jpg", "/wubis/%D6%D0.jpg", "/wubis/%B0%A1.jpg"]


def get(path, method="GET"):
    return f"{method} {path} HTTP/1.1\r\nHost: {HOST}\r\n\r\n".encode()


def raise_fd_limit():
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft != hard:
        resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    return hard


def reset(writer):
    """Closes with a reset: SO_LINGER on with a zero time."""
    sock = writer.get_extra_info("socket")
    if sock is not None:
        try:
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        except OSError:
            pass
    writer.transport.abort()


async def read_all(reader, limit_seconds):
    """Reads until the server closes or the time is up; the bytes read."""
    total = 0
    end = time.monotonic() + limit_seconds
    try:
        while True:
            left = end - time.monotonic()
            if left <= 0:
                break
            chunk = await asyncio.wait_for(reader.read(65536), left)
            if not chunk:
                break
            total += len(chunk)
    except (asyncio.TimeoutError, OSError):
        pass
    return total


class Swarm:
    def __init__(self, port, seconds):
        self.port = port
        self.deadline = time.monotonic() + seconds
        self.made = {k: 0 for k in ("slowloris", "random", "oversize", "reset", "flood", "halfclose")}

    def running(self):
        return time.monotonic() < self.deadline

    async def connect(self, kind):
        reader, writer = await asyncio.wait_for(
            asyncio.open_connection(HOST, self.port, limit=1 << 20), 5)
        self.made[kind] += 1
        return reader, writer

    async def forever(self, step):
        """Runs `step` again and again until the deadline; a failed
        connection (refused, reset, timed out) is part of the game."""
        while self.running():
            try:
                await step()
            except (OSError, asyncio.TimeoutError, asyncio.IncompleteReadError):
                await asyncio.sleep(0.05)

    async def slowloris(self):
        reader, writer = await self.connect("slowloris")
        try:
            pad = "x" * random.randint(0, 200)
            head = (f"GET {random.choice(PAGES)} HTTP/1.1\r\nHost: {HOST}\r\n"
                    f"X-Pad: {pad}\r\n\r\n").encode()
            # 10 ms a byte finishes well within 30 s; a second a byte never does.
            delay = random.choice([0.01, 0.1, 1.0])
            for i in range(len(head)):
                if not self.running():
                    return
                writer.write(head[i:i + 1])
                await writer.drain()
                await asyncio.sleep(delay)
            await read_all(reader, 2)
        finally:
            writer.transport.abort()

    async def random_bytes(self):
        reader, writer = await self.connect("random")
        try:
            junk = os.urandom(random.randint(1, 8192))
            if random.random() < 0.5:
                junk = random.choice([b"GET / HTTP/1.1\r\n", b"GET /wubi/", b"HEAD ",
                                      b"GET / HTTP/1.1\r\nHost: a\r\n"]) + junk
            writer.write(junk)
            await writer.drain()
            await read_all(reader, 1)
        finally:
            writer.transport.abort()

    async def oversize(self):
        reader, writer = await self.connect("oversize")
        try:
            choice = random.randrange(4)
            if choice == 0:
                data = get("/" + "a" * 9000)
            elif choice == 1:
                data = f"GET / HTTP/1.1\r\nHost: {HOST}\r\nX-Big: {'b' * 20000}\r\n\r\n".encode()
            elif choice == 2:
                fields = "".join(f"X-F{i}: {'c' * 50}\r\n" for i in range(1200))
                data = f"GET / HTTP/1.1\r\nHost: {HOST}\r\n{fields}\r\n".encode()
            else:
                data = b"GET /" + b"d" * 70000
            writer.write(data)
            await writer.drain()
            await read_all(reader, 1)
        finally:
            writer.transport.abort()

    async def reset_mid_answer(self):
        reader, writer = await self.connect("reset")
        try:
            writer.write(b"".join(get(random.choice(PICTURES)) for _ in range(20)))
            await writer.drain()
            await asyncio.wait_for(reader.read(random.randint(1, 3000)), 2)
        finally:
            reset(writer)

    async def flood(self):
        reader, writer = await self.connect("flood")
        try:
            burst = b"".join(get(random.choice(PAGES + PICTURES)) for _ in range(200))
            end = time.monotonic() + random.uniform(2, 6)
            while self.running() and time.monotonic() < end:
                writer.write(burst)
                try:
                    # The server stops reading once its answers fill the
                    # socket: the write then waits, and the flood stops growing.
                    await asyncio.wait_for(writer.drain(), max(0.01, end - time.monotonic()))
                except asyncio.TimeoutError:
                    break
            while self.running() and time.monotonic() < end:
                await asyncio.sleep(0.2)
        finally:
            reset(writer)

    async def halfclose(self):
        reader, writer = await self.connect("halfclose")
        try:
            choice = random.randrange(3)
            if choice == 0:
                writer.write(get(random.choice(PAGES)) + get(random.choice(PICTURES), "HEAD"))
            elif choice == 1:
                writer.write(b"GET /wubi/%CE%E5.htm HTTP/1.1\r\nHo")
            await writer.drain()
            writer.write_eof()
            await read_all(reader, 3)
        finally:
            writer.transport.abort()

    async def run(self):
        plan = [(self.slowloris, 64), (self.random_bytes, 6), (self.oversize, 4),
                (self.reset_mid_answer, 6), (self.flood, 4), (self.halfclose, 6)]
        tasks = [asyncio.create_task(self.forever(step))
                 for step, count in plan for _ in range(count)]
        await asyncio.gather(*tasks)
        for kind, n in self.made.items():
            print(f"hostile {kind} connections: {n}", flush=True)


def hold(port, count, seconds):
    limit = raise_fd_limit()
    count = min(count, limit - 64)
    sel = selectors.DefaultSelector()
    requests = [b"", b"GET /wubi/%CE", get("/")]
    opened = 0
    deadline = time.monotonic() + seconds
    live = {}

    def open_one(i):
        nonlocal opened
        sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        # Source addresses across 127.0.0.0/8: more connections than one
        # source address has ports for.
        try:
            sock.setsockopt(socket.IPPROTO_IP, 24, 1)  # IP_BIND_ADDRESS_NO_PORT
            sock.bind((f"127.0.{(i >> 8) & 0xFF}.{2 + (i & 0x7F)}", 0))
        except OSError:
            pass
        sock.settimeout(3)
        try:
            sock.connect((HOST, port))
            if requests[i % 3]:
                sock.sendall(requests[i % 3])
        except OSError:
            sock.close()
            return False
        sock.setblocking(False)
        sel.register(sock, selectors.EVENT_READ, i)
        live[i] = sock
        opened += 1
        return True

    for i in range(count):
        if time.monotonic() >= deadline or not open_one(i):
            break
    most = len(live)
    while time.monotonic() < deadline:
        for key, _ in sel.select(timeout=0.5):
            sock = key.fileobj
            try:
                data = sock.recv(65536)
            except BlockingIOError:
                continue
            except OSError:
                data = b""
            if data:
                continue  # the one answer the third kind gets; never read further
            # Closed by the server: open it again.
            sel.unregister(sock)
            sock.close()
            del live[key.data]
            open_one(key.data)
        most = max(most, len(live))
    print(f"hostile held connections: {opened}", flush=True)
    print(f"hostile held at most: {most}", flush=True)
    for sock in live.values():
        sock.close()


def expect(host, port, paths_file, lua_file):
    import http.client
    conn = http.client.HTTPConnection(host, port, timeout=10)
    entries = []
    with open(paths_file) as f:
        paths = [line.strip() for line in f if line.strip()]
    for path in paths:
        conn.request("GET", path)
        r = conn.getresponse()
        body = r.read()
        if r.status != 200 or not r.getheader("ETag"):
            sys.exit(f"chaos_clients: {path}: status {r.status}")
        entries.append((r.getheader("ETag"), len(body), body[:16], body[-16:]))

    def lua_bytes(b):
        return '"' + "".join(f"\\{c}" for c in b) + '"'

    with open(lua_file, "w") as out:
        out.write("expected = {\n")
        for tag, length, head, tail in entries:
            out.write(f"  [{lua_bytes(tag.encode())}] = {{{length}, {lua_bytes(head)}, {lua_bytes(tail)}}},\n")
        out.write("}\n")


def main():
    if len(sys.argv) >= 4 and sys.argv[1] == "swarm":
        raise_fd_limit()
        asyncio.run(Swarm(int(sys.argv[2]), float(sys.argv[3])).run())
    elif len(sys.argv) >= 5 and sys.argv[1] == "hold":
        hold(int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4]))
    elif len(sys.argv) >= 6 and sys.argv[1] == "expect":
        expect(sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
