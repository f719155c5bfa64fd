#!/usr/bin/env python3
"""The vote companion's end of the studio's local link, written with Python websockets, for
the vote counter's tests and benchmark.

vote-client.py PORT [COUNT]: signs in with "Sauth" and TAVI_PLUG_TOKEN, prints "ready" once
the answer came, then prints every text it receives, one a line; with COUNT it prints only
"done COUNT" after COUNT texts and ends.  It ends on "plug_stop" too, and after 120 s."""
import asyncio
import json
import os
import sys

import websockets


async def main(port, count):
    async with websockets.connect(f"ws://127.0.0.1:{port}", max_size=None) as ws:
        token = os.environ["TAVI_PLUG_TOKEN"]
        await ws.send(json.dumps({"msg_id": 1, "type": "Sauth", "data": {"token": token}}))
        await ws.recv()
        print("ready", flush=True)
        received = 0
        while count is None or received < count:
            text = await ws.recv()
            received += 1
            if count is None:
                print(text, flush=True)
                if json.loads(text).get("type") == "plug_stop":
                    break
        if count is not None:
            print(f"done {received}", flush=True)


count = int(sys.argv[2]) if len(sys.argv) > 2 else None
asyncio.run(asyncio.wait_for(main(int(sys.argv[1]), count), 120))
