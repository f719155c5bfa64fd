#!/usr/bin/env python3
"""Writes the shipped beauty resource tree data/tavi/beauty_res: the default beauty
configuration "beautyConfig.json", one folder per composer node, LUT filter and make-up
style (each with a small marker or the tint the effect SDK stand-in reads) and the round
button icons of filters, make-up items and styles (48 x 48 PNG, drawn here).  Run from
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

MAKEUP = [  # kind key, name, folder, styles
    ("Internal_Makeup_Lips", "口红", "lip", ["fuguhong", "shaonvfen", "yuanqiju", "xiyouse",
     "xiguahong", "sironghong", "zangjuse", "meizise", "shanhuse", "doushafen"]),
    ("Internal_Makeup_Eye", "眼妆", "eyeshadow", ["dadizong", "wanxiahong", "shaonvfen",
     "qizhifen", "meizihong", "jiaotangzong", "yuanqiju", "naichase"]),
    ("Internal_Makeup_Blusher", "腮红", "blush", ["weixun", "richang", "mitao", "tiancheng",
     "qiaopi", "xinji", "shaishang"]),
    ("Internal_Makeup_Facial", "修容", "facial", ["xiurong01", "xiurong02", "xiurong03",
     "xiurong04"]),
    ("Internal_Makeup_Brow", "眉毛", "eyebrow", ["BR01", "BK01", "BK02", "BK03"]),
    ("Internal_Makeup_Pupil", "美瞳", "pupil", ["hunxuezong", "kekezong", "mitaofen",
     "shuiguanghei", "xingkonglan", "chujianhui"]),
]

STYLES = [  # id, folder, name
    ("MakeupStyle_QS", "qise", "奇色"), ("MakeupStyle_BX", "baixi", "白皙"),
    ("MakeupStyle_SS", "shensui", "深邃"), ("MakeupStyle_HX", "hanxi", "韩系"),
    ("MakeupStyle_CW", "cwei", "C位"), ("MakeupStyle_TM", "tianmei", "甜美"),
    ("MakeupStyle_ZG", "zhigan", "质感"), ("MakeupStyle_NN", "nuannan", "暖男"),
    ("MakeupStyle_YQ", "yuanqi", "元气"), ("MakeupStyle_DM", "duanmei", "断眉"),
    ("MakeupStyle_WN", "wennuan", "温暖"), ("MakeupStyle_YY", "youya", "优雅"),
    ("MakeupStyle_OM", "oumei", "欧美"), ("MakeupStyle_AD", "aidou", "爱豆"),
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


def png(path, rgb, ring):
    """A 48 x 48 round swatch of rgb with a ring of colour ring, transparent outside."""
    size = 48
    rows = []
    for y in range(size):
        row = bytearray([0])
        for x in range(size):
            d = ((x - 23.5) ** 2 + (y - 23.5) ** 2) ** 0.5
            if d <= 20.0:
                row += bytes(rgb) + b"\xff"
            elif d <= 23.0:
                row += bytes(ring) + b"\xff"
            else:
                row += b"\x00\x00\x00\x00"
        rows.append(bytes(row))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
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
    for i, (fid, folder, name) in enumerate(FILTERS):
        gains = tint(i, len(FILTERS))
        icon = "/icons/filter/%s.png" % fid
        if folder:
            write("byte/material/FilterResource.bundle/1/%s/tint.txt" % folder,
                  "%.2f %.2f %.2f\n" % gains)
        png(icon, swatch(gains if folder else (1.2, 1.2, 1.2)), white)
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
    for k, (kind, name, folder, items) in enumerate(MAKEUP):
        none_id = "Makeup_%s_none" % folder
        entries = [{"name": "无", "id": none_id, "key": kind,
                    "icon": "/icons/makeup/%s.png" % none_id}]
        png(entries[0]["icon"], (60, 60, 66), white)
        for i, item in enumerate(items):
            mid = "Makeup_%s_%s" % (folder, item)
            icon = "/icons/makeup/%s.png" % mid
            write("%s/%s/%s/config.json" % (COMPOSE, folder, item), "{}\n")
            png(icon, swatch(tint(i + 3 * k, len(items) + 3 * k)), white)
            entries.append({"name": item, "id": mid, "key": kind, "icon": icon})
        makeup.append({"name": name, "id": none_id, "key": kind, "defaultValue": 0.5,
                       "value": 0.5, "min": 0.0, "max": 1.0, "list": entries})

    # No list item for "MakeupStyle_None": the selected id names no style, so a load
    # sends no style command.
    styles = []
    for i, (sid, folder, name) in enumerate(STYLES):
        gains = tint(i, len(STYLES))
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
