#!/usr/bin/env python3
"""Writes the viewer's icon: one 48 x 48 image of 32 bits per pixel, a tiny picture of the
viewer's window (blue title bar with the close gadget, grey page with black lines of text,
blue right border with the scroller). Run it to remake resources/viewer.ico:

    python3 tools/make_icon.py resources/viewer.ico

The native program's build writes the same picture as a C++ header of 0xAARRGGBB words, top
row first, for its window icon:

    python3 tools/make_icon.py --header viewer_icon.h

and as a PNG for the desktop's icon theme:

    python3 tools/make_icon.py --png marbelquintorvex.png

and the same PNG as a data: URI on standard output, the page's favicon:

    python3 tools/make_icon.py --data-uri
"""
import base64
import struct
import sys
import zlib

SIZE = 48
GREY, BLACK, WHITE, BLUE = 0xAAAAAA, 0x000000, 0xFFFFFF, 0x6688BB


def picture():
    px = [[GREY] * SIZE for _ in range(SIZE)]

    def fill(xa, xb, ya, yb, colour):
        for y in range(ya, yb + 1):
            for x in range(xa, xb + 1):
                px[y][x] = colour

    fill(0, 47, 0, 47, BLUE)
    fill(0, 47, 0, 0, WHITE)          # outer edges
    fill(0, 0, 0, 47, WHITE)
    fill(1, 47, 47, 47, BLACK)
    fill(47, 47, 1, 47, BLACK)
    fill(1, 46, 8, 8, BLACK)          # title bar bottom line
    fill(1, 7, 1, 7, BLUE)            # close gadget with its square
    fill(7, 7, 1, 7, WHITE)
    fill(3, 5, 3, 3, BLACK)
    fill(3, 5, 5, 5, BLACK)
    fill(3, 3, 3, 5, BLACK)
    fill(5, 5, 3, 5, BLACK)
    fill(4, 4, 4, 4, WHITE)
    for x in range(10, 40, 2):        # title text
        fill(x, x, 3, 5, BLACK)
    fill(3, 3, 9, 46, BLACK)          # page
    fill(4, 38, 9, 45, GREY)
    fill(4, 39, 46, 46, WHITE)
    fill(39, 39, 9, 46, WHITE)
    lines = [(6, 30), (6, 35), (6, 24), (6, 33), (6, 18), (6, 29), (6, 34), (6, 22), (6, 31)]
    for row, (start, end) in enumerate(lines):
        y = 11 + 4 * row
        fill(start, end, y, y + 1, BLACK)
    fill(41, 45, 10, 38, BLACK)       # scroller track with the knob
    fill(41, 45, 10, 20, BLUE)
    fill(41, 44, 10, 10, WHITE)
    fill(41, 41, 10, 20, WHITE)
    fill(45, 45, 10, 20, BLACK)
    fill(41, 45, 20, 20, BLACK)
    fill(40, 46, 40, 40, WHITE)       # arrow gadgets
    fill(42, 44, 42, 42, BLACK)
    fill(43, 43, 41, 41, BLACK)
    fill(42, 44, 44, 44, BLACK)
    fill(43, 43, 45, 45, BLACK)
    return px


def icon_bytes():
    px = picture()
    xor = bytearray()
    for y in range(SIZE - 1, -1, -1):  # bottom row first
        for x in range(SIZE):
            c = px[y][x]
            xor += bytes((c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, 0xFF))
    mask = bytes(SIZE * 8)             # 48 bits a row, padded to 64; all opaque
    header = struct.pack('<IiiHHIIiiII', 40, SIZE, 2 * SIZE, 1, 32, 0, len(xor) + len(mask),
                         0, 0, 0, 0)
    image = header + bytes(xor) + mask
    directory = struct.pack('<HHH', 0, 1, 1)
    entry = struct.pack('<BBBBHHII', SIZE, SIZE, 0, 0, 1, 32, len(image), 6 + 16)
    return directory + entry + image


def header_text():
    rows = []
    for row in picture():
        rows.append('    ' + ', '.join(f'0xFF{c:06X}u' for c in row) + ',')
    return ('// Made by tools/make_icon.py --header: the icon, 48 x 48 words 0xAARRGGBB, top row '
            'first.\n#pragma once\n\n#include <cstdint>\n\n'
            f'constexpr int VIEWER_ICON_SIZE = {SIZE};\n'
            f'constexpr uint32_t VIEWER_ICON_PIXELS[{SIZE * SIZE}] = {{\n' + '\n'.join(rows) +
            '\n};\n')


def png_bytes():
    raw = bytearray()
    for row in picture():
        raw += b'\0'  # no filter
        for c in row:
            raw += bytes(((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF))

    def chunk(kind, data):
        return (struct.pack('>I', len(data)) + kind + data +
                struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF))

    header = struct.pack('>IIBBBBB', SIZE, SIZE, 8, 2, 0, 0, 0)  # 8-bit RGB
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) +
            chunk(b'IDAT', zlib.compress(bytes(raw), 9)) + chunk(b'IEND', b''))


if __name__ == '__main__':
    if len(sys.argv) == 3 and sys.argv[1] == '--header':
        with open(sys.argv[2], 'w') as out:
            out.write(header_text())
    elif len(sys.argv) == 3 and sys.argv[1] == '--png':
        with open(sys.argv[2], 'wb') as out:
            out.write(png_bytes())
    elif len(sys.argv) == 2 and sys.argv[1] == '--data-uri':
        print('data:image/png;base64,' + base64.b64encode(png_bytes()).decode())
    elif len(sys.argv) == 2:
        with open(sys.argv[1], 'wb') as out:
            out.write(icon_bytes())
    else:
        sys.exit('usage: make_icon.py OUTPUT.ico | --header OUTPUT.h | --png OUTPUT.png | '
                 '--data-uri')
