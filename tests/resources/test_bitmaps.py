#!/usr/bin/env python3
"""Checks the committed button bitmaps: format, geometry, drawing, freshness."""

import os
import re
import struct
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
RES = os.path.join(ROOT, "resources")
BITMAPS = os.path.join(RES, "bitmaps")

# the button bitmaps by id name and number
EXPECTED = {
    "IDB_NEXT": 101,
    "IDB_EXIT": 102,
    "IDB_RESTART": 103,
    "IDB_UNSELECT_ALL": 108,
    "IDB_SELECT_ALL": 109,
}


def read_text(path):
    with open(path, encoding="ascii") as f:
        return f.read()


def bitmap_files():
    """Maps each bitmap id name of the resource script to its file."""
    rc = read_text(os.path.join(RES, "kelvaran.rc"))
    return {m.group(1): os.path.join(RES, m.group(2))
            for m in re.finditer(r'^\s*(\w+)\s+BITMAP\s+"([^"]+)"', rc, re.M)}


def decode(data):
    """Parses a 4-bit BMP independently of the generator.

    Returns (header fields, palette, rows of palette indices, top row first)."""
    magic, fsize, _r1, _r2, off = struct.unpack_from("<2sIHHI", data, 0)
    (bsize, w, h, planes, bpp, comp, isize, _xp, _yp,
     used, _imp) = struct.unpack_from("<IiiHHIIiiII", data, 14)
    ncolours = used or (1 << bpp)
    pal = [struct.unpack_from("<BBBB", data, 54 + 4 * i)[2::-1]
           for i in range(ncolours)]
    stride = ((w * bpp + 31) // 32) * 4
    rows = []
    for y in range(abs(h)):
        line = data[off + y * stride: off + (y + 1) * stride]
        rows.append([(line[x // 2] >> (0 if x % 2 else 4)) & 15 for x in range(w)])
    if h > 0:
        rows.reverse()
    fields = dict(magic=magic, fsize=fsize, off=off, bsize=bsize, w=w, h=h,
                  planes=planes, bpp=bpp, comp=comp, isize=isize, used=used,
                  stride=stride)
    return fields, pal, rows


def luminance(rgb):
    r, g, b = rgb
    return (299 * r + 587 * g + 114 * b) // 1000


class ButtonBitmaps(unittest.TestCase):
    def setUp(self):
        self.files = bitmap_files()

    def test_every_button_id_has_a_bitmap_statement(self):
        header = read_text(os.path.join(RES, "resource.h"))
        for name, number in EXPECTED.items():
            self.assertRegex(header, r"#define\s+%s\s+%d\b" % (name, number))
            self.assertIn(name, self.files, name)
            self.assertTrue(os.path.isfile(self.files[name]), self.files[name])
        self.assertEqual(len(set(self.files.values())), len(EXPECTED))

    def test_format_is_144_by_32_with_16_colours(self):
        for name, path in self.files.items():
            with open(path, "rb") as f:
                data = f.read()
            fields, pal, _rows = decode(data)
            with self.subTest(name=name):
                self.assertEqual(fields["magic"], b"BM")
                self.assertEqual(fields["fsize"], len(data))
                self.assertEqual(fields["bsize"], 40)
                self.assertEqual((fields["w"], abs(fields["h"])), (144, 32))
                self.assertEqual((fields["planes"], fields["bpp"], fields["comp"]), (1, 4, 0))
                self.assertLessEqual(fields["used"], 16)
                self.assertEqual(len(pal), 16)
                self.assertEqual(fields["off"], 14 + 40 + 4 * len(pal))
                self.assertEqual(fields["isize"], fields["stride"] * 32)
                self.assertEqual(len(data), fields["off"] + fields["isize"])

    def test_grey_raised_face_with_black_caption(self):
        images = {}
        for name, path in self.files.items():
            with open(path, "rb") as f:
                _fields, pal, rows = decode(f.read())
            images[name] = rows
            colour = lambda x, y: pal[rows[y][x]]
            with self.subTest(name=name):
                face = colour(72, 3)
                self.assertEqual(face[0], face[1])
                self.assertEqual(face[1], face[2])
                self.assertTrue(96 <= face[0] <= 224, face)
                # raised: lighter than the face at top and left, darker at right and bottom
                self.assertGreater(luminance(colour(72, 0)), luminance(face))
                self.assertGreater(luminance(colour(0, 16)), luminance(face))
                self.assertLess(luminance(colour(72, 31)), luminance(face))
                self.assertLess(luminance(colour(143, 16)), luminance(face))
                # caption: black ink, kept clear of the edges, roughly centred
                ink = [(x, y) for y in range(32) for x in range(144)
                       if colour(x, y) == (0, 0, 0) and 3 <= x <= 140 and 3 <= y <= 28]
                self.assertGreater(len(ink), 40)
                xs = [x for x, _ in ink]
                ys = [y for _, y in ink]
                self.assertGreaterEqual(min(xs), 4)
                self.assertLessEqual(max(xs), 139)
                self.assertLessEqual(abs((min(xs) + max(xs)) - 143), 2)
                self.assertLessEqual(abs((min(ys) + max(ys)) - 31), 2)
                for y in range(3, 29):
                    for x in range(3, 141):
                        self.assertIn(colour(x, y), (face, (0, 0, 0)), (x, y))
        # five different captions give five different images
        distinct = {tuple(map(tuple, rows)) for rows in images.values()}
        self.assertEqual(len(distinct), len(EXPECTED))

    def test_committed_files_match_the_generator(self):
        with tempfile.TemporaryDirectory() as out:
            subprocess.run([sys.executable, os.path.join(RES, "make_bitmaps.py"), out],
                           check=True)
            for name, path in self.files.items():
                fresh = os.path.join(out, os.path.basename(path))
                with open(fresh, "rb") as f1, open(path, "rb") as f2:
                    self.assertEqual(f1.read(), f2.read(),
                                     "%s is stale: run resources/make_bitmaps.py" % path)


if __name__ == "__main__":
    unittest.main()
