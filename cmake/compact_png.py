#!/usr/bin/env python3
"""Re-encodes a black-and-white PNG picture losslessly as a 1-bit grayscale
PNG, the smallest form of a QR code, for embedding.

  compact_png.py IN.png OUT.png

The pixels are decoded, and when every one is pure black or pure white (and
opaque) they are written again at one bit per pixel; the result is decoded
once more and compared with the original. Any other picture, a format this
reader does not know (interlaced, palette, 16-bit), or a result that is not
smaller is copied unchanged: the program decodes every PNG form alike.
"""
import shutil
import struct
import sys
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"
CHANNELS = {0: 1, 2: 3, 4: 2, 6: 4}  # colour type: samples per pixel (8-bit)


def chunks(data):
    if not data.startswith(SIGNATURE):
        raise ValueError("not a PNG file")
    p = len(SIGNATURE)
    while p + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[p:p + 8])
        yield kind, data[p + 8:p + 8 + length]
        p += 12 + length


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else (b if pb <= pc else c)


def decode(data):
    """(width, height, colour type, rows of samples), for non-interlaced
    images of 8 bits per sample and for 1-bit grayscale."""
    header, idat = None, b""
    for kind, body in chunks(data):
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
    width, height, depth, colour, _, _, interlace = header
    if interlace or not ((depth == 8 and colour in CHANNELS) or (depth == 1 and colour == 0)):
        raise ValueError("unsupported form")
    bpp = CHANNELS[colour] if depth == 8 else 1
    stride = width * bpp if depth == 8 else (width + 7) // 8
    raw = zlib.decompress(idat)
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = previous[i]
            c = previous[i - bpp] if i >= bpp else 0
            line[i] = (line[i] + (0, a, b, (a + b) // 2, paeth(a, b, c))[kind]) & 0xFF
        if depth == 1:
            rows.append([255 if line[x // 8] >> (7 - x % 8) & 1 else 0 for x in range(width)])
        else:
            rows.append(list(line))
        previous = line
    return width, height, (colour if depth == 8 else 0), rows


def levels(width, colour, rows):
    """Each pixel's gray level, or None when a pixel is not opaque black or white."""
    n = CHANNELS[colour]
    out = []
    for row in rows:
        line = []
        for x in range(width):
            px = row[x * n:(x + 1) * n]
            colours, alpha = (px[:1], px[1:2]) if n <= 2 else (px[:3], px[3:4])
            if alpha not in ([], [255]) or len(set(colours)) != 1 or colours[0] not in (0, 255):
                return None
            line.append(colours[0])
        out.append(line)
    return out


def encode_1bit(width, height, pixels):
    raw = bytearray()
    for line in pixels:
        raw.append(0)
        packed = bytearray((width + 7) // 8)
        for x, level in enumerate(line):
            if level:
                packed[x // 8] |= 0x80 >> (x % 8)
        raw += packed

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(
            ">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    return (SIGNATURE + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 1, 0, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def compact(data):
    """The 1-bit form of DATA, or None when it cannot or should not be made."""
    try:
        width, height, colour, rows = decode(data)
    except (ValueError, TypeError, zlib.error, IndexError):
        return None
    pixels = levels(width, colour, rows)
    if pixels is None:
        return None
    smaller = encode_1bit(width, height, pixels)
    if len(smaller) >= len(data) or decode(smaller)[3] != pixels:
        return None
    return smaller


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.split("\n\n")[1])
    source, target = sys.argv[1], sys.argv[2]
    with open(source, "rb") as f:
        smaller = compact(f.read())
    if smaller is None:
        shutil.copyfile(source, target)
    else:
        with open(target + ".tmp", "wb") as f:
            f.write(smaller)
        shutil.move(target + ".tmp", target)


if __name__ == "__main__":
    main()
