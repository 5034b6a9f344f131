#!/usr/bin/env python3
"""Draws the start-up splash, the about window's picture and the icon.

splash.png (520 x 320) and about.png (400 x 330) are a rounded card with a
soft shadow on a transparent ground: a deep blue-green gradient, a small
stack of pages and the name drawn in a stroke lettering of our own. The
application writes its version on them (splash: 40 px in, 80 px up from the
bottom; about: 36 in, 193 up), so those places are left plain.
pageforager.png (256 x 256) is the icon: the page stack on the card.

Shapes are signed distance fields with one pixel of smoothing, so edges are
anti-aliased without supersampling. Run it from anywhere; it writes the PNGs
beside itself. Only the standard library is used.
"""

import math
import os

from draw_images import png

HERE = os.path.dirname(os.path.abspath(__file__))

TOP = (0.13, 0.40, 0.50)
BOTTOM = (0.06, 0.20, 0.30)
INK = (0.97, 0.98, 0.99)
ACCENT = (0.55, 0.84, 0.80)


def smooth(d):
    """Coverage of a pixel at signed distance d (negative inside)."""
    return max(0.0, min(1.0, 0.5 - d))


def rounded_rect(x, y, left, top, right, bottom, radius):
    cx, cy = (left + right) / 2, (top + bottom) / 2
    hx, hy = (right - left) / 2 - radius, (bottom - top) / 2 - radius
    qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - radius


def rotated_rect(x, y, cx, cy, w, h, degrees):
    a = math.radians(degrees)
    dx, dy = x - cx, y - cy
    u = dx * math.cos(a) + dy * math.sin(a)
    v = -dx * math.sin(a) + dy * math.cos(a)
    return rounded_rect(u, v, -w / 2, -h / 2, w / 2, h / 2, 2.0), (u, v)


def segment_distance(x, y, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    length = dx * dx + dy * dy
    t = 0.0 if length == 0 else max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length))
    return math.hypot(x - ax - t * dx, y - ay - t * dy)


def over(dst, colour, alpha):
    """Source-over of a straight colour on a straight-alpha pixel."""
    r, g, b, a = dst
    out = alpha + a * (1 - alpha)
    if out <= 0:
        return (0.0, 0.0, 0.0, 0.0)
    mix = [(c * alpha + d * a * (1 - alpha)) / out for c, d in zip(colour, (r, g, b))]
    return (mix[0], mix[1], mix[2], out)


# The lettering: strokes in a box whose cap height is 1, y up, baseline 0.
def arc(cx, cy, rx, ry, a0, a1, steps=14):
    return [(cx + rx * math.cos(math.radians(a0 + (a1 - a0) * i / steps)),
             cy + ry * math.sin(math.radians(a0 + (a1 - a0) * i / steps))) for i in range(steps + 1)]


GLYPHS = {
    "P": (0.58, [[(0, 0), (0, 1)], [(0, 1), (0.30, 1)] + arc(0.30, 0.76, 0.24, 0.24, 90, -90) + [(0, 0.52)]]),
    "a": (0.62, [arc(0.28, 0.31, 0.27, 0.31, 0, 360, 24), [(0.56, 0.62), (0.56, 0)]]),
    "g": (0.62, [arc(0.28, 0.31, 0.27, 0.31, 0, 360, 24),
                 [(0.56, 0.62), (0.56, -0.08)] + arc(0.30, -0.08, 0.26, 0.24, 0, -160)]),
    "e": (0.60, [[(0.02, 0.31), (0.56, 0.31)] + arc(0.29, 0.31, 0.27, 0.31, 0, 315, 22)]),
    "f": (0.40, [[(0.14, 0), (0.14, 0.78)] + arc(0.36, 0.78, 0.22, 0.22, 180, 50), [(0.0, 0.60), (0.34, 0.60)]]),
    "o": (0.60, [arc(0.29, 0.31, 0.28, 0.31, 0, 360, 24)]),
    "r": (0.36, [[(0, 0), (0, 0.62)], [(0, 0.30)] + arc(0.26, 0.30, 0.26, 0.30, 180, 80)]),
}


