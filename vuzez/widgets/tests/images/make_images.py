#!/usr/bin/env python3
# Writes the test pictures of the widget tests as 24-bit BMP files beside
# this script; testimages.h describes what each holds. Run it again only
# when a picture changes (the BMP files are kept in the repository).
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))


def write_bmp(name, width, height, pixel):
    # pixel(x, y) -> (r, g, b) with y = 0 the top row; rows are stored
    # bottom-up and padded to 4 bytes.
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(height - 1, -1, -1):
        row = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        row += bytes(stride - len(row))
        rows.append(bytes(row))
    data = b"".join(rows)
    header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(data), 0, 0, 14 + 40)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(os.path.join(here, name), "wb") as f:
        f.write(header + info + data)


MAGENTA = (255, 0, 255)
WHITE = (255, 255, 255)
AZURE = (30, 144, 255)
RED = (255, 0, 0)


def glyph(x, y):
    if 2 <= x <= 13:
        if 2 <= y <= 5:
            return WHITE
        if 6 <= y <= 9:
            return AZURE
        if 10 <= y <= 13:
            return RED
    return MAGENTA


KEY = (0, 255, 0)
LEFT = (200, 0, 0)
RIGHT = (0, 0, 200)


def panel(width, height):
    def pixel(x, y):
        if x == 0 or y == 0 or x == width - 1 or y == height - 1:
            return KEY
        return LEFT if x < width // 2 else RIGHT
    return pixel


write_bmp("testglyph.bmp", 16, 16, glyph)
write_bmp("panel_odd.bmp", 41, 31, panel(41, 31))
write_bmp("panel_even.bmp", 40, 30, panel(40, 30))
