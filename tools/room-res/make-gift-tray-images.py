#!/usr/bin/env python3
"""Draws the gift banners' backgrounds into UI/live/room/banners/images (compiled in through
gift-banners.qrc as ":/res/images/gift_tray/<n>.png"): for each banner effect number 0 to
6 a 226 x 56 rounded band, one colour per number, bright on the left and fading towards
the gift picture, with a light rim.  It reuses the beauty panel script's PNG writer and
shapes.  Run from the repository root; the output is committed, so a build never runs
it."""
import colorsys
import importlib.util
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "..", "UI", "live", "room", "banners", "images")

spec = importlib.util.spec_from_file_location(
    "beauty_images", os.path.join(HERE, "..", "beauty-res", "make-beauty-panel-images.py"))
art = importlib.util.module_from_spec(spec)
spec.loader.exec_module(art)

WIDTH, HEIGHT = 226, 56
# One hue per effect number: rose, orange, gold, green, teal, blue, violet.
HUES = [0.95, 0.07, 0.13, 0.33, 0.48, 0.60, 0.76]


def band(x, y):
    """Signed distance to the band: a rectangle with half-circle ends."""
    r = HEIGHT / 2
    cx = min(max(x, r), WIDTH - r)
    return math.hypot(x - cx, y - r) - r


def background(hue):
    deep = colorsys.hsv_to_rgb(hue, 0.85, 0.80)
    light = colorsys.hsv_to_rgb(hue, 0.55, 1.00)

    def pixel(x, y):
        a = art.cover(band(x, y))
        if a <= 0:
            return (0, 0, 0, 0)
        t = x / WIDTH
        rgb = [255 * (light[k] * (1 - t) + deep[k] * t) for k in range(3)]
        rim = art.cover(abs(band(x, y) + 1.0) - 0.8)
        rgb = [v * (1 - rim * 0.5) + 255 * rim * 0.5 for v in rgb]
        alpha = a * (0.95 - 0.35 * t)
        return tuple(int(round(v)) for v in rgb) + (int(round(alpha * 255)),)
    return pixel


def main():
    os.makedirs(OUT, exist_ok=True)
    for number, hue in enumerate(HUES):
        art.save(os.path.join(OUT, "%d.png" % number), WIDTH, background(hue), HEIGHT)
    with open(os.path.join(OUT, "..", "gift-banners.qrc"), "w") as qrc:
        qrc.write("<RCC>\n  <qresource prefix=\"/res/images/gift_tray\">\n")
        for number in range(len(HUES)):
            qrc.write("    <file alias=\"%d.png\">images/%d.png</file>\n" % (number, number))
        qrc.write("  </qresource>\n</RCC>\n")


if __name__ == "__main__":
    main()
