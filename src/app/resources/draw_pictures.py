#!/usr/bin/env python3
"""Draws the program's own pictures: the hand pointer "HAND-M.CUR", the pointer "drag.ico" shown while
a list row is dragged, the program icon "quorvane.ico" (32 x 32, 24-bit colour) that the window shows,
and the same icon as "quorvane-32.png" and "quorvane-128.png" for the desktop's application menu.

Run from anywhere; writes next to this script. Uses only the standard library, so the output is the
same on every machine and is committed beside the script.
"""
import os
import struct
import zlib

SIZE = 32
CLEAR = None
BLACK = (0, 0, 0)
WHITE = (255, 255, 255)

# '.' transparent, 'X' outline, 'o' fill.
HAND = """
.....XX
....XooX
....XooX
....XooX
....XooX
....XooXXX
....XooXooXXX
....XooXooXooXX
....XooXooXooXoX
XX..XooXooXooXooX
XoX.XooooooooXooX
XooXXooooooooooooX
.XooXooooooooooooX
..XoXooooooooooooX
..XooooooooooooooX
...XoooooooooooooX
...XooooooooooooX
....XoooooooooooX
....XooooooooooX
.....XoooooooooX
.....XoooooooooX
.....XXXXXXXXXXX
"""
HAND_HOTSPOT = (5, 0)  # the tip of the finger

DRAG = """
.......X
......XoX
.....XoooX
....XoooooX
...XXXXoXXXX
......XoX
XXXXXXXXXXXXXXXX
XooooooooooooooX
XoXXXXXXXXXXXXoX
XooooooooooooooX
XXXXXXXXXXXXXXXX
......XoX
...XXXXoXXXX
....XoooooX
.....XoooX
......XoX
.......X
"""


def from_art(art, left=0, top=0):
    pixels = [[CLEAR] * SIZE for _ in range(SIZE)]
    for y, line in enumerate(art.strip("\n").splitlines()):
        for x, mark in enumerate(line):
            if mark != ".":
                pixels[top + y][left + x] = BLACK if mark == "X" else WHITE
    return pixels


def program_icon():
    green, light, orange = (16, 124, 65), (200, 214, 205), (230, 120, 20)
    pixels = [[green] * SIZE for _ in range(SIZE)]
    for y in range(7, 29):
        for x in range(3, 29):
            on_grid = (x - 3) % 6 == 0 or (y - 7) % 6 == 0
            pixels[y][x] = light if on_grid else WHITE
    # A two-headed arrow across the sheet: units converted both ways.
    for x in range(6, 26):
        for y in (16, 17):
            pixels[y][x] = orange
    for step in range(1, 5):
        for y in range(16 - step, 18 + step):
            pixels[y][5 + step] = orange
            pixels[y][26 - step] = orange
    return pixels


def dib(pixels, bits):
    """The image as an icon resource: BITMAPINFOHEADER, colour rows and the transparency mask, bottom up."""
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, bits, 0, 0, 0, 0, 0, 0)
    colour = bytearray()
    mask = bytearray()
    for row in reversed(pixels):
        line = bytearray()
        mask_bits = 0
        for x, pixel in enumerate(row):
            r, g, b = pixel if pixel else (0, 0, 0)
            line += bytes((b, g, r, 0 if pixel is None else 255)) if bits == 32 else bytes((b, g, r))
            if pixel is None:
                mask_bits |= 1 << (SIZE - 1 - x)
        line += bytes((-len(line)) % 4)
        colour += line
        mask += struct.pack(">I", mask_bits)
    return header + bytes(colour) + bytes(mask)


def write_icon(path, pixels, bits=32, hotspot=None):
    image = dib(pixels, bits)
    kind = 2 if hotspot else 1
    planes_or_x, bits_or_y = hotspot if hotspot else (1, bits)
    directory = struct.pack("<HHH", 0, kind, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, planes_or_x, bits_or_y, len(image), 6 + 16)
    with open(path, "wb") as out:
        out.write(directory + entry + image)


def write_png(path, pixels, scale=1):
    """The image as an RGB PNG, each pixel drawn as a scale x scale square."""
    rows = bytearray()
    for row in pixels:
        line = bytearray(b"\0")  # no filter
        for pixel in row:
            line += bytes(pixel) * scale
        rows += bytes(line) * scale

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    side = SIZE * scale
    header = struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9))
                  + chunk(b"IEND", b""))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    write_icon(os.path.join(here, "HAND-M.CUR"), from_art(HAND), hotspot=HAND_HOTSPOT)
    write_icon(os.path.join(here, "drag.ico"), from_art(DRAG, left=8, top=7))
    write_icon(os.path.join(here, "quorvane.ico"), program_icon(), bits=24)
    for scale in (1, 4):
        write_png(os.path.join(here, "quorvane-%d.png" % (SIZE * scale)), program_icon(), scale)


if __name__ == "__main__":
    main()
