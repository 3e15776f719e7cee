#!/usr/bin/env python3
"""Opens COUNT keep-alive connections to an appserver, makes one rpc.ping call
on each, and holds them idle until SIGTERM; then prints how many the server
kept open.

    bench/hold_idle_connections.py PORT COUNT

Prints "idle connections held: N of COUNT" once they are all set up."""
import asyncio
import json
import re
import resource
import signal
import sys

TARGET = "/KPU51200.rdmGerenciaProcessoUnidade"
OPENING_AT_ONCE = 200  # stays well inside the listen backlog


def ping_request():
    body = json.dumps({"jsonrpc": "2.0", "id": 1, "method": "rpc.ping", "params": []})
    return (f"POST {TARGET} HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
            f"Content-Length: {len(body)}\r\n\r\n{body}").encode()


async def open_and_ping(port, request, gate):
    async with gate:
        reader, writer = await asyncio.open_connection("127.0.0.1", port)
        writer.write(request)
        await writer.drain()
        head = await reader.readuntil(b"\r\n\r\n")
        if not head.startswith(b"HTTP/1.1 200"):
            raise RuntimeError(head.split(b"\r\n")[0].decode())
        length = int(re.search(rb"content-length: *(\d+)", head, re.IGNORECASE).group(1))
        await reader.readexactly(length)
        return reader, writer


async def main(port, count):
    _, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    gate = asyncio.Semaphore(OPENING_AT_ONCE)
    request = ping_request()
    opened = await asyncio.gather(*(open_and_ping(port, request, gate) for _ in range(count)),
                                  return_exceptions=True)
    held = [connection for connection in opened if not isinstance(connection, BaseException)]
    failures = [str(error) for error in opened if isinstance(error, BaseException)]
    print(f"idle connections held: {len(held)} of {count}", flush=True)
    if failures:
        print(f"first failure: {failures[0]}", flush=True)

    stop = asyncio.Event()
    asyncio.get_running_loop().add_signal_handler(signal.SIGTERM, stop.set)
    await stop.wait()
    await asyncio.sleep(0.2)  # lets a close that is on its way arrive
    still_open = sum(1 for reader, _ in held if not reader.at_eof())
    print(f"idle connections still open at the end: {still_open} of {len(held)}", flush=True)


if __name__ == "__main__":
    asyncio.run(main(int(sys.argv[1]), int(sys.argv[2])))
