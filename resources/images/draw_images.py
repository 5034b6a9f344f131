#!/usr/bin/env python3
"""Draws the page frame pieces, the thumbnail placeholder and the error icon.

The pieces are cut from one drawing of a sheet of paper with a soft shadow
on a transparent ground: corners 80 x 50, reaching 30 units into the paper
(the paper starts 50 in and 20 down), edges as thin strips the page
stretches along its sides. Run it from anywhere; it writes the PNGs beside
itself. Only the standard library is used.
"""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# A virtual page large enough that corners and edges do not meet.
PAD_X, PAD_Y = 50, 20
PAPER_W, PAPER_H = 400, 400
PAGE_W, PAGE_H = PAPER_W + 2 * PAD_X, PAPER_H + 2 * PAD_Y
CORNER_W, CORNER_H = 80, 50

SHADOW_DX, SHADOW_DY, SHADOW_BLUR, SHADOW_ALPHA = 1.5, 3.0, 5.0, 0.45
EDGE_GREY = 0.62


def png(width, height, pixels):
    """PNG bytes of RGBA pixels (rows of (r, g, b, a) floats in 0..1)."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for r, g, b, a in row:
            raw += bytes(max(0, min(255, round(v * 255))) for v in (r, g, b, a))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + chunk(b"IEND", b""))


def distance_outside(x, y, left, top, right, bottom):
    dx = max(left - x, 0.0, x - right)
    dy = max(top - y, 0.0, y - bottom)
    return math.hypot(dx, dy)


def sheet_pixel(x, y):
    """The colour of the virtual page at the centre of pixel (x, y)."""
    cx, cy = x + 0.5, y + 0.5
    left, top, right, bottom = PAD_X, PAD_Y, PAD_X + PAPER_W, PAD_Y + PAPER_H
    inside = left <= cx <= right and top <= cy <= bottom
    if inside:
        edge = min(cx - left, right - cx, cy - top, bottom - cy)
        if edge < 1.0:
            return (EDGE_GREY, EDGE_GREY, EDGE_GREY, 1.0)
        return (1.0, 1.0, 1.0, 1.0)
    d = distance_outside(cx, cy, left + SHADOW_DX, top + SHADOW_DY, right + SHADOW_DX, bottom + SHADOW_DY)
    alpha = SHADOW_ALPHA * math.exp(-(d / SHADOW_BLUR) ** 2)
    return (0.0, 0.0, 0.0, alpha)


def piece(x0, y0, width, height):
    return [[sheet_pixel(x0 + i, y0 + j) for i in range(width)] for j in range(height)]


def write(name, width, height, pixels):
    with open(os.path.join(HERE, name + ".png"), "wb") as out:
        out.write(png(width, height, pixels))


def frame_pieces():
    mid_x, mid_y = PAGE_W // 2, PAGE_H // 2
    strip = 4
    right_x, bottom_y = PAGE_W - CORNER_W, PAGE_H - CORNER_H
    pieces = {
        "top_left": (0, 0, CORNER_W, CORNER_H),
        "top": (mid_x, 0, strip, CORNER_H),
        "top_right": (right_x, 0, CORNER_W, CORNER_H),
        "left": (0, mid_y, CORNER_W, strip),
        "right": (right_x, mid_y, CORNER_W, strip),
        "bottom_left": (0, bottom_y, CORNER_W, CORNER_H),
        "bottom": (mid_x, bottom_y, strip, CORNER_H),
        "bottom_right": (right_x, bottom_y, CORNER_W, CORNER_H),
    }
    for name, (x0, y0, w, h) in pieces.items():
        write(name, w, h, piece(x0, y0, w, h))


def placeholder():
    """A pale page with grey lines of text: a thumbnail not yet made."""
    size = 128
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            cx, cy = x + 0.5, y + 0.5
            paper = 24 <= cx <= 104 and 12 <= cy <= 116
            if not paper:
                row.append((0.0, 0.0, 0.0, 0.0))
                continue
            edge = min(cx - 24, 104 - cx, cy - 12, 116 - cy)
            if edge < 1.0:
                row.append((0.7, 0.7, 0.7, 1.0))
                continue
            line = 34 <= cx <= 94 and (int(cy) - 24) % 10 < 3 and 24 <= cy <= 104
            if line and not (int(cy) - 24) // 10 % 4 == 3 or (line and cx <= 70):
                row.append((0.82, 0.82, 0.82, 1.0))
            else:
                row.append((0.96, 0.96, 0.96, 1.0))
        rows.append(row)
    write("thumbnail_unimaged", size, size, rows)


def error_icon():
    """A red disc with a white exclamation mark."""
    size = 64
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            cx, cy = x + 0.5 - 32, y + 0.5 - 32
            r = math.hypot(cx, cy)
            coverage = max(0.0, min(1.0, 30.0 - r))
            mark = (abs(cx) <= 4 and -20 <= cy <= 6) or math.hypot(cx, cy - 15) <= 4.5
            if coverage <= 0.0:
                row.append((0.0, 0.0, 0.0, 0.0))
            elif mark:
                row.append((1.0, 1.0, 1.0, coverage))
            else:
                row.append((0.85, 0.12, 0.1, coverage))
        rows.append(row)
    write("erroricon", size, size, rows)


if __name__ == "__main__":
    frame_pieces()
    placeholder()
    error_icon()
