#!/usr/bin/env python3
"""The vote companion's peer in the dispatch benchmark: a Python websockets client of the
studio's local server. walk-client.py PORT COUNT KEYWORD: authenticates with
TAVI_PLUG_TOKEN, prints "ready", then receives COUNT texts, walks each with json.loads as
the companion does (groups, msgid, units, the chat text) counting the texts equal to
KEYWORD, and prints "done <count>"."""
import asyncio
import json
import os
import sys

import websockets


async def main(port, count, keyword):
    async with websockets.connect(f"ws://127.0.0.1:{port}", max_size=None) as ws:
        token = os.environ["TAVI_PLUG_TOKEN"]
        await ws.send(json.dumps({"msg_id": 1, "type": "Sauth", "data": {"token": token}}))
        await ws.recv()
        print("ready", flush=True)
        last, votes = "none", 0
        for _ in range(count):
            message = json.loads(await ws.recv())
            if message.get("type") != "group":
                continue
            for item in message.get("groups", []):
                msgid = item.get("msgid")
                if msgid is not None:
                    if msgid == last:
                        break
                    last = msgid
                for unit in item.get("units") or []:
                    if unit.get("type") == "Message":
                        data = unit.get("Msg.Message.data") or {}
                        if data.get("text") == keyword:
                            votes += 1
        print(f"done {votes}", flush=True)


asyncio.run(asyncio.wait_for(main(int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]), 300))
