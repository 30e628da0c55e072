#!/usr/bin/env python3
"""Draws the icons of the runtime (res/icons) and of the English library (lang/icons).

Each icon is a picture in the 16 standard colours, written as a .ico file with one 4-bit image: the
form 16-bit Windows shows best. The English library's icons are 32 x 32; the runtime's own (106 to
110) stand in front of list entries 17 pixels high, so they are drawn at 32 x 32 and shrunk to 16 x 16. The pictures are drawn from a few shapes below; run
this script again after changing one (the .ico files are kept in the repository so that the build
needs no Python).
"""
import os
import struct
import sys

PALETTE = [  # (red, green, blue) of the 16 standard colours, by index
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
    (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
    (255, 0, 255), (0, 255, 255), (255, 255, 255)]
BLACK, DARK_RED, DARK_GREEN, OLIVE, NAVY, PURPLE, TEAL, SILVER, GRAY, RED, LIME, YELLOW, BLUE, \
    MAGENTA, CYAN, WHITE = range(16)
SIZE = 32


class Canvas:
    def __init__(self):
        self.pixels = [[None] * SIZE for _ in range(SIZE)]  # None is transparent

    def dot(self, x, y, colour):
        if 0 <= x < SIZE and 0 <= y < SIZE:
            self.pixels[y][x] = colour

    def fill(self, x0, y0, x1, y1, colour):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.dot(x, y, colour)

    def frame(self, x0, y0, x1, y1, colour):
        self.line(x0, y0, x1, y0, colour)
        self.line(x0, y1, x1, y1, colour)
        self.line(x0, y0, x0, y1, colour)
        self.line(x1, y0, x1, y1, colour)

    def line(self, x0, y0, x1, y1, colour):
        steps = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(steps + 1):
            self.dot(round(x0 + (x1 - x0) * i / steps), round(y0 + (y1 - y0) * i / steps), colour)

    def disc(self, cx, cy, r, colour):
        for y in range(SIZE):
            for x in range(SIZE):
                if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                    self.dot(x, y, colour)

    def ring(self, cx, cy, r, width, colour):
        for y in range(SIZE):
            for x in range(SIZE):
                d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
                if r - width < d <= r:
                    self.dot(x, y, colour)

    def polygon(self, points, colour):
        for y in range(SIZE):
            for x in range(SIZE):
                if inside(points, x + 0.5, y + 0.5):
                    self.dot(x, y, colour)


def inside(points, x, y):
    result = False
    for i in range(len(points)):
        (x0, y0), (x1, y1) = points[i - 1], points[i]
        if (y0 > y) != (y1 > y) and x < x0 + (y - y0) * (x1 - x0) / (y1 - y0):
            result = not result
    return result


def document(c, x0=6, y0=2, x1=25, y1=29, fold=6):
    """A white sheet with a folded top right corner."""
    c.polygon([(x0, y0), (x1 - fold, y0), (x1 + 1, y0 + fold + 1), (x1 + 1, y1 + 1), (x0, y1 + 1)], WHITE)
    c.line(x0, y0, x1 - fold, y0, BLACK)
    c.line(x0, y0, x0, y1, BLACK)
    c.line(x0, y1, x1, y1, BLACK)
    c.line(x1, y0 + fold, x1, y1, BLACK)
    c.line(x1 - fold, y0, x1, y0 + fold, BLACK)
    c.fill(x1 - fold + 1, y0 + 1, x1 - fold + 1, y0 + fold - 1, SILVER)
    c.line(x1 - fold, y0, x1 - fold, y0 + fold, BLACK)
    c.line(x1 - fold, y0 + fold, x1, y0 + fold, BLACK)


def program_file():
    """An application: a window with a blue title bar and a grey menu row."""
    c = Canvas()
    c.fill(3, 5, 28, 27, WHITE)
    c.frame(3, 5, 28, 27, BLACK)
    c.fill(4, 6, 27, 10, NAVY)
    c.fill(24, 7, 26, 9, SILVER)
    c.fill(5, 7, 7, 9, SILVER)
    c.fill(4, 11, 27, 13, SILVER)
    c.line(4, 14, 27, 14, GRAY)
    for y in (17, 20, 23):
        c.line(7, y, 22, y, TEAL)
    c.fill(29, 7, 29, 28, GRAY)
    c.fill(5, 28, 29, 28, GRAY)
    return c


def drive():
    """A hard disk drive: a grey box seen from the front, with a slot and a green light."""
    c = Canvas()
    c.polygon([(4, 13), (9, 8), (28, 8), (28, 9), (23, 14), (4, 14)], SILVER)
    c.line(4, 13, 9, 8, BLACK)
    c.line(9, 8, 27, 8, BLACK)
    c.line(27, 8, 23, 12, BLACK)
    c.fill(4, 13, 23, 23, SILVER)
    c.frame(4, 13, 23, 23, BLACK)
    c.polygon([(24, 13), (28, 9), (28, 19), (24, 23)], GRAY)
    c.line(27, 9, 27, 19, BLACK)
    c.line(27, 19, 23, 23, BLACK)
    c.line(6, 19, 15, 19, BLACK)
    c.line(6, 20, 15, 20, WHITE)
    c.fill(19, 18, 21, 20, LIME)
    c.frame(18, 17, 22, 21, DARK_GREEN)
    return c


def other_file():
    """A plain file: a sheet with lines of text."""
    c = Canvas()
    document(c)
    for y in (12, 15, 18, 21, 24):
        c.line(9, y, 22, y, GRAY)
    return c


def folder():
    """A closed yellow folder."""
    c = Canvas()
    c.polygon([(3, 9), (5, 7), (12, 7), (14, 9)], YELLOW)
    c.fill(3, 9, 28, 26, YELLOW)
    c.line(5, 7, 12, 7, BLACK)
    c.line(3, 9, 5, 7, BLACK)
    c.line(12, 7, 14, 9, BLACK)
    c.frame(3, 9, 28, 26, BLACK)
    c.line(4, 12, 27, 12, OLIVE)
    c.line(4, 25, 27, 25, OLIVE)
    c.fill(29, 10, 29, 27, GRAY)
    c.fill(4, 27, 29, 27, GRAY)
    return c


def folder_entry():
    """An open folder: a place on the way to the file."""
    c = Canvas()
    c.polygon([(3, 9), (5, 7), (12, 7), (14, 9)], OLIVE)
    c.fill(3, 9, 25, 26, OLIVE)
    c.frame(3, 9, 25, 26, BLACK)
    c.line(5, 7, 12, 7, BLACK)
    c.line(3, 9, 5, 7, BLACK)
    c.line(12, 7, 14, 9, BLACK)
    c.fill(7, 11, 22, 16, WHITE)
    c.frame(7, 11, 22, 16, GRAY)
    front = [(3, 26), (8, 15), (30, 15), (25, 26)]
    c.polygon(front, YELLOW)
    for (x0, y0), (x1, y1) in zip(front, front[1:] + front[:1]):
        c.line(x0, y0, x1, y1, BLACK)
    return c


def search():
    """Looking for files: a magnifying glass over a sheet."""
    c = Canvas()
    document(c, 3, 2, 20, 27, 5)
    for y in (9, 12, 15):
        c.line(6, y, 16, y, GRAY)
    c.disc(18, 17, 7, CYAN)
    c.disc(16, 15, 2, WHITE)
    c.ring(18, 17, 8, 2.2, NAVY)
    c.polygon([(23, 24), (25, 22), (30, 27), (28, 29)], DARK_RED)
    c.line(23, 24, 28, 29, BLACK)
    c.line(25, 22, 30, 27, BLACK)
    return c


def language():
    """The language library itself: a globe with a speech mark."""
    c = Canvas()
    c.disc(15, 15, 12, BLUE)
    c.polygon([(8, 8), (14, 6), (16, 10), (12, 14), (13, 19), (9, 21), (6, 15)], LIME)
    c.polygon([(18, 14), (24, 12), (26, 18), (21, 24), (18, 20)], LIME)
    c.ring(15, 15, 12.5, 1.2, NAVY)
    c.fill(19, 22, 30, 29, WHITE)
    c.frame(19, 22, 30, 29, BLACK)
    c.line(21, 24, 28, 24, BLACK)
    c.line(21, 26, 26, 26, BLACK)
    c.polygon([(21, 29), (21, 31), (24, 29)], WHITE)
    c.line(21, 30, 22, 29, BLACK)
    return c


def shrink(canvas):
    """Halves a picture: each 2 x 2 block takes the colour most of its opaque pixels have (the
    darker one on a tie, so that outlines survive), or stays transparent when most are."""
    small = [[None] * (SIZE // 2) for _ in range(SIZE // 2)]
    for y in range(SIZE // 2):
        for x in range(SIZE // 2):
            block = [canvas.pixels[2 * y + dy][2 * x + dx] for dy in (0, 1) for dx in (0, 1)]
            opaque = [c for c in block if c is not None]
            if len(opaque) < 2:
                continue
            counts = {c: opaque.count(c) for c in opaque}
            best = max(counts.values())
            small[y][x] = min((c for c in counts if counts[c] == best), key=lambda c: sum(PALETTE[c]))
    return small


def write_ico(pixels_rows, path):
    size = len(pixels_rows)
    stride = (size * 4 + 31) // 32 * 4  # 4 bits a pixel, rows of whole 32-bit words
    mask_stride = (size + 31) // 32 * 4
    colour_rows, mask_rows = [], []
    for row in reversed(pixels_rows):  # bitmaps are stored bottom-up
        bits = bytearray(stride)
        mask = bytearray(mask_stride)
        for x, colour in enumerate(row):
            if colour is None:
                mask[x // 8] |= 0x80 >> (x % 8)
                colour = 0
            bits[x // 2] |= colour << (4 if x % 2 == 0 else 0)
        colour_rows.append(bytes(bits))
        mask_rows.append(bytes(mask))
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    pixels = b"".join(colour_rows) + b"".join(mask_rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, len(pixels), 0, 0, 0, 0)
    image = header + palette + pixels
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(image), 22)
    with open(path, "wb") as out:
        out.write(directory + image)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    lang = os.path.join(here, "..", "..", "lang", "icons")
    icons = {  # path: (drawing, shrunk to 16 x 16)
        os.path.join(here, "program_file.ico"): (program_file, True),
        os.path.join(here, "drive.ico"): (drive, True),
        os.path.join(here, "other_file.ico"): (other_file, True),
        os.path.join(here, "folder.ico"): (folder, True),
        os.path.join(here, "folder_entry.ico"): (folder_entry, True),
        os.path.join(lang, "search.ico"): (search, False),
        os.path.join(lang, "language.ico"): (language, False),
    }
    for path, (draw, small) in icons.items():
        canvas = draw()
        write_ico(shrink(canvas) if small else canvas.pixels, os.path.normpath(path))
        print(os.path.normpath(path))
    return 0


if __name__ == "__main__":
    sys.exit(main())
