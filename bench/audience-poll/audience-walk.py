# The peer of bench-audience-poll: N times, curl fetches the online list and json.loads
# reads it, walking the fields the engine reads.  Prints the seconds taken.
import json, subprocess, sys, time

url, ca, resolve, polls = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
start = time.monotonic()
for _ in range(polls):
    body = subprocess.run(["curl", "-s", "--cacert", ca, "--resolve", resolve, url],
                          check=True, capture_output=True).stdout
    rows = []
    for row in json.loads(body)["data"]["lists"][:100]:
        rows.append((row["nickname"], row["taviid"], row["avatar"], row["sex"], row["age"],
                     row["fans_gototext"], [i["url"] for i in row.get("iconsWithSize", [])]))
    assert len(rows) == 100
print(time.monotonic() - start)
