#!/usr/bin/env python3
"""Draws the count badges: red pills with a white rim and a soft top light.

Two families, each in four widths for the number of characters the badge
holds ("1-2", "3", "4", "5"): the large "iconCountBadge*" for the application
icon and the small "DragBadge*" for drag images. The text is not part of the
artwork; the application writes it on. Run it from anywhere; it writes the
PNGs beside itself. Only the standard library is used.
"""

import math
import os

from draw_images import png

HERE = os.path.dirname(os.path.abspath(__file__))

# (name prefix, height, widths by suffix): a badge of one or two characters
# is a circle; each further character widens the pill by 30 % of its height.
FAMILIES = [
    ("iconCountBadge", 40, {"1-2": 40, "3": 52, "4": 64, "5": 76}),
    ("DragBadge", 20, {"1-2": 20, "3": 26, "4": 32, "5": 38}),
]

RED_TOP = (0.93, 0.26, 0.22)
RED_BOTTOM = (0.76, 0.08, 0.06)
SAMPLES = 4  # per pixel side, for smooth edges


def pill_distance(x, y, width, height, inset):
    """Signed distance from (x, y) to the pill's edge, inset by `inset`; negative inside."""
    radius = height / 2.0 - inset
    cy = height / 2.0
    left, right = height / 2.0, width - height / 2.0
    cx = min(max(x, left), right)
    return math.hypot(x - cx, y - cy) - radius


def badge_pixel(x, y, width, height):
    rim = max(1.0, height / 14.0)
    outer = inner = 0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            px = x + (sx + 0.5) / SAMPLES
            py = y + (sy + 0.5) / SAMPLES
            if pill_distance(px, py, width, height, 0.5) <= 0:
                outer += 1
                if pill_distance(px, py, width, height, 0.5 + rim) <= 0:
                    inner += 1
    total = SAMPLES * SAMPLES
    if outer == 0:
        return (0.0, 0.0, 0.0, 0.0)
    t = (y + 0.5) / height
    red = tuple(a + (b - a) * t for a, b in zip(RED_TOP, RED_BOTTOM))
    # A soft light over the upper third of the face.
    light = max(0.0, 1.0 - t * 3.0) * 0.25
    red = tuple(c + (1.0 - c) * light for c in red)
    share = inner / outer
    colour = tuple(c * share + 1.0 * (1.0 - share) for c in red)
    return colour + (outer / total,)


def draw(width, height):
    return [[badge_pixel(x, y, width, height) for x in range(width)] for y in range(height)]


def main():
    for prefix, height, widths in FAMILIES:
        for suffix, width in widths.items():
            path = os.path.join(HERE, "%s%s.png" % (prefix, suffix))
            with open(path, "wb") as out:
                out.write(png(width, height, draw(width, height)))


if __name__ == "__main__":
    main()
