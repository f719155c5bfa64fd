#!/usr/bin/env python3
"""The peer of the vote-commands benchmark: a Python websockets server on 127.0.0.1.

text-server.py COUNT TEXT: listens on a free port and prints "port N"; answers the client's
"Sauth", then on a line "go" on standard input sends TEXT COUNT times, and ends when the
client has gone."""
import asyncio
import json
import sys

import websockets


async def main(count, text):
    loop = asyncio.get_running_loop()
    done = loop.create_future()

    async def serve(ws):
        await ws.recv()
        await ws.send(json.dumps({"type": "sauth_ret", "ec": 0}))
        await loop.run_in_executor(None, sys.stdin.readline)
        for _ in range(count):
            await ws.send(text)
        await ws.wait_closed()
        done.set_result(True)

    async with websockets.serve(serve, "127.0.0.1", 0, max_size=None) as server:
        port = server.sockets[0].getsockname()[1]
        print(f"port {port}", flush=True)
        await done


asyncio.run(asyncio.wait_for(main(int(sys.argv[1]), sys.argv[2]), 300))
