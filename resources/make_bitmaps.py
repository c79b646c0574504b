#!/usr/bin/env python3
"""Draws the five button images (144 x 32, 16 colours) as BMP files.

    python3 resources/make_bitmaps.py [output folder]

The output folder defaults to resources/bitmaps beside this script.  The
images are drawn from the pixel font below, so every run writes the same
bytes.
"""

import os
import struct
import sys

WIDTH = 144
HEIGHT = 32

# The standard 16-colour palette as (red, green, blue).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK = 0
FACE = 7
SHADOW = 8
WHITE = 15

# (file name, caption); the resource script names the files.
BUTTONS = [
    ("next.bmp", "Next"),
    ("exit.bmp", "Exit"),
    ("restart.bmp", "Restart"),
    ("unselect_all.bmp", "Unselect All"),
    ("select_all.bmp", "Select All"),
]

# Pixel font: 11 rows per glyph, '#' set.  Capitals and ascenders use all
# rows, small letters the lowest 8.  Strokes are one pixel wide; the caption
# is emboldened by doubling every stroke to the right.
GLYPH_ROWS = 11
_SMALL = ["", "", ""]  # three empty rows above the x-height

FONT = {
    " ": ["...."] * GLYPH_ROWS,
    "A": ["...#...",
          "..#.#..",
          "..#.#..",
          ".#...#.",
          ".#...#.",
          ".#...#.",
          "#.....#",
          "#######",
          "#.....#",
          "#.....#",
          "#.....#"],
    "E": ["######",
          "#.....",
          "#.....",
          "#.....",
          "#.....",
          "#####.",
          "#.....",
          "#.....",
          "#.....",
          "#.....",
          "######"],
    "N": ["#.....#",
          "##....#",
          "##....#",
          "#.#...#",
          "#.#...#",
          "#..#..#",
          "#...#.#",
          "#...#.#",
          "#....##",
          "#....##",
          "#.....#"],
    "R": ["#####.",
          "#....#",
          "#....#",
          "#....#",
          "#....#",
          "#####.",
          "#..#..",
          "#...#.",
          "#...#.",
          "#....#",
          "#....#"],
    "S": [".####.",
          "#....#",
          "#.....",
          "#.....",
          "#.....",
          ".####.",
          ".....#",
          ".....#",
          ".....#",
          "#....#",
          ".####."],
    "U": ["#.....#",
          "#.....#",
          "#.....#",
          "#.....#",
          "#.....#",
          "#.....#",
          "#.....#",
          "#.....#",
          "#.....#",
          "#.....#",
          ".#####."],
    "a": _SMALL + [".####.",
                   ".....#",
                   ".....#",
                   ".#####",
                   "#....#",
                   "#....#",
                   "#...##",
                   ".###.#"],
    "c": _SMALL + [".####.",
                   "#....#",
                   "#.....",
                   "#.....",
                   "#.....",
                   "#.....",
                   "#....#",
                   ".####."],
    "e": _SMALL + [".####.",
                   "#....#",
                   "#....#",
                   "######",
                   "#.....",
                   "#.....",
                   "#....#",
                   ".####."],
    "i": ["", "#", ""] + ["#"] * 8,
    "l": ["#"] * GLYPH_ROWS,
    "n": _SMALL + ["#.###.",
                   "##...#",
                   "#....#",
                   "#....#",
                   "#....#",
                   "#....#",
                   "#....#",
                   "#....#"],
    "r": _SMALL + ["#.###",
                   "##...",
                   "#....",
                   "#....",
                   "#....",
                   "#....",
                   "#....",
                   "#...."],
    "s": _SMALL + [".####.",
                   "#....#",
                   "#.....",
                   ".####.",
                   ".....#",
                   ".....#",
                   "#....#",
                   ".####."],
    "t": ["",
          ".#..",
          ".#..",
          "####",
          ".#..",
          ".#..",
          ".#..",
          ".#..",
          ".#..",
          ".#..",
          "..##"],
    "x": _SMALL + ["#....#",
                   "#....#",
                   ".#..#.",
                   "..##..",
                   "..##..",
                   ".#..#.",
                   "#....#",
                   "#....#"],
}

LETTER_GAP = 1  # blank columns between emboldened glyphs


def glyph_width(ch):
    return max(len(row) for row in FONT[ch])


def render_caption(text):
    """Returns the caption as rows of booleans (emboldened)."""
    for ch in text:
        if ch not in FONT:
            raise ValueError("no glyph for %r" % ch)
    width = sum(glyph_width(ch) + 1 for ch in text) + LETTER_GAP * (len(text) - 1)
    rows = [[False] * width for _ in range(GLYPH_ROWS)]
    x = 0
    for ch in text:
        glyph = FONT[ch]
        for r, line in enumerate(glyph):
            for c, mark in enumerate(line):
                if mark == "#":
                    rows[r][x + c] = True
                    rows[r][x + c + 1] = True
        x += glyph_width(ch) + 1 + LETTER_GAP
    return rows


def draw_button(caption):
    """Returns HEIGHT rows of WIDTH palette indices, top row first."""
    px = [[FACE] * WIDTH for _ in range(HEIGHT)]
    right, bottom = WIDTH - 1, HEIGHT - 1
    # Raised edge: light at top and left, dark at right and bottom.
    for x in range(WIDTH):
        px[0][x] = WHITE
        px[1][x] = WHITE
        px[bottom][x] = BLACK
        px[bottom - 1][x] = SHADOW
    for y in range(HEIGHT):
        px[y][0] = WHITE
        px[y][1] = WHITE
        px[y][right] = BLACK
        px[y][right - 1] = SHADOW
    # The corners where light and dark edges meet belong to the dark ones.
    px[bottom - 1][1] = SHADOW
    px[1][right - 1] = SHADOW
    px[bottom][0] = BLACK
    px[0][right] = BLACK

    text = render_caption(caption)
    tw = len(text[0])
    if tw > WIDTH - 8:
        raise ValueError("caption %r does not fit" % caption)
    left = (WIDTH - tw) // 2
    top = (HEIGHT - GLYPH_ROWS) // 2
    for r, line in enumerate(text):
        for c, mark in enumerate(line):
            if mark:
                px[top + r][left + c] = BLACK
    return px


def bmp_bytes(px):
    """Encodes rows of palette indices as a 4-bit uncompressed BMP."""
    height = len(px)
    width = len(px[0])
    stride = ((width * 4 + 31) // 32) * 4
    image = bytearray()
    for row in reversed(px):  # bottom-up
        line = bytearray(stride)
        for x, idx in enumerate(row):
            if x % 2 == 0:
                line[x // 2] = idx << 4
            else:
                line[x // 2] |= idx
        image += line
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    offset = 14 + 40 + len(palette)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 4, 0, len(image),
                       3780, 3780, len(PALETTE), 0)
    header = struct.pack("<2sIHHI", b"BM", offset + len(image), 0, 0, offset)
    return header + info + palette + bytes(image)


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    out = argv[1] if len(argv) > 1 else os.path.join(here, "bitmaps")
    os.makedirs(out, exist_ok=True)
    for name, caption in BUTTONS:
        with open(os.path.join(out, name), "wb") as f:
            f.write(bmp_bytes(draw_button(caption)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
