#!/usr/bin/env python3
"""Draws the battle dialogs' pictures: the title-bar buttons (close, back, help), the
link dialog's mode pictures and VS badge, the invitation dialog's row buttons, toggle,
search and empty-list pictures (UI/live/pk/dialogs/images/) and the random-match faces
(data/tavi/PK/random_bk/0.png to 7.png).  Run from anywhere; the output is committed, so
a build never runs it."""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
IMAGES = os.path.join(ROOT, "UI", "live", "pk", "dialogs", "images")
RANDOM = os.path.join(ROOT, "data", "tavi", "PK", "random_bk")

PINK = (243, 42, 121)
GREY = (82, 76, 89)
WHITE = (255, 255, 255)


def png(path, width, height, pixel):
    rows = b"".join(b"\0" + b"".join(struct.pack("4B", *pixel(x, y)) for x in range(width))
                    for y in range(height))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff))

    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" +
                chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / float(dx * dx + dy * dy)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def strokes(size, segments, colour, width=1.6, background=None):
    """A size x size picture of line segments (in 0..1 units) over an optional disc."""
    def pixel(x, y):
        u, v = (x + 0.5) / size, (y + 0.5) / size
        out = (0, 0, 0, 0)
        if background:
            r = math.hypot(u - 0.5, v - 0.5)
            if r <= 0.5:
                out = background + (255,)
        d = min(seg_dist(u * size, v * size, a * size, b * size, c * size, e * size)
                for a, b, c, e in segments)
        if d <= width:
            return colour + (255,)
        return out
    return pixel


def pill(width, height, fill, mark, mark_colour=WHITE):
    """A rounded button with a small symbol in its middle."""
    r = height / 2.0

    def pixel(x, y):
        cx = min(max(x + 0.5, r), width - r)
        if math.hypot(x + 0.5 - cx, y + 0.5 - r) > r:
            return (0, 0, 0, 0)
        u, v = (x + 0.5 - width / 2.0) / r, (y + 0.5 - r) / r
        for a, b, c, e in mark:
            if seg_dist(u, v, a, b, c, e) <= 0.14:
                return mark_colour + (255,)
        return fill + (255,)
    return pixel


def shade(colour, factor):
    return tuple(max(0, min(255, int(c * factor))) for c in colour)


PLUS = [(-0.5, 0, 0.5, 0), (0, -0.5, 0, 0.5)]
CROSS = [(-0.4, -0.4, 0.4, 0.4), (-0.4, 0.4, 0.4, -0.4)]
CHECK = [(-0.5, 0, -0.15, 0.4), (-0.15, 0.4, 0.5, -0.4)]
MINUS = [(-0.5, 0, 0.5, 0)]


def main():
    png(os.path.join(IMAGES, "close.png"), 20, 20,
        strokes(20, [(0.3, 0.3, 0.7, 0.7), (0.3, 0.7, 0.7, 0.3)], WHITE, 1.2))
    png(os.path.join(IMAGES, "back.png"), 20, 20,
        strokes(20, [(0.6, 0.25, 0.35, 0.5), (0.35, 0.5, 0.6, 0.75)], WHITE, 1.2))
    png(os.path.join(IMAGES, "help.png"), 20, 20,
        strokes(20, [(0.38, 0.35, 0.5, 0.25), (0.5, 0.25, 0.62, 0.35), (0.62, 0.35, 0.5, 0.5),
                     (0.5, 0.5, 0.5, 0.6), (0.5, 0.72, 0.5, 0.74)], WHITE, 1.2, GREY))
    png(os.path.join(IMAGES, "link", "pk_random.png"), 60, 60,
        strokes(60, [(0.3, 0.3, 0.7, 0.7), (0.3, 0.7, 0.7, 0.3), (0.55, 0.3, 0.7, 0.3),
                     (0.7, 0.7, 0.55, 0.7)], WHITE, 2.5, PINK))
    png(os.path.join(IMAGES, "link", "pk_friend.png"), 60, 60,
        strokes(60, [(0.35, 0.4, 0.45, 0.3), (0.45, 0.3, 0.55, 0.4), (0.3, 0.7, 0.7, 0.7),
                     (0.3, 0.7, 0.5, 0.5), (0.5, 0.5, 0.7, 0.7)], WHITE, 2.5, (121, 92, 243)))
    png(os.path.join(IMAGES, "link", "PK_VS.png"), 117, 96,
        lambda x, y: PINK + (255,) if (seg_dist(x, y, 40, 30, 50, 66) < 3 or
                                       seg_dist(x, y, 50, 66, 60, 30) < 3 or
                                       seg_dist(x, y, 80, 30, 64, 40) < 3 or
                                       seg_dist(x, y, 64, 40, 78, 56) < 3 or
                                       seg_dist(x, y, 78, 56, 62, 66) < 3) else (0, 0, 0, 0))
    friend = os.path.join(IMAGES, "invite_friend")
    png(os.path.join(friend, "search_line_edit.png"), 20, 20,
        lambda x, y: (133, 129, 138, 255) if (abs(math.hypot(x - 8.5, y - 8.5) - 5) < 1.2 or
                                              seg_dist(x, y, 12, 12, 16, 16) < 1.3)
        else (0, 0, 0, 0))
    png(os.path.join(friend, "list_empty.png"), 60, 60,
        strokes(60, [(0.25, 0.35, 0.75, 0.35), (0.25, 0.5, 0.75, 0.5), (0.25, 0.65, 0.6, 0.65)],
                (102, 97, 109), 2.0, (65, 58, 75)))
    png(os.path.join(friend, "accept_invite.png"), 16, 16,
        strokes(16, [(0.25, 0.5, 0.45, 0.7), (0.45, 0.7, 0.75, 0.3)], WHITE, 1.2, PINK))
    png(os.path.join(friend, "unaccept_invite.png"), 16, 16,
        lambda x, y: (133, 129, 138, 255) if abs(math.hypot(x - 7.5, y - 7.5) - 6.5) < 1.0
        else (0, 0, 0, 0))
    for name, fill, mark, width in (("invite", PINK, PLUS, 40), ("accept", PINK, CHECK, 40),
                                    ("refuse", GREY, CROSS, 40)):
        png(os.path.join(friend, name + ".png"), width, 20, pill(width, 20, fill, mark))
        png(os.path.join(friend, name + "-hover.png"), width, 20,
            pill(width, 20, shade(fill, 1.15), mark))
        png(os.path.join(friend, name + "-press.png"), width, 20,
            pill(width, 20, shade(fill, 0.85), mark))
    for suffix, factor in (("n", 1.0), ("h", 1.15), ("p", 0.85)):
        png(os.path.join(friend, "c-invite-%s.png" % suffix), 56, 20,
            pill(56, 20, shade(GREY, factor), MINUS))
    for i in range(8):
        hue = i / 8.0
        colour = tuple(int(128 + 100 * math.cos(2 * math.pi * (hue + k / 3.0))) for k in range(3))
        png(os.path.join(RANDOM, "%d.png" % i), 48, 48,
            strokes(48, [(0.35, 0.4, 0.36, 0.41), (0.64, 0.4, 0.65, 0.41),
                         (0.35, 0.62, 0.5, 0.7), (0.5, 0.7, 0.65, 0.62)], WHITE, 2.0, colour))


if __name__ == "__main__":
    main()
