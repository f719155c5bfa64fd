# The peer of bench-gift-catalogue: curl fetches the gift list, json.loads reads it into a
# dictionary as the catalogue stores it, and four threads look ids up in it; prints the
# elapsed seconds from the start of curl to the last lookup.
import json
import subprocess
import sys
import threading
import time

url, ca, resolve, lookups, products = sys.argv[1:6]
lookups = int(lookups)
products = int(products)

start = time.perf_counter()
body = subprocess.run(["curl", "-s", "--fail", "--cacert", ca, "--resolve", resolve, url],
                      check=True, stdout=subprocess.PIPE).stdout
reply = json.loads(body)
catalogue = {}
if reply.get("ec") == 0 and isinstance(reply.get("data"), dict):
    for item in reply["data"].get("products", []):
        catalogue.setdefault(item["productid"], (item["name"], item["simage"], item["price"] * 10))
if len(catalogue) != products:
    sys.exit("catalogue holds %d products" % len(catalogue))

missing = dict.fromkeys(("", "", -1))
def look(first, count):
    for i in range(first, first + count):
        catalogue.get("G%d" % (i % products), missing)

threads = [threading.Thread(target=look, args=(t * (lookups // 4), lookups // 4))
           for t in range(4)]
for t in threads:
    t.start()
for t in threads:
    t.join()
print("%.6f" % (time.perf_counter() - start))