def lettering(text, left, baseline, cap, gap=0.16):
    """The segments (pixel coordinates) of `text` and its bounding box."""
    segments = []
    x = left
    for ch in text:
        width, strokes = GLYPHS[ch]
        for stroke in strokes:
            for (ax, ay), (bx, by) in zip(stroke, stroke[1:]):
                segments.append((x + ax * cap, baseline - ay * cap, x + bx * cap, baseline - by * cap))
        x += (width + gap) * cap
    return segments, (left - cap, baseline - 1.2 * cap, x + cap, baseline + 0.6 * cap)


class Card:
    def __init__(self, width, height, margin, radius, pages, title=None, rule=None):
        self.width, self.height = width, height
        self.box = (margin, margin * 0.7, width - margin, height - margin * 1.3)
        self.radius = radius
        self.pages = pages  # (cx, cy, w, h, degrees) from the back
        self.title = None
        if title:
            text, left, baseline, cap = title
            self.title = lettering(text, left, baseline, cap)
            self.stroke = cap * 0.055
        self.rule = rule  # (x0, x1, y)

    def pixel(self, x, y):
        left, top, right, bottom = self.box
        # Shadow: a blurred, lowered copy of the card.
        d = rounded_rect(x, y, left + 2, top + 6, right - 2, bottom + 6, self.radius)
        shadow = 0.38 * math.exp(-max(d, 0.0) ** 2 / 90.0) if d > -self.radius else 0.38
        p = (0.0, 0.0, 0.0, shadow)
        card = smooth(rounded_rect(x, y, left, top, right, bottom, self.radius))
        if card <= 0:
            return p
        t = (y - top) / (bottom - top)
        colour = tuple(a + (b - a) * t for a, b in zip(TOP, BOTTOM))
        # A faint sheen across the top.
        colour = tuple(min(1.0, c + 0.05 * max(0.0, 1 - 3 * t)) for c in colour)
        p = over(p, colour, card)
        for i, (cx, cy, w, h, deg) in enumerate(self.pages):
            # Each page casts a little shadow on what is behind it.
            sd, _ = rotated_rect(x - 2, y - 3, cx, cy, w, h, deg)
            p = over(p, (0.0, 0.0, 0.0), 0.25 * smooth(sd / 2.5) * card)
            dist, (u, v) = rotated_rect(x, y, cx, cy, w, h, deg)
            cover = smooth(dist) * card
            if cover <= 0:
                continue
            shade = 0.90 + 0.035 * i
            paper = (shade, shade, min(1.0, shade + 0.02))
            if i == len(self.pages) - 1:
                # Lines of text on the front page, a heading first.
                row = (v + h / 2 - 14) / 9.0
                n = math.floor(row)
                frac = row - n
                line_end = w / 2 - 12 - (18 if n % 3 == 2 else 0)
                if 0 <= n < int((h - 26) / 9) and 0.2 < frac < 0.6 and -w / 2 + 12 < u < line_end:
                    paper = (0.08, 0.42, 0.62) if n == 0 else (0.62, 0.66, 0.70)
            p = over(p, paper, cover)
        if self.rule:
            x0, x1, ry = self.rule
            cover = smooth(segment_distance(x, y, x0, ry, x1, ry) - 1.0) * card
            p = over(p, ACCENT, cover * 0.9)
        if self.title:
            segments, (bx0, by0, bx1, by1) = self.title
            if bx0 <= x <= bx1 and by0 <= y <= by1:
                d = min(segment_distance(x, y, *s) for s in segments)
                p = over(p, INK, smooth(d - self.stroke) * card)
        return p

    def pixels(self):
        return [[self.pixel(x + 0.5, y + 0.5) for x in range(self.width)] for y in range(self.height)]


def write(name, card):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(png(card.width, card.height, card.pixels()))


if __name__ == "__main__":
    write("splash.png", Card(520, 320, 20, 18,
                             pages=[(112, 128, 96, 124, -11), (120, 126, 96, 124, -4), (128, 124, 96, 124, 3)],
                             title=("Pageforager", 198, 140, 36), rule=(198, 474, 164)))
    write("about.png", Card(400, 330, 20, 18,
                            pages=[(300, 222, 70, 90, -10), (306, 220, 70, 90, -3), (312, 218, 70, 90, 4)],
                            title=("Pageforager", 40, 84, 32), rule=(40, 360, 100)))
    write("pageforager.png", Card(256, 256, 16, 40,
                                  pages=[(118, 124, 112, 144, -12), (128, 122, 112, 144, -4),
                                         (138, 120, 112, 144, 5)]))
