#!/usr/bin/env python3
"""Writes the 32 x 32, 32-bit application icon: one ICO entry holding a
40-byte BITMAPINFOHEADER, 4,096 bytes of BGRA pixels (bottom-up) and a
128-byte AND mask; 4,286 bytes in all."""
import struct
import sys

SIZE = 32


def pixel(x, y):
    """A rounded dark-red tile with a white 'V'."""
    r = 6
    cx = min(max(x, r), SIZE - 1 - r)
    cy = min(max(y, r), SIZE - 1 - r)
    if (x - cx) ** 2 + (y - cy) ** 2 > r * r:
        return (0, 0, 0, 0)
    # The two strokes of the V meet at the bottom centre.
    left = abs((x - 7) - (y - 7) * 9 / 18) < 2.2 and 7 <= y <= 25
    right = abs((24 - x) - (y - 7) * 9 / 18) < 2.2 and 7 <= y <= 25
    if left or right:
        return (255, 255, 255, 255)
    return (40, 20, 160, 255)  # BGRA: RGB(160, 20, 40)


def icon_bytes():
    rows = []
    for y in range(SIZE - 1, -1, -1):  # DIBs are stored bottom-up
        rows.append(b"".join(struct.pack("<4B", *pixel(x, y)) for x in range(SIZE)))
    pixels = b"".join(rows)
    mask = bytes(SIZE * 4)  # 32 rows of 4 bytes; alpha decides visibility
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0,
                         len(pixels) + len(mask), 0, 0, 0, 0)
    image = header + pixels + mask
    icondir = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(image), 6 + 16)
    return icondir + entry + image


if __name__ == "__main__":
    data = icon_bytes()
    assert len(data) == 4286, len(data)
    with open(sys.argv[1], "wb") as f:
        f.write(data)
