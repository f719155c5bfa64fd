#!/usr/bin/env python3
"""Writes the shipped beauty resource tree data/tavi/beauty_res: the default beauty
configuration "beautyConfig.json", one folder per composer node, LUT filter and make-up
style (each with a small marker or the tint the effect SDK stand-in reads) and the round
button icons of filters, make-up items and styles (48 x 48 PNG, drawn here).  A filter's
icon is the sample portrait drawn here put through that filter's tint, so each button
previews its look; a make-up item's disc is the colour its name says, a style's disc and
tint follow its name (warm, fair, deep...).  Run from
the repository root; the output is committed, so a build never runs it."""
import json
import os
import struct
import sys
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data", "tavi",
                    "beauty_res")
COMPOSE = "byte/material/ComposeMakeup.bundle/ComposeMakeup"

FILTERS = [  # id, LUT folder, name
    ("TV_origin", "", "原图"), ("TV_bx", "Filter_01_38", "白皙"), ("TV_ny", "Filter_17_04", "奶油"),
    ("TV_yq", "Filter_03_20", "元气"), ("TV_jg", "Filter_04_12", "胶片"), ("TV_llt", "Filter_05_10", "拿铁"),
    ("TV_mt", "Filter_06_03", "蜜桃"), ("TV_mkl", "Filter_07_06", "马卡龙"), ("TV_pm", "Filter_08_17", "泡沫"),
    ("TV_yh", "Filter_09_19", "樱花"), ("TV_ms", "Filter_10_11", "慕斯"), ("TV_wy", "Filter_11_09", "物语"),
    ("TV_bhd", "Filter_12_08", "北海道"), ("TV_rz", "Filter_13_02", "日杂"), ("TV_xyt", "Filter_14_15", "夕阳"),
    ("TV_jm", "Filter_15_07", "静谧"), ("TV_jp", "Filter_16_13", "胶片二"), ("TV_jr", "Filter_18_18", "假日"),
    ("TV_hc", "Filter_19_37", "红茶"), ("TV_jld", "Filter_20_05", "焦糖"), ("TV_ts", "Filter_21_01", "甜食"),
    ("TV_hb", "Filter_22_16", "海边"), ("TV_wr", "Filter_23_Po1", "温柔"), ("TV_lact", "Filter_24_Po2", "拉茶"),
    ("TV_cj", "Filter_25_Po3", "春季"), ("TV_ad", "Filter_26_Po4", "暗调"), ("TV_nc", "Filter_27_Po5", "奶茶"),
    ("TV_soft", "Filter_28_Po6", "柔和"), ("TV_xy", "Filter_29_Po7", "夏夜"), ("TV_ly", "Filter_30_Po8", "绿意"),
    ("TV_hbrx", "Filter_31_Po9", "海滨日夕"), ("TV_gjh", "Filter_32_Po10", "古迹"), ("TV_hd", "Filter_33_L1", "黑白"),
    ("TV_qx", "Filter_34_L2", "清新"), ("TV_ys", "Filter_35_L3", "雨时"), ("TV_hz", "Filter_36_L4", "怀旧"),
    ("TV_qt", "Filter_37_L5", "晴天"), ("TV_zr2", "Filter_38_F1", "自然"), ("TV_sd", "Filter_39_F2", "深调"),
    ("TV_jz", "Filter_40_F3", "金盏"), ("TV_ss", "Filter_41_F4", "盛夏"), ("TV_cw", "Filter_42_F5", "橙雾"),
    ("TV_msjp", "Filter_43_S1", "美式胶片"), ("TV_hsfg", "Filter_44_S2", "红色复古"), ("TV_lt", "Filter_45_S3", "旅途"),
    ("TV_ns", "Filter_46_S4", "暖色"), ("TV_ldjp", "Filter_47_S5", "蓝调胶片"),
]

