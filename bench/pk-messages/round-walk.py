# The peer of bench-pk-messages: json.loads of the same "RoundPkInfo" message N times with
# the same field walk PKApi's parser makes, printing the elapsed seconds.
import json
import sys
import time

TEXT_KEYS = ("resourceUrl", "firstBloodText", "firstBloodAction")
INT_KEYS = ("stage", "status", "time", "score", "oppScore", "round", "ret", "firstBlood",
            "strikeRemainTime", "strikeTotalTime", "timestamp", "isLimitTime")
FLOAT_KEYS = ("strikeTimes", "firstBloodTimes")
RANK_KEYS = ("taviid", "avatarBorder", "score", "avatar", "cardGoto")
MVP_KEYS = ("mvpTitle", "mvpTitleDesc", "svgaUrl", "percentDesc")
GROUP_KEYS = ("msgid", "taviid", "roomid", "v", "nick")


def text(obj, key):
    value = obj.get(key)
    return value if isinstance(value, str) else ""


def number(obj, key):
    value = obj.get(key)
    return int(value) if isinstance(value, (int, float)) else 0


def ranks(mvp, key):
    items = mvp.get(key)
    if not isinstance(items, list) or len(items) != 3:
        return [dict.fromkeys(RANK_KEYS, "") for _ in range(3)]
    return [{k: text(item, k) for k in RANK_KEYS} for item in items]


def walk(root):
    groups = []
    for g in root.get("groups", []):
        group = {k: text(g, k) for k in GROUP_KEYS}
        units = []
        for u in g.get("units", []):
            d = u.get("RoundPkInfo.roundPkInfo", {})
            data = {k: text(d, k) for k in TEXT_KEYS}
            data.update({k: number(d, k) for k in INT_KEYS})
            data.update({k: float(d.get(k, 0)) for k in FLOAT_KEYS})
            data["starRet"] = [int(x) for x in d.get("starRet", [])]
            data["oppRet"] = [int(x) for x in d.get("oppRet", [])]
            mvp = d.get("mvpInfo")
            if mvp is not None:
                data["mvp"] = {k: text(mvp, k) for k in MVP_KEYS}
                data["left"] = ranks(mvp, "leftRank")
                data["right"] = ranks(mvp, "rightRank")
            units.append({"type": text(u, "type"), "trace": number(u, "uploadTraceData"),
                          "data": data})
        group["units"] = units
        group["is_broadcast_msg"] = number(g, "is_broadcast_msg")
        group["needUploadMsgId"] = number(g, "needUploadMsgId")
        groups.append(group)
    return groups, number(root, "server_time")


def main():
    count = int(sys.argv[1])
    with open(sys.argv[2], encoding="utf-8") as f:
        message = f.read()
    start = time.perf_counter()
    walked = 0
    for _ in range(count):
        groups, _ = walk(json.loads(message))
        walked += len(groups)
    print(time.perf_counter() - start, walked)


main()
