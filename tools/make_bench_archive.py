#!/usr/bin/env python3
"""Generates an archive shaped like the vendor's client payload, for
benchmarks: 158 entries (35 folders, 123 files), about 48 MB unpacked and
about 8 MB packed, the largest file about 8 MB, with a realistic mix of
program-like, text and already-compressed data. Deterministic.

Usage: make_bench_archive.py --out ZIP
"""
import argparse
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ziplib  # noqa: E402

WORDS = ("quote order trade price volume market client server login window "
         "update stock index level bid ask deal account balance report chart "
         "alert sound config block data user system html module engine").split()


def program_like(rng, size):
    """Code-like bytes: short random runs between repeated tables and
    padding, which deflate packs to roughly a sixth."""
    table = rng.randbytes(512)
    out = bytearray()
    while len(out) < size:
        pick = rng.random()
        if pick < 0.08:
            out += rng.randbytes(rng.randint(8, 48))
        elif pick < 0.75:
            start = rng.randint(0, 448)
            out += table[start:start + rng.randint(16, 64)]
        else:
            out += bytes(rng.randint(16, 96))
    return bytes(out[:size])


def text_like(rng, size):
    out = bytearray()
    lines = []
    while len(out) < size:
        if lines and rng.random() < 0.5:
            out += rng.choice(lines)
            continue
        line = " ".join(rng.choice(WORDS) for _ in range(rng.randint(4, 12)))
        lines.append(("%s=%d\r\n" % (line, rng.randint(0, 99999))).encode("ascii"))
        out += lines[-1]
    return bytes(out[:size])


def media_like(rng, size):
    return rng.randbytes(size)


def entries():
    rng = random.Random(20240506)
    folders = ["Trade/", "Trade/en-US/", "Trade/zh-CN/", "Trade/zh-TW/", "Trade/data/",
               "Trade/data/Sounds/", "Trade/logs/", "Trade/LiveUpdate-trade/",
               "Trade/LiveUpdate-trade/en-US/", "Trade/LiveUpdate-trade/zh-CN/",
               "Trade/plugins/", "Trade/skins/", "Trade/skins/default/",
               "QX/", "QX/ASM/", "QX/BLOCK/", "QX/CONFIG/", "QX/DATA/", "QX/DATA/SH/",
               "QX/DATA/SZ/", "QX/DLL/", "QX/HTM/", "QX/HTM/img/", "QX/SERVER/",
               "QX/SYS/", "QX/USERS/", "QX/USERS/default/", "QX/SKIN/",
               "QX/SKIN/black/", "QX/SKIN/white/", "QX/FORMULA/", "QX/FORMULA/user/",
               "QX/LOG/", "QX/TMP/", "QX/PLUGIN/"]
    assert len(folders) == 35
    # (kind, size) of the 123 files; the sizes add up to about 48 MB.
    sizes = [("program", 8013664), ("program", 4200000), ("program", 3600000),
             ("program", 3100000), ("program", 2600000), ("program", 1900000),
             ("program", 2200000), ("program", 1800000), ("text", 1500000),
             ("media", 1200000), ("program", 1300000), ("program", 1100000)]
    remaining = 48373964 - sum(s for _, s in sizes)
    small = 123 - len(sizes)
    for i in range(small):
        kind = ("program", "text", "program", "text", "program", "text", "program", "media")[i % 8]
        share = remaining // (small - i) if i == small - 1 else int(remaining / (small - i) * rng.uniform(0.3, 1.7))
        share = max(1, min(share, remaining - (small - i - 1)))
        sizes.append((kind, share))
        remaining -= share
    makers = {"program": program_like, "text": text_like, "media": media_like}
    files = []
    for n, (kind, size) in enumerate(sizes):
        folder = folders[n % len(folders)]
        ext = {"program": ".dll", "text": ".txt", "media": ".dat"}[kind]
        method = 0 if kind == "media" and n % 2 else 8
        files.append(ziplib.Entry("%sfile%03d%s" % (folder, n, ext), makers[kind](rng, size), method))
    # Folder entries first, each file after its folder's entry.
    out = [ziplib.Entry(f) for f in folders]
    return out + files


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", required=True)
    args = ap.parse_args()
    es = entries()
    blob = ziplib.build_zip(es)
    tmp = args.out + ".tmp"
    with open(tmp, "wb") as f:
        f.write(blob)
    os.replace(tmp, args.out)
    total = sum(len(e.data) for e in es)
    print("bench archive: %d entries, %d bytes unpacked, %d bytes packed, largest %d"
          % (len(es), total, len(blob), max(len(e.data) for e in es)))


if __name__ == "__main__":
    main()
