#!/usr/bin/env python3
"""Draws "relevance_pattern", the fill of the find panel's relevance bars.

One tile 8 x 12 pixels, repeated across and down the filled part of a bar: a
blue fill lighter at the top than at the bottom (a soft raised look), with a
darker one-pixel stripe at the right so that the tiles read as segments. Run
it from anywhere; it writes the PNG beside itself. Only the standard library
is used.
"""

import os

from draw_images import png

HERE = os.path.dirname(os.path.abspath(__file__))
WIDTH, HEIGHT = 8, 12

TOP = (0.55, 0.72, 0.95)
BOTTOM = (0.16, 0.38, 0.78)
STRIPE = 0.78  # the stripe's brightness against the fill


def pixel(x, y):
    t = y / (HEIGHT - 1)
    colour = [TOP[i] + (BOTTOM[i] - TOP[i]) * t for i in range(3)]
    if x == WIDTH - 1:
        colour = [c * STRIPE for c in colour]
    return (colour[0], colour[1], colour[2], 1.0)


def main():
    pixels = [[pixel(x, y) for x in range(WIDTH)] for y in range(HEIGHT)]
    with open(os.path.join(HERE, "relevance_pattern.png"), "wb") as out:
        out.write(png(WIDTH, HEIGHT, pixels))


if __name__ == "__main__":
    main()