BEAUTY = [  # id, key, name, default
    ("Beauty_beautyLive", "whiten", "美白", 0.3),
    ("Beauty_beautyLive", "smooth", "磨皮", 0.5),
    ("Reshape_ReshapeLive", "Internal_Deform_Overall", "瘦脸", 0.0),
    ("Reshape_ReshapeLive", "Internal_Deform_Eye", "大眼", 0.0),
    ("Reshape_ReshapeLive", "Internal_Deform_Face", "小脸", 0.0),
    ("Reshape_ReshapeLive", "Internal_Deform_CutFace", "窄脸", 0.0),
    ("Reshape_ReshapeLive", "Internal_Deform_Zoom_Cheekbone", "瘦颧骨", 0.0),
    ("Reshape_ReshapeLive", "Internal_Deform_Nose", "瘦鼻", 0.0),
    ("Reshape_ReshapeLive", "Internal_Deform_MovNose", "长鼻", 0.0),
    ("Reshape_ReshapeLive", "Internal_Deform_ZoomMouth", "嘴型", 0.0),
    ("Reshape_ReshapeLive", "Internal_Deform_Chin", "下巴", 0.0),
    ("Reshape_ReshapeLive", "Internal_Deform_Forehead", "额头", 0.0),
    ("Reshape_beauty4Items", "BEF_BEAUTY_REMOVE_POUCH", "黑眼圈", 0.0),
    ("Reshape_ReshapeLive", "Internal_Deform_Zoom_Jawbone", "下颌骨", 0.0),
    ("Reshape_beauty4Items", "BEF_BEAUTY_SMILES_FOLDS", "法令纹", 0.0),
    ("Beauty_beautyLive", "sharp", "锐化", 0.0),
]
# Keys whose range is -1 to 1 (the face shape can move both ways).
TWO_WAY = {"Internal_Deform_MovNose", "Internal_Deform_ZoomMouth", "Internal_Deform_Chin",
           "Internal_Deform_Forehead"}

MAKEUP = [  # kind key, name, folder, items as (id, display name, disc colour the name says)
    ("Internal_Makeup_Lips", "口红", "lip", [
        ("fuguhong", "复古红", (164, 30, 42)), ("shaonvfen", "少女粉", (242, 142, 172)),
        ("yuanqiju", "元气橘", (246, 122, 48)), ("xiyouse", "西柚色", (240, 104, 92)),
        ("xiguahong", "西瓜红", (232, 58, 76)), ("sironghong", "丝绒红", (136, 18, 40)),
        ("zangjuse", "脏橘色", (192, 104, 64)), ("meizise", "梅子色", (128, 38, 80)),
        ("shanhuse", "珊瑚色", (248, 122, 100)), ("doushafen", "豆沙粉", (194, 122, 124))]),
    ("Internal_Makeup_Eye", "眼妆", "eyeshadow", [
        ("dadizong", "大地棕", (128, 88, 58)), ("wanxiahong", "晚霞红", (222, 88, 68)),
        ("shaonvfen", "少女粉", (240, 150, 176)), ("qizhifen", "气质粉", (212, 140, 152)),
        ("meizihong", "莓子红", (168, 38, 70)), ("jiaotangzong", "焦糖棕", (174, 108, 58)),
        ("yuanqiju", "元气橘", (245, 130, 58)), ("naichase", "奶茶色", (198, 160, 124))]),
    ("Internal_Makeup_Blusher", "腮红", "blush", [
        ("weixun", "微醺", (236, 128, 140)), ("richang", "日常", (240, 166, 160)),
        ("mitao", "蜜桃", (250, 160, 140)), ("tiancheng", "甜橙", (250, 150, 80)),
        ("qiaopi", "俏皮", (246, 120, 150)), ("xinji", "心机", (226, 140, 128)),
        ("shaishang", "晒伤", (214, 94, 78))]),
    ("Internal_Makeup_Facial", "修容", "facial", [
        ("xiurong01", "修容一", (150, 110, 86)), ("xiurong02", "修容二", (136, 100, 80)),
        ("xiurong03", "修容三", (120, 90, 70)), ("xiurong04", "修容四", (166, 126, 96))]),
    ("Internal_Makeup_Brow", "眉毛", "eyebrow", [
        ("BR01", "棕色眉", (110, 74, 50)), ("BK01", "黑色眉一", (38, 34, 34)),
        ("BK02", "黑色眉二", (54, 48, 46)), ("BK03", "黑色眉三", (70, 62, 58))]),
    ("Internal_Makeup_Pupil", "美瞳", "pupil", [
        ("hunxuezong", "混血棕", (140, 96, 60)), ("kekezong", "可可棕", (108, 74, 50)),
        ("mitaofen", "蜜桃粉", (236, 150, 150)), ("shuiguanghei", "水光黑", (30, 30, 36)),
        ("xingkonglan", "星空蓝", (50, 82, 172)), ("chujianhui", "初见灰", (140, 140, 150))]),
]

