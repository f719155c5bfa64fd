#!/usr/bin/env python3
"""Draws the room chat's pictures into UI/live/room/chat/images: the emoji pictures
tvem0.png to tvem92.png without tvem50.png (a face per index, 50 x 50), the wealth-level
badges 0.png to 60.png (the level's number on a coloured badge, 56 x 28) and the docked
chat's button picture UI/danmu.png (a speech bubble, 60 x 60), and the resource list
chat.qrc.  Run from the repository root; the output is committed, so a build never runs
it."""
import colorsys
import math
import os
import struct
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "UI", "live",
                    "room", "chat")

DIGITS = {  # 3 x 5 pixel digits
    "0": ["111", "101", "101", "101", "111"], "1": ["010", "110", "010", "010", "111"],
    "2": ["111", "001", "111", "100", "111"], "3": ["111", "001", "111", "001", "111"],
    "4": ["101", "101", "111", "001", "001"], "5": ["111", "100", "111", "001", "111"],
    "6": ["111", "100", "111", "101", "111"], "7": ["111", "001", "010", "010", "010"],
    "8": ["111", "101", "111", "101", "111"], "9": ["111", "101", "111", "001", "111"],
}


def png(path, width, height, pixel):
    rows = b"".join(b"\0" + b"".join(struct.pack("4B", *pixel(x, y)) for x in range(width))
                    for y in range(height))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff))

    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def rgb(hue, sat, val):
    return tuple(int(c * 255) for c in colorsys.hsv_to_rgb(hue, sat, val))


def emoji(index):
    face = rgb((index * 0.137) % 1.0, 0.75, 1.0)
    mouth = index % 4

    def pixel(x, y):
        cx, cy = x - 24.5, y - 24.5
        r = math.hypot(cx, cy)
        if r > 24:
            return (0, 0, 0, 0)
        if r > 22:
            return (60, 40, 20, 255)
        for ex in (-9, 9):  # eyes
            if math.hypot(cx - ex, cy + 7) < 3.5:
                return (40, 30, 30, 255)
        if mouth == 0 and 9 < math.hypot(cx, cy - 2) < 12 and cy > 4:  # smile
            return (40, 30, 30, 255)
        if mouth == 1 and abs(cy - 11) < 2 and abs(cx) < 10:  # flat
            return (40, 30, 30, 255)
        if mouth == 2 and math.hypot(cx, cy - 10) < 5:  # open
            return (120, 20, 40, 255)
        if mouth == 3 and 9 < math.hypot(cx, cy - 20) < 12 and cy < 12:  # frown
            return (40, 30, 30, 255)
        return face + (255,)

    return pixel


def level(number):
    text = str(number)
    colour = rgb((number / 61.0 * 0.8) % 1.0, 0.8, 0.85)
    scale = 3
    text_w = len(text) * 4 * scale - scale
    x0, y0 = (56 - text_w) // 2 + 6, (28 - 5 * scale) // 2

    def pixel(x, y):
        inside = 3 <= x <= 52 and 2 <= y <= 25
        corner = min(x - 3, 52 - x) < 4 and min(y - 2, 25 - y) < 4 and \
            math.hypot(min(x - 3, 52 - x) - 4, min(y - 2, 25 - y) - 4) > 4
        if not inside or corner:
            return (0, 0, 0, 0)
        if 7 <= x <= 12 and 8 <= y <= 19 and abs(x - 9.5) + abs(y - 13.5) < 5:  # diamond
            return (255, 240, 160, 255)
        gx, gy = x - x0, y - y0
        if 0 <= gy < 5 * scale and gx >= 0:
            cell, col = divmod(gx // scale, 4)
            if cell < len(text) and col < 3 and DIGITS[text[cell]][gy // scale][col] == "1":
                return (255, 255, 255, 255)
        return colour + (255,)

    return pixel


def bubble(x, y):
    cx, cy = (x - 30) / 22.0, (y - 26) / 16.0
    if cx * cx + cy * cy <= 1 or (18 <= x <= 26 and 38 <= y <= 50 and x - 18 >= (y - 38) * 0.6):
        if abs(y - 26) < 2 and (abs(x - 20) < 3 or abs(x - 30) < 3 or abs(x - 40) < 3):
            return (38, 35, 44, 255)
        return (243, 42, 121, 255)
    return (0, 0, 0, 0)


def main():
    files = []
    for i in range(93):
        if i == 50:
            continue
        name = "images/emoji/tavi/tvem%d.png" % i
        png(os.path.join(ROOT, name), 50, 50, emoji(i))
        files.append(("/emoji/tavi", name))
    for n in range(61):
        name = "images/rich-level/%d.png" % n
        png(os.path.join(ROOT, name), 56, 28, level(n))
        files.append(("/rich_level", name))
    png(os.path.join(ROOT, "images/UI/danmu.png"), 60, 60, bubble)
    files.append(("/res/images", "images/UI/danmu.png"))
    with open(os.path.join(ROOT, "chat.qrc"), "w") as f:
        f.write("<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n")
        for prefix in ("/emoji/tavi", "/rich_level", "/res/images"):
            f.write("  <qresource prefix=\"%s\">\n" % prefix)
            for p, name in files:
                if p == prefix:
                    alias = name[len("images/"):] if prefix == "/res/images" else name
                    f.write("    <file alias=\"%s\">%s</file>\n" % (alias, name))
            f.write("  </qresource>\n")
        f.write("</RCC>\n")


main()
