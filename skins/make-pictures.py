#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws the pictures of the default skin "WinAqua" (our own, made here) as PNG files.

Run it after changing a picture; the PNG files are kept in the repository beside the style sheet.
Only the standard library is used (zlib for the PNG data).
"""
import struct
import sys
import zlib
from pathlib import Path


def write_png(path, width, height, pixel):
    rows = bytearray()
    for y in range(height):
        rows.append(0)  # no filter
        for x in range(width):
            rows.extend(pixel(x, y))
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8-bit RGBA
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")
    path.write_bytes(data)


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


AQUA_TOP = (178, 220, 250)
AQUA_BOTTOM = (60, 140, 215)
FRAME = (70, 100, 140)


def check_box(checked):
    size = 13
    def pixel(x, y):
        if x in (0, size - 1) or y in (0, size - 1):
            return FRAME + (255,)
        colour = mix(AQUA_TOP, AQUA_BOTTOM, y / (size - 1)) if checked else mix((255, 255, 255), (225, 232, 240), y / (size - 1))
        if checked:
            # a tick, two pixels thick: down from (3,6) to (5,9), then up to (9,3)
            on_tick = (3 <= x <= 5 and y in (x + 3, x + 4)) or (5 <= x <= 9 and y in (12 - x, 13 - x))
            if on_tick:
                return (255, 255, 255, 255)
        return colour + (255,)
    return pixel


def memo_background(x, y):
    # faint horizontal lines, as on ruled paper
    base = (250, 252, 255) if y % 16 else (226, 236, 248)
    return base + (255,)


def gauge_chunk(x, y):
    height = 18
    t = y / (height - 1)
    colour = mix(AQUA_TOP, AQUA_BOTTOM, t) if t < 0.5 else mix(AQUA_BOTTOM, (110, 180, 235), (t - 0.5) * 2)
    return colour + (255,)


GLYPH = (28, 39, 51)
GLYPH_SIZE = 12


def glyph(on):
    """A title bar button's glyph: `on(x, y)` says which pixels of the 12 x 12 square are drawn."""
    def pixel(x, y):
        return GLYPH + (255,) if on(x, y) else (0, 0, 0, 0)
    return pixel


def window_outline(x, y, left, top, right, bottom):
    """A window's outline with a title bar two pixels thick."""
    return left <= x <= right and top <= y <= bottom and (x in (left, right) or y == bottom or top <= y < top + 2)


TITLE_GLYPHS = {
    "minimize": lambda x, y: 2 <= x <= 9 and 8 <= y <= 9,
    "maximize": lambda x, y: window_outline(x, y, 1, 1, 10, 10),
    # the front window, and of the one behind it what the front one leaves visible
    "restore": lambda x, y: window_outline(x, y, 1, 4, 7, 10)
    or (window_outline(x, y, 4, 1, 10, 7) and not (1 <= x <= 7 and 4 <= y <= 10)),
    # two diagonals, two pixels thick
    "close": lambda x, y: 1 <= x <= 10 and 1 <= y <= 10
    and (x - y in (0, 1) or (11 - x) - y in (0, 1)),
    # the title bar and an arrow pointing up to it, or down away from it
    "rollup": lambda x, y: (y in (1, 2) and 1 <= x <= 10) or (5 <= y <= 9 and abs(x - 5.5) <= y - 4.5),
    "rolldown": lambda x, y: (y in (1, 2) and 1 <= x <= 10) or (4 <= y <= 9 and abs(x - 5.5) <= 9.5 - y),
}


def main():
    folder = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).parent / "WinAqua"
    write_png(folder / "checkbox-off.png", 13, 13, check_box(False))
    write_png(folder / "checkbox-on.png", 13, 13, check_box(True))
    write_png(folder / "memo-background.png", 16, 16, memo_background)
    write_png(folder / "gauge-chunk.png", 8, 18, gauge_chunk)
    for name, on in TITLE_GLYPHS.items():
        write_png(folder / ("title-%s.png" % name), GLYPH_SIZE, GLYPH_SIZE, glyph(on))


if __name__ == "__main__":
    main()