STYLES = [  # id, folder, name, tint gains that follow the name (red, green, blue)
    ("MakeupStyle_QS", "qise", "奇色", (1.15, 0.90, 1.15)),
    ("MakeupStyle_BX", "baixi", "白皙", (1.15, 1.15, 1.15)),
    ("MakeupStyle_SS", "shensui", "深邃", (0.85, 0.80, 0.85)),
    ("MakeupStyle_HX", "hanxi", "韩系", (1.10, 1.00, 1.05)),
    ("MakeupStyle_CW", "cwei", "C位", (1.20, 0.95, 0.95)),
    ("MakeupStyle_TM", "tianmei", "甜美", (1.15, 1.00, 1.05)),
    ("MakeupStyle_ZG", "zhigan", "质感", (1.00, 0.95, 0.90)),
    ("MakeupStyle_NN", "nuannan", "暖男", (1.10, 1.00, 0.85)),
    ("MakeupStyle_YQ", "yuanqi", "元气", (1.15, 1.05, 0.90)),
    ("MakeupStyle_DM", "duanmei", "断眉", (0.95, 0.95, 0.95)),
    ("MakeupStyle_WN", "wennuan", "温暖", (1.15, 1.00, 0.80)),
    ("MakeupStyle_YY", "youya", "优雅", (1.05, 0.95, 1.05)),
    ("MakeupStyle_OM", "oumei", "欧美", (1.10, 0.90, 0.85)),
    ("MakeupStyle_AD", "aidou", "爱豆", (1.10, 1.00, 1.10)),
]


def tint(index, count):
    """Three gains around 1.0 that walk round the colour wheel."""
    import math
    angle = 2.0 * math.pi * index / max(1, count)
    return tuple(round(1.0 + 0.25 * math.cos(angle + k * 2.0 * math.pi / 3.0), 2) for k in range(3))


def write(path, text):
    path = os.path.join(ROOT, path)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


ICON = 48


def png(path, rgb, ring):
    """A 48 x 48 round swatch of rgb with a ring of colour ring, transparent outside."""
    pixels = []
    for y in range(ICON):
        for x in range(ICON):
            d = ((x - 23.5) ** 2 + (y - 23.5) ** 2) ** 0.5
            if d <= 20.0:
                pixels.append(tuple(rgb) + (255,))
            elif d <= 23.0:
                pixels.append(tuple(ring) + (255,))
            else:
                pixels.append((0, 0, 0, 0))
    write_png(path, pixels)


def in_ellipse(u, v, cu, cv, ru, rv):
    return ((u - cu) / ru) ** 2 + ((v - cv) / rv) ** 2 <= 1.0


def portrait_at(u, v):
    """The sample portrait's colour at (u, v), both 0 to 1: a head and shoulders on a sky."""
    skin, hair, cloth = (240, 198, 168), (66, 42, 32), (72, 96, 168)
    colour = (int(110 + 90 * v), int(160 + 60 * v), int(215 + 20 * v))
    if in_ellipse(u, v, 0.5, 1.08, 0.44, 0.30):
        return cloth
    if 0.43 <= u <= 0.57 and 0.55 <= v <= 0.82:
        colour = (222, 176, 146)
    if in_ellipse(u, v, 0.5, 0.43, 0.30, 0.34) and v < 0.70:
        colour = hair
    if in_ellipse(u, v, 0.5, 0.46, 0.21, 0.26):
        colour = skin
        for cu in (0.41, 0.59):
            if in_ellipse(u, v, cu, 0.45, 0.035, 0.028):
                return (40, 30, 34)
            if in_ellipse(u, v, cu - 0.02 if cu < 0.5 else cu + 0.02, 0.54, 0.045, 0.03):
                return (238, 156, 150)
        if in_ellipse(u, v, 0.5, 0.61, 0.065, 0.025):
            return (198, 62, 86)
    if in_ellipse(u, v, 0.5, 0.24, 0.25, 0.12) and v < 0.31:
        colour = hair
    return colour


def portrait():
    """The portrait at 48 x 48 (4 x 4 samples a pixel), as floats 0 to 1, with the round
    mask's coverage as alpha."""
    steps = 4
    out = []
    for y in range(ICON):
        for x in range(ICON):
            acc = [0.0, 0.0, 0.0]
            inside = 0
            for sy in range(steps):
                for sx in range(steps):
                    px, py = x + (sx + 0.5) / steps, y + (sy + 0.5) / steps
                    if (px - 24.0) ** 2 + (py - 24.0) ** 2 > 23.5 ** 2:
                        continue
                    c = portrait_at(px / ICON, py / ICON)
                    inside += 1
                    for k in range(3):
                        acc[k] += c[k] / 255.0
            n = steps * steps
            out.append(tuple(a / max(1, inside) for a in acc) + (inside / n,))
    return out


