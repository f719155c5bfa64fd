#!/usr/bin/env python3
"""A Python model of the gift banners' queue insertion and dispatch pass, with the same
made-up gift stream and the same row timing as bench-gift-banners.  Prints one line:
"<assignments> <fnv-1a 64 of the assignment sequence> <seconds>", the seconds covering
insertion, passes and rows only."""
import sys
import time

LARGE, SMALL, NONE = 0, 1, 2
MAX_QUEUED = 50
COMBO_WAIT = 1000
STEP_MS = 50
PER_STEP = 5
FNV_OFFSET, FNV_PRIME, MASK = 0xcbf29ce484222325, 0x100000001b3, (1 << 64) - 1


class Tray:
    __slots__ = ("index", "time", "sender", "product", "buy_time", "weight")


def entries(count):
    """The gift stream: an LCG picks sender, product and weight; combos count up."""
    state = 12345
    counts = {}
    out = []
    for i in range(count):
        state = (state * 6364136223846793005 + 1442695040888963407) & MASK
        r = state >> 33
        t = Tray()
        t.index = i
        t.time = i // 3
        t.sender = "s%d" % (r % 40)
        t.product = "" if r % 50 == 7 else "P%d" % ((r >> 8) % 5)
        t.weight = int((r >> 16) % 200) - 5
        key = (t.sender, t.product)
        counts[key] = counts.get(key, 0) + 1
        t.buy_time = counts[key]
        out.append(t)
    return out


def banner_class(t):
    if not t.product or t.weight < 0:
        return NONE
    return LARGE if t.weight >= 99 else SMALL


def insert(queue, t):
    at = len(queue)
    for k, q in enumerate(queue):
        if q.weight < t.weight or (q.weight == t.weight and t.time < q.time):
            at = k
            break
    queue.insert(at, t)
    while len(queue) > MAX_QUEUED:
        queue.pop()


class Row:
    """Busy, class, set time and shown entry, and the nominal animation times."""

    def __init__(self):
        self.busy = False
        self.cls = NONE
        self.set_time = 0
        self.shown = None
        self.state = 6
        self.slide_end = self.count_start = self.hold_start = self.hold = 0

    def idle(self):
        return not self.busy and self.cls == NONE

    def advance(self, now):
        if not self.busy:
            return
        if now >= self.hold_start + self.hold + 1000:
            self.busy, self.cls, self.shown, self.state = False, NONE, None, 5
        elif now >= self.hold_start + self.hold:
            self.state = 4
        elif now < self.slide_end:
            self.state = 0
        elif now < self.count_start + 300:
            self.state = 2
        else:
            self.state = 3

    def start(self, now, continuation):
        if continuation:
            self.count_start = self.hold_start = now
            self.state = 2
        else:
            self.hold = 7000 if self.cls == LARGE else 3000
            self.hold_start = now
            self.slide_end = self.count_start = now + 1000
            self.state = 0


def dispatch_pass(queue, rows, now, shown):
    blocked = [False, False, False]

    def show(row, t, continuation):
        r = rows[row]
        r.busy, r.shown, r.cls, r.set_time = True, t, banner_class(t), now
        shown.append((row, t, continuation))
        queue.remove(t)

    def first_idle():
        for k in range(3):
            if rows[k].idle():
                return k
        return -1

    def counting(cls):
        return sum(1 for r in rows if not r.idle() and r.cls == cls)

    def shows(k, cls):
        return not rows[k].idle() and rows[k].cls == cls

    def show_on_first_idle(t):
        k = first_idle()
        if k < 0:
            return False
        blocked[0] = False
        show(k, t, False)
        return True

    def block_lightest_small(t):
        lightest = -1
        for k in range(3):
            if shows(k, SMALL) and rows[k].shown and (
                    lightest < 0 or rows[k].shown.weight < rows[lightest].shown.weight):
                lightest = k
        if lightest >= 0 and rows[lightest].shown.weight < t.weight:
            blocked[lightest] = True

    def small(t):
        for k in range(3):
            s = rows[k].shown
            if not s or s.sender != t.sender or s.product != t.product or s.buy_time >= t.buy_time:
                continue
            if (not blocked[k] and ((now - rows[k].set_time) & 0xffffffff) >= COMBO_WAIT
                    and rows[k].state == 3):
                show(k, t, True)
            return
        if counting(LARGE) > 0:
            if any(banner_class(q) == LARGE for q in queue):
                if rows[2].idle():
                    show(2, t, False)
                elif rows[2].shown and rows[2].shown.weight < t.weight:
                    blocked[2] = True
                return
            if counting(SMALL) == 0:
                show_on_first_idle(t)
            else:
                block_lightest_small(t)
            return
        n = counting(SMALL)
        if n == 3:
            return
        if n == 2 or not show_on_first_idle(t):
            block_lightest_small(t)

    def large(t):
        def gives_way(k):
            return shows(k, SMALL) or (shows(k, LARGE) and rows[k].state >= 4)
        if not rows[0].idle() and not rows[1].idle():
            if shows(0, SMALL):
                blocked[0] = True
            elif shows(1, SMALL):
                blocked[1] = True
        elif not rows[0].idle():
            if gives_way(0):
                blocked[1] = False
                show(1, t, False)
        elif rows[1].idle() or gives_way(1):
            blocked[0] = False
            show(0, t, False)

    previous = None
    groups = 0
    for t in list(queue):
        if rows[0].idle() and rows[1].idle() and rows[2].idle():
            show(0, t, False)
        else:
            c = banner_class(t)
            if c == SMALL:
                small(t)
            elif c == LARGE:
                large(t)
        if previous is not None and (previous.sender != t.sender or previous.weight != t.weight):
            groups += 1
        previous = t
        if groups == 3:
            break


def run(stream):
    queue, rows = [], [Row(), Row(), Row()]
    digest, count, now, k = FNV_OFFSET, 0, 0, 0
    while k < len(stream) or queue:
        for t in stream[k:k + PER_STEP]:
            insert(queue, t)
        k += PER_STEP
        for r in rows:
            r.advance(now)
        shown = []
        if queue:
            dispatch_pass(queue, rows, now, shown)
        for row, t, continuation in shown:
            rows[row].start(now, continuation)
            for value in (row, t.index, int(continuation)):
                for byte in value.to_bytes(4, "little"):
                    digest = ((digest ^ byte) * FNV_PRIME) & MASK
            count += 1
        now += STEP_MS
    return count, digest


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 100000
    stream = entries(n)
    start = time.perf_counter()
    count, digest = run(stream)
    print(count, "%016x" % digest, "%.6f" % (time.perf_counter() - start))


if __name__ == "__main__":
    main()
