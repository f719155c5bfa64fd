#!/usr/bin/env python3
"""Draws the left tool bar's and the private-message windows' pictures into
UI/live/room/messages/images (compiled in through room-messages.qrc): the default head, the
private-message and watch-live buttons, and the message window's minimise, maximise and
close buttons.  It reuses the beauty panel script's PNG writer and shapes.  Run from the
repository root; the output is committed, so a build never runs it."""
import importlib.util
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "..", "UI", "live", "room", "messages", "images")

spec = importlib.util.spec_from_file_location(
    "beauty_images", os.path.join(HERE, "..", "beauty-res", "make-beauty-panel-images.py"))
art = importlib.util.module_from_spec(spec)
spec.loader.exec_module(art)

WHITE = (255, 255, 255)
SOFT = (200, 194, 210)
DARK = (92, 84, 104)
PINK = (243, 42, 121)


def segment(x0, y0, x1, y1, width):
    """Signed distance to a line segment of the given width."""
    def sdf(x, y):
        dx, dy = x1 - x0, y1 - y0
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy)))
        return math.hypot(x - (x0 + t * dx), y - (y0 + t * dy)) - width / 2
    return sdf


def triangle(points):
    def sdf(x, y):
        d = []
        for i in range(3):
            (ax, ay), (bx, by) = points[i], points[(i + 1) % 3]
            nx, ny = by - ay, -(bx - ax)
            length = math.hypot(nx, ny)
            d.append(((x - ax) * nx + (y - ay) * ny) / length)
        return max(d)
    return sdf


def union(*sdfs):
    return lambda x, y: min(f(x, y) for f in sdfs)


def save(name, size, layers):
    art.save(os.path.join(OUT, name), size, art.shape(layers, size))


def main():
    # Default head: a light disc with a head and shoulders.
    save("def-head-icon.png", 80, [
        (art.disc(40, 40, 40), SOFT),
        (art.disc(40, 32, 14), DARK),
        (lambda x, y: max(math.hypot(x - 40, y - 78) - 28, 40 - y + 10), DARK),
    ])
    # Private messages: a speech bubble with three dots.
    bubble = union(art.bar(8, 10, 32, 28), triangle([(12, 27), (20, 27), (12, 34)]))
    save("personal_msg.png", 40, [
        (bubble, WHITE),
        (art.disc(14, 19, 2), DARK), (art.disc(20, 19, 2), DARK), (art.disc(26, 19, 2), DARK),
    ])
    # Watch live: a play mark in a ring.
    save("watch_live.png", 40, [
        (art.ring(20, 20, 16, 2.5), WHITE),
        (triangle([(16, 12), (28, 20), (16, 28)]), PINK),
    ])
    save("min.png", 24, [(art.bar(6, 11, 18, 13), SOFT)])
    save("max.png", 24, [(lambda x, y: abs(art.bar(7, 7, 17, 17)(x, y)) - 0.8, SOFT)])
    save("close.png", 12, [(union(segment(2, 2, 10, 10, 1.6), segment(10, 2, 2, 10, 1.6)),
                            DARK)])


if __name__ == "__main__":
    main()
