#!/usr/bin/env python3
"""Draws the eight pieces of the frame around a page thumbnail in the strip.

The pieces are cut from one drawing of a picture with a thin grey outline and
a soft shadow falling to the lower right, on a transparent ground. The
picture starts LEFT x TOP units in; the left and top pieces are LEFT and TOP
deep, the right and bottom ones SHADOW deep. The thumbnail view draws them
around its image: "piece0" the corner above and to the left, "piece1" the top
edge, "piece2" right of the image level with its top, "piece3" the left edge,
"piece4" the right edge below piece 2, "piece5" below the image at its left
edge, "piece6" the bottom edge, "piece7" the corner below and to the right.
Edges are one unit long; the view stretches them. Run it from anywhere; it
writes the PNGs beside itself through the page frame drawing's encoder.
"""

import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from draw_images import png  # noqa: E402

LEFT, TOP, SHADOW = 3, 3, 7
PICTURE = 40  # the picture drawn, large enough that the corners do not meet
SIZE = LEFT + PICTURE + SHADOW
OFFSET_X, OFFSET_Y, BLUR, ALPHA = 1.5, 2.5, 2.2, 0.5
OUTLINE = 0.55


def pixel(x, y):
    """The colour at the centre of pixel (x, y) outside the picture."""
    cx, cy = x + 0.5, y + 0.5
    left, top, right, bottom = LEFT, TOP, LEFT + PICTURE, TOP + PICTURE
    dx = max(left - cx, 0.0, cx - right)
    dy = max(top - cy, 0.0, cy - bottom)
    if max(dx, dy) <= 1.0 and (dx > 0.0 or dy > 0.0):
        return (OUTLINE, OUTLINE, OUTLINE, 1.0)
    sx = max(left + OFFSET_X - cx, 0.0, cx - right - OFFSET_X)
    sy = max(top + OFFSET_Y - cy, 0.0, cy - bottom - OFFSET_Y)
    d = math.hypot(sx, sy)
    return (0.0, 0.0, 0.0, ALPHA * math.exp(-((d / BLUR) ** 2)))


def cut(x0, y0, width, height):
    return [[pixel(x0 + i, y0 + j) for i in range(width)] for j in range(height)]


def main():
    mid = LEFT + PICTURE // 2
    right, bottom = LEFT + PICTURE, TOP + PICTURE
    pieces = [
        (0, 0, LEFT, TOP),  # 0: above and left
        (mid, 0, 1, TOP),  # 1: top edge
        (right, TOP, SHADOW, SHADOW),  # 2: right, level with the top
        (0, mid, LEFT, 1),  # 3: left edge
        (right, mid, SHADOW, 1),  # 4: right edge
        (LEFT, bottom, SHADOW, SHADOW),  # 5: below, at the left edge
        (mid, bottom, 1, SHADOW),  # 6: bottom edge
        (right, bottom, SHADOW, SHADOW),  # 7: below and right
    ]
    for k, (x0, y0, w, h) in enumerate(pieces):
        with open(os.path.join(HERE, "piece%d.png" % k), "wb") as out:
            out.write(png(w, h, cut(x0, y0, w, h)))


if __name__ == "__main__":
    main()
