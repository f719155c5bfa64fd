#!/usr/bin/env python3
"""Writes the beauty panel's own images into UI/live/beauty/images/beauty (compiled into the
program as the ":/beauty/images/beauty/..." resources): the slider handle, the sixteen
retouch row icons, the filter row icon and the panel's buttons, each a small RGBA PNG
drawn here from circles and bars.  Run from the repository root; the output is
committed, so a build never runs it."""
import math
import os
import struct
import sys
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "UI", "live",
                    "beauty")

GREY = (168, 167, 170)
PINK = (243, 42, 121)
WHITE = (233, 233, 234)

ROW_ICONS = ["mei-bai", "mo-pi", "shou-lian", "da_yan", "xiao-lian", "zhai-lian",
             "shou-quan-gu", "shou-bi", "chang-bi", "zui-xing", "xia-ba", "e-tou",
             "hei-yan-quan", "xia-he-gu", "fa-ling-wen", "rui-hua"]


def save(path, size, pixel, height=None):
    """Writes a size x height (default square) PNG whose pixel (x, y) is
    pixel(x + 0.5, y + 0.5) as RGBA."""
    height = height or size
    rows = []
    for y in range(height):
        row = bytearray([0])
        for x in range(size):
            row += bytes(pixel(x + 0.5, y + 0.5))
        rows.append(bytes(row))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, height, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")
    full = os.path.join(ROOT, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "wb") as f:
        f.write(data)


def cover(d, edge=0.5):
    """Coverage of a shape whose signed distance is d (negative inside), antialiased."""
    return max(0.0, min(1.0, edge - d))


def shape(layers, size):
    """A pixel function over layers of (signed-distance function, rgb), later on top."""
    def pixel(x, y):
        out = [0.0, 0.0, 0.0, 0.0]
        for sdf, rgb in layers:
            a = cover(sdf(x, y))
            for k in range(3):
                out[k] = out[k] * (1 - a) + rgb[k] * a
            out[3] = out[3] * (1 - a) + a
        alpha = out[3]
        if alpha <= 0:
            return (0, 0, 0, 0)
        return tuple(int(round(v)) for v in out[:3]) + (int(round(alpha * 255)),)
    return pixel


def disc(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def ring(cx, cy, r, width):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) - width / 2


def bar(x0, y0, x1, y1):
    return lambda x, y: max(x0 - x, x - x1, y0 - y, y - y1)


def row_icon(index):
    """A 16 x 16 grey ring with index + 1 marks round its inside (1 to 16 marks)."""
    layers = [(ring(8, 8, 6.5, 1.2), GREY)]
    marks = index + 1
    for m in range(marks):
        angle = 2 * math.pi * m / marks - math.pi / 2
        layers.append((disc(8 + 3.6 * math.cos(angle), 8 + 3.6 * math.sin(angle), 0.9), GREY))
    return shape(layers, 16)


MAKEUP_KINDS = ["kou_hong", "yan_zhuang", "sai_hong", "xiu_rong", "mei_mao", "mei_tong"]


def chevron(up):
    """A 10 x 10 grey chevron pointing up (folded) or down (unfolded)."""
    def sdf(x, y):
        yy = 10 - y if up else y
        return abs(abs(x - 5) - (yy - 2.5)) / 1.41 - 0.7 if 2 <= yy <= 7.5 else 9
    return shape([(sdf, GREY)], 10)


def switch(on):
    """An 80 x 36 switch: a rounded track, pink when on, with the knob at its end."""
    track = (243, 42, 121) if on else (92, 90, 96)
    knob_x = 62 if on else 18
    def pill(x, y):
        cx = min(max(x, 18), 62)
        return math.hypot(x - cx, y - 18) - 16
    return shape([(pill, track), (disc(knob_x, 18, 12), WHITE)], 80)


def main():
    base = "images/beauty"
    save(base + "/beauty_param/slider_pos.png", 20,
         shape([(disc(10, 10, 9), PINK), (disc(10, 10, 6), WHITE)], 20))
    for i, name in enumerate(ROW_ICONS):
        save("%s/beauty_param/%s.png" % (base, name), 16, row_icon(i))
    save(base + "/style_makeup/lv-jing.png", 16,
         shape([(disc(6, 7, 4.5), (243, 120, 160)), (disc(10, 7, 4.5), (120, 170, 243)),
                (disc(8, 10.5, 4.5), (150, 220, 140))], 16))
    for k, name in enumerate(MAKEUP_KINDS):
        save("%s/beauty_makeup/%s.png" % (base, name), 16, row_icon(k + 1))
    save(base + "/beauty_makeup/fold.png", 10, chevron(True))
    save(base + "/beauty_makeup/un_fold.png", 10, chevron(False))
    save(base + "/style_makeup/zhuang-rong.png", 16,
         shape([(ring(8, 8, 6, 1.4), (243, 120, 160)), (disc(8, 8, 2.5), (243, 120, 160))], 16))
    save(base + "/beauty_param/reset.png", 20,
         shape([(ring(10, 10, 6.5, 1.6), GREY), (bar(10, 2, 14, 6), (49, 46, 54))], 20))
    save(base + "/kai-guan-kai.png", 80, switch(True), 36)
    save(base + "/kai-guan-guan.png", 80, switch(False), 36)
    return 0


if __name__ == "__main__":
    sys.exit(main())
