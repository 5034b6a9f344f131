#!/usr/bin/env python3
"""Draws "DragURLImage", the picture under the count badge when several
addresses are dragged at once: a blue globe with its meridians and parallels
in front of a sheet of paper with a folded corner.

The image is 32 x 32 with a transparent ground; the badge is put on by the
application. Run it from anywhere; it writes the PNG beside itself. Only the
standard library is used.
"""

import math
import os

from draw_images import png

HERE = os.path.dirname(os.path.abspath(__file__))

SIZE = 32
SAMPLES = 4  # per pixel side, for smooth edges

PAPER = (0.98, 0.98, 0.98)
PAPER_EDGE = (0.55, 0.55, 0.58)
FOLD = (0.84, 0.84, 0.87)
GLOBE_TOP = (0.36, 0.62, 0.95)
GLOBE_BOTTOM = (0.10, 0.33, 0.75)
GRID = (0.88, 0.94, 1.0)

# The sheet: left, top, right, bottom, and the side of the folded corner.
SHEET = (5.5, 2.5, 24.5, 27.5)
FOLD_SIDE = 6.0
# The globe: centre and radius, over the sheet's lower right.
GLOBE_C = (20.0, 20.0)
GLOBE_R = 10.5


def sheet_sample(x, y):
    """The sheet's colour at a point, or None outside it."""
    left, top, right, bottom = SHEET
    if not (left <= x <= right and top <= y <= bottom):
        return None
    # The folded corner is cut off the top right.
    if (x - (right - FOLD_SIDE)) + (top + FOLD_SIDE - y) > FOLD_SIDE:
        return None
    if x >= right - FOLD_SIDE and y <= top + FOLD_SIDE:
        return FOLD
    edge = min(x - left, right - x, y - top, bottom - y)
    if edge < 1.0:
        return PAPER_EDGE
    # The fold's crease.
    if abs((x - (right - FOLD_SIDE)) + (top + FOLD_SIDE - y) - FOLD_SIDE) < 0.7:
        return PAPER_EDGE
    return PAPER


def globe_sample(x, y):
    """The globe's colour at a point, or None outside it."""
    cx, cy = GLOBE_C
    dx, dy = x - cx, y - cy
    d = math.hypot(dx, dy)
    if d > GLOBE_R:
        return None
    if d > GLOBE_R - 1.0:
        return GLOBE_BOTTOM
    t = (dy + GLOBE_R) / (2 * GLOBE_R)
    colour = tuple(a + (b - a) * t for a, b in zip(GLOBE_TOP, GLOBE_BOTTOM))
    # Parallels: the equator and two circles of latitude.
    for lat in (-0.55, 0.0, 0.55):
        if abs(dy - lat * GLOBE_R) < 0.45:
            return GRID
    # Meridians: ellipses through the poles, and the central one.
    half = math.sqrt(max(GLOBE_R * GLOBE_R - dy * dy, 0.0))
    for share in (0.0, 0.5, 0.92):
        if abs(abs(dx) - share * half) < 0.45:
            return GRID
    return colour


def pixel(px, py):
    total = SAMPLES * SAMPLES
    acc = [0.0, 0.0, 0.0]
    covered = 0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            x = px + (sx + 0.5) / SAMPLES
            y = py + (sy + 0.5) / SAMPLES
            colour = globe_sample(x, y) or sheet_sample(x, y)
            if colour is None:
                continue
            covered += 1
            for i in range(3):
                acc[i] += colour[i]
    if covered == 0:
        return (0.0, 0.0, 0.0, 0.0)
    return tuple(c / covered for c in acc) + (covered / total,)


def main():
    pixels = [[pixel(x, y) for x in range(SIZE)] for y in range(SIZE)]
    with open(os.path.join(HERE, "DragURLImage.png"), "wb") as out:
        out.write(png(SIZE, SIZE, pixels))


if __name__ == "__main__":
    main()
