#!/usr/bin/env python3
"""Generates a large client-like archive for benchmarks, written to disk as
it is made (never held in memory, never committed): a few hundred files in
about fifty folders, about half of the bytes in files of 16 MB, the rest
from 16 KB to 4 MB, program-like, text and already-compressed data (half
of the files, every other one of them stored, as archivers leave such
files): packed to about 60 %. Deterministic for a size.

Usage: make_large_payload.py --unpacked-mb N --out ZIP
  e.g. --unpacked-mb 600 (about 450 files, 360 MB packed)
       --unpacked-mb 1500 (about 1,100 files, 900 MB packed)
"""
import argparse
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_bench_archive  # noqa: E402
import ziplib  # noqa: E402

BLOCK = 256 << 10
LARGE = 16 << 20
KINDS = ("program", "media", "text", "media", "program", "media")


def block_pool(rng):
    """Distinct 256 KB blocks of each kind; files are made of them, so
    that gigabytes are made at the speed of copying, while deflate (whose
    window is 32 KB) still sees data of the kind."""
    makers = {"program": make_bench_archive.program_like, "text": make_bench_archive.text_like,
              "media": make_bench_archive.media_like}
    return {kind: [make(rng, BLOCK) for _ in range(12)] for kind, make in makers.items()}


def content(rng, pool, kind, size):
    blocks = pool[kind]
    out = bytearray()
    while len(out) < size:
        out += blocks[rng.randrange(len(blocks))]
    return bytes(out[:size])


def plan(rng, total):
    """(kind, size) of every file: about half the bytes in 16 MB files."""
    sizes = []
    large = max(1, total // 2 // LARGE)
    sizes += [(KINDS[i % len(KINDS)], LARGE) for i in range(large)]
    left = total - large * LARGE
    while left > 0:
        size = min(left, int(2 ** rng.uniform(14, 22)))  # 16 KB .. 4 MB
        sizes.append((KINDS[len(sizes) % len(KINDS)], size))
        left -= size
    rng.shuffle(sizes)
    return sizes


def entries(total_bytes):
    rng = random.Random(20261213)
    pool = block_pool(rng)
    folders = ["Trade/", "QX/"]
    for top in ("Trade/", "QX/"):
        for i in range(24):
            folders.append("%sdir%02d/" % (top, i))
    for f in folders:
        yield ziplib.Entry(f)
    for n, (kind, size) in enumerate(plan(rng, total_bytes)):
        folder = folders[n % len(folders)]
        ext = {"program": ".dll", "text": ".txt", "media": ".dat"}[kind]
        method = 0 if kind == "media" and n % 2 else 8
        yield ziplib.Entry("%sfile%04d%s" % (folder, n, ext), content(rng, pool, kind, size), method)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--unpacked-mb", type=int, required=True)
    ap.add_argument("--out", required=True)
    args = ap.parse_args()
    tmp = args.out + ".tmp"
    with open(tmp, "wb") as f:
        count = ziplib.write_zip(f, entries(args.unpacked_mb << 20), level=6)
    os.replace(tmp, args.out)
    print("large payload: %d entries, %d bytes packed" % (count, os.path.getsize(args.out)))


if __name__ == "__main__":
    main()
