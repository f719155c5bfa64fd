#!/usr/bin/env python3
"""A vote companion's link written with Python websockets, for the local server's tests.

plug-client.py PORT COUNT: a wrong "Sauth" on one connection, then the right one (token
from TAVI_PLUG_TOKEN) on a second, then COUNT broadcasts; prints each text it receives as
one JSON string per line."""
import asyncio
import json
import os
import sys

import websockets


async def main(port, count):
    url = f"ws://127.0.0.1:{port}"
    async with websockets.connect(url) as ws:
        await ws.send(json.dumps({"msg_id": 1, "type": "Sauth", "data": {"token": "0" * 32}}))
        print(json.dumps(await ws.recv()), flush=True)
    async with websockets.connect(url, max_size=None) as ws:
        token = os.environ["TAVI_PLUG_TOKEN"]
        await ws.send(json.dumps({"msg_id": 1, "type": "Sauth", "data": {"token": token}}))
        print(json.dumps(await ws.recv()), flush=True)
        for _ in range(count):
            print(json.dumps(await ws.recv()), flush=True)


asyncio.run(asyncio.wait_for(main(int(sys.argv[1]), int(sys.argv[2])), 30))
