#!/usr/bin/env python3
"""Draws the three marquee cursors of the selection modes.

Each is 24 x 24 pixels: a thin crosshair whose centre, the hot spot, is the
pixel (7, 7), black with a white halo so it shows on any page, and in the
lower right a small badge telling the mode apart:
- hybrid: a dotted box with an I-beam in it (text inside a content, whole
  contents between);
- touch: a dotted box that a solid block overlaps (what the box touches);
- enclose: a dotted box wholly around a solid block (what the box holds).
Run it from anywhere; it writes the PNGs beside itself. Only the standard
library is used.
"""

import os

from draw_images import png

HERE = os.path.dirname(os.path.abspath(__file__))
SIZE = 24
HOT = 7

BLACK = (0.0, 0.0, 0.0, 1.0)
WHITE = (1.0, 1.0, 1.0, 1.0)
CLEAR = (0.0, 0.0, 0.0, 0.0)


def crosshair():
    """The set of black pixels of the crosshair around the hot spot."""
    ink = set()
    for d in range(-7, 8):
        if abs(d) > 1:  # an open centre so the point under it stays visible
            ink.add((HOT + d, HOT))
            ink.add((HOT, HOT + d))
    return ink


def dotted_box(left, top, right, bottom):
    ink = set()
    for x in range(left, right + 1):
        if (x - left) % 2 == 0:
            ink.add((x, top))
            ink.add((x, bottom))
    for y in range(top, bottom + 1):
        if (y - top) % 2 == 0:
            ink.add((left, y))
            ink.add((right, y))
    return ink


def block(left, top, right, bottom):
    return {(x, y) for x in range(left, right + 1) for y in range(top, bottom + 1)}


def badge(mode):
    box = dotted_box(12, 12, 22, 22)
    if mode == "hybrid":
        beam = {(17, y) for y in range(14, 21)} | {(16, 14), (18, 14), (16, 20), (18, 20)}
        return box | beam
    if mode == "touch":
        return box | block(18, 17, 23, 21)
    return box | block(15, 15, 19, 19)


def draw(ink):
    halo = set()
    for (x, y) in ink:
        for dx in (-1, 0, 1):
            for dy in (-1, 0, 1):
                halo.add((x + dx, y + dy))
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            if (x, y) in ink:
                row.append(BLACK)
            elif (x, y) in halo:
                row.append(WHITE)
            else:
                row.append(CLEAR)
        rows.append(row)
    return png(SIZE, SIZE, rows)


def main():
    for mode in ("hybrid", "touch", "enclose"):
        path = os.path.join(HERE, "cursor_marquee_%s.png" % mode)
        with open(path, "wb") as out:
            out.write(draw(crosshair() | badge(mode)))


if __name__ == "__main__":
    main()
