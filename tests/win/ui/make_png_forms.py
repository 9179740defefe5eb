#!/usr/bin/env python3
"""Writes a PNG picture of every form a vendor's QR picture may come in,
each with the 8-bit blue-green-red pixels the installer must decode from it.

  make_png_forms.py OUT_DIR

For each form NAME it writes OUT_DIR/NAME.png and OUT_DIR/NAME.bgr (the
expected pixels, top-down rows of width * 3 bytes, no padding). The samples
come from a fixed pseudo-random sequence, so every level a bit depth has
shows up; the expected colours are worked out here, independently of the
decoder: grey levels below 8 bits stretched to 0..255 by bit replication,
16-bit samples cut to their high byte, alpha dropped, palette indexes
looked up. Written with zlib and struct only, so that the pictures do not
depend on a PNG library's own choices.
"""
import os
import struct
import sys
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"
GRAY, RGB, PALETTE, GRAY_ALPHA, RGBA = 0, 2, 3, 4, 6
SAMPLES = {GRAY: 1, RGB: 3, PALETTE: 1, GRAY_ALPHA: 2, RGBA: 4}
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
         (0, 1, 1, 2)]  # x0, y0, dx, dy
PALETTE_RGB = [(0x10, 0x20, 0x30), (0xF0, 0x80, 0x00), (0x00, 0xC8, 0x64), (0xFF, 0xFF, 0xFF),
               (0x01, 0x02, 0x03), (0x7F, 0x00, 0x7F)]

# name, colour type, bit depth, interlaced, width, height, extra
# (extra: "trns" adds a palette tRNS chunk, "past_end" puts an index past
# the palette's end into one pixel).
FORMS = [
    ("gray1", GRAY, 1, False, 13, 5, ""),
    ("gray2", GRAY, 2, False, 7, 4, ""),
    ("gray4", GRAY, 4, False, 5, 3, ""),
    ("gray8", GRAY, 8, False, 6, 4, ""),
    ("gray16", GRAY, 16, False, 5, 3, ""),
    ("gray_alpha8", GRAY_ALPHA, 8, False, 4, 3, ""),
    ("gray_alpha16", GRAY_ALPHA, 16, False, 3, 3, ""),
    ("rgb8", RGB, 8, False, 5, 4, ""),
    ("rgb16", RGB, 16, False, 3, 2, ""),
    ("rgba8", RGBA, 8, False, 4, 4, ""),
    ("rgba16", RGBA, 16, False, 3, 3, ""),
    ("palette1", PALETTE, 1, False, 11, 3, ""),
    ("palette2", PALETTE, 2, False, 9, 3, ""),
    ("palette4", PALETTE, 4, False, 5, 4, "trns"),
    ("palette8", PALETTE, 8, False, 6, 3, "trns"),
    # Interlaced: sizes that cut the 8x8 blocks short and, for the smallest,
    # leave most passes empty.
    ("gray1_interlaced", GRAY, 1, True, 19, 13, ""),
    ("gray16_interlaced", GRAY, 16, True, 10, 9, ""),
    ("rgb8_interlaced", RGB, 8, True, 9, 11, ""),
    ("rgba16_interlaced", RGBA, 16, True, 12, 7, ""),
    ("palette2_interlaced", PALETTE, 2, True, 17, 17, ""),
    ("gray8_interlaced_1x1", GRAY, 8, True, 1, 1, ""),
    ("gray4_interlaced_3x2", GRAY, 4, True, 3, 2, ""),
    # Refused: no .bgr is written.
    ("palette_index_past_end", PALETTE, 4, False, 4, 2, "past_end"),
]


class Samples:
    """A fixed pseudo-random sequence (a linear congruential generator)."""

    def __init__(self, seed):
        self.state = seed

    def next(self, limit):
        self.state = (self.state * 1103515245 + 12345) & 0x7FFFFFFF
        return (self.state >> 8) % limit


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(
        ">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


def pack_row(samples, depth):
    """Samples packed as in the file: below 8 bits from each byte's high
    bit down, 16 bits big-endian."""
    if depth == 16:
        return b"".join(struct.pack(">H", s) for s in samples)
    if depth == 8:
        return bytes(samples)
    out, bits, filled = bytearray(), 0, 0
    for s in samples:
        bits = (bits << depth) | s
        filled += depth
        if filled == 8:
            out.append(bits)
            bits, filled = 0, 0
    if filled:
        out.append(bits << (8 - filled))
    return bytes(out)


def expected_bgr(pixel, colour, depth):
    if colour == PALETTE:
        index = pixel[0]
        r, g, b = PALETTE_RGB[index] if index < len(PALETTE_RGB) else (0, 0, 0)
        return bytes((b, g, r))
    if depth == 16:
        levels = [s >> 8 for s in pixel]
    elif depth == 8:
        levels = list(pixel)
    else:  # bit replication: 2-bit 01 -> 01010101
        levels = [s * 255 // ((1 << depth) - 1) for s in pixel]
    if colour in (GRAY, GRAY_ALPHA):
        return bytes((levels[0],) * 3)
    return bytes((levels[2], levels[1], levels[0]))


def make(name, colour, depth, interlaced, width, height, extra):
    samples = Samples(sum(map(ord, name)))
    limit = min(len(PALETTE_RGB), 1 << depth) if colour == PALETTE else 1 << depth
    image = [[tuple(samples.next(limit) for _ in range(SAMPLES[colour])) for _ in range(width)]
             for _ in range(height)]
    if extra == "past_end":
        image[1][2] = (len(PALETTE_RGB),)

    raw = bytearray()
    passes = ADAM7 if interlaced else [(0, 0, 1, 1)]
    for x0, y0, dx, dy in passes:
        columns = range(x0, width, dx)
        if not columns:
            continue  # an empty pass has no rows, not even filter bytes
        for y in range(y0, height, dy):
            row = [s for x in columns for s in image[y][x]]
            raw += b"\x00" + pack_row(row, depth)

    png = SIGNATURE + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0,
                                                 int(interlaced)))
    if colour == PALETTE:
        png += chunk(b"PLTE", bytes(c for entry in PALETTE_RGB for c in entry))
        if extra == "trns":
            png += chunk(b"tRNS", bytes((0, 128, 255)))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    bgr = b"".join(expected_bgr(p, colour, depth) for row in image for p in row)
    return png, (None if extra == "past_end" else bgr)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for form in FORMS:
        png, bgr = make(*form)
        with open(os.path.join(out, form[0] + ".png"), "wb") as f:
            f.write(png)
        if bgr is not None:
            with open(os.path.join(out, form[0] + ".bgr"), "wb") as f:
                f.write(bgr)


if __name__ == "__main__":
    main()