def filtered(picture, gains):
    """The picture through a filter's tint at full strength, as the effect stand-in draws
    it: each channel times its gain, clamped."""
    pixels = []
    for r, g, b, a in picture:
        rgb = [min(1.0, max(0.0, c * k)) for c, k in zip((r, g, b), gains)]
        pixels.append(tuple(int(c * 255 + 0.5) for c in rgb) + (int(a * 255 + 0.5),))
    return pixels


def write_png(path, pixels):
    """Writes 48 x 48 RGBA pixels (row by row) as a PNG under the resource root."""
    rows = []
    for y in range(ICON):
        row = bytearray([0])
        for x in range(ICON):
            row += bytes(pixels[y * ICON + x])
        rows.append(bytes(row))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", ICON, ICON, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")
    full = os.path.join(ROOT, path.lstrip("/"))
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "wb") as f:
        f.write(data)


def swatch(gains):
    return tuple(max(0, min(255, int(150 * g))) for g in gains)


def main():
    white = (240, 240, 240)
    filters = []
    sample = portrait()
    for i, (fid, folder, name) in enumerate(FILTERS):
        gains = tint(i, len(FILTERS))
        icon = "/icons/filter/%s.png" % fid
        if folder:
            write("byte/material/FilterResource.bundle/1/%s/tint.txt" % folder,
                  "%.2f %.2f %.2f\n" % gains)
        write_png(icon, filtered(sample, gains if folder else (1.0, 1.0, 1.0)))
        filters.append({"id": fid, "key": folder or "origin", "name": name, "icon": icon,
                        "defaultValue": 0.8, "value": 0.8})

    beauty = []
    for bid, key, name, default in BEAUTY:
        low = -1.0 if key in TWO_WAY else 0.0
        beauty.append({"id": bid, "key": key, "name": name, "min": low, "max": 1.0,
                       "defaultValue": default, "value": default})
    for folder in ["beauty_Android_live", "reshape_live", "beauty_4Items",
                   "double_eye_lid/newmoon", "wocan/ziran"]:
        write("%s/%s/config.json" % (COMPOSE, folder), "{}\n")

    makeup = []
    for kind, name, folder, items in MAKEUP:
        none_id = "Makeup_%s_none" % folder
        entries = [{"name": "无", "id": none_id, "key": kind,
                    "icon": "/icons/makeup/%s.png" % none_id}]
        png(entries[0]["icon"], (60, 60, 66), white)
        for item, label, colour in items:
            mid = "Makeup_%s_%s" % (folder, item)
            icon = "/icons/makeup/%s.png" % mid
            write("%s/%s/%s/config.json" % (COMPOSE, folder, item), "{}\n")
            png(icon, colour, white)
            entries.append({"name": label, "id": mid, "key": kind, "icon": icon})
        makeup.append({"name": name, "id": none_id, "key": kind, "defaultValue": 0.5,
                       "value": 0.5, "min": 0.0, "max": 1.0, "list": entries})

    # No list item for "MakeupStyle_None": the selected id names no style, so a load
    # sends no style command.
    styles = []
    for sid, folder, name, gains in STYLES:
        write("byte/material/MakeupStyle/%s/tint.txt" % folder, "%.2f %.2f %.2f\n" % gains)
        icon = "/icons/style/%s.png" % sid
        png(icon, swatch(gains), white)
        styles.append({"name": name, "id": sid, "key": "Makeup_ALL", "filterKey": "Filter_ALL",
                       "icon": icon, "defaultValue": 0.5, "defaultFilterValue": 0.5,
                       "min": 0.0, "max": 1.0, "value": 0.5, "filterValue": 0.5})

    config = {
        "enableBeauty": True,
        "userBeauty": {"smoothSkin": "0.500000", "skinWhitenAmount": "0.210000",
                       "thinFace": "0.000000", "eyeSize": "0.000000",
                       "filterId": "TV_origin", "filterValue": "0.800000"},
        "tavicast": {
            "beauty": beauty,
            "filter": {"id": "TV_origin", "key": "origin", "list": filters},
            "makeup": makeup,
            "makeupStyle": {"key": "Makeup_ALL", "id": "MakeupStyle_None",
                            "filterKey": "Filter_ALL", "list": styles},
        },
    }
    write("beautyConfig.json", json.dumps(config, ensure_ascii=False, indent=1) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
