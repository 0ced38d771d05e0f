#!/usr/bin/python3
"""Reads the status bar's first panel off a screenshot of the main window.

statusbar_shot.py SHOT.xwd PNG: converts the window's screenshot (xwd's format) to PNG, finds the status bar's
first panel (the bar is the window's bottom strip; a panel is framed by a dark line on its top and left) and
prints, tab-separated: the panel's background colour, the columns the ink inside the panel spans (as text_ink
counts them), and the room left between the ink and the panel's right edge. Exit status 1 when no panel is
found where the bar should be."""

import struct
import sys
import zlib


def read_xwd(path):
    """(width, height, rows of (r, g, b)) of a TrueColor xwd dump."""
    with open(path, "rb") as f:
        data = f.read()
    head = struct.unpack(">25I", data[:100])
    (header_size, _version, pixmap_format, _depth, width, height, _xoffset, byte_order, _unit, _bit_order, _pad,
     bits_per_pixel, bytes_per_line, _visual, red_mask, green_mask, blue_mask, _bits_rgb, _entries, ncolors) = head[:20]
    if pixmap_format != 2 or bits_per_pixel not in (24, 32):
        raise ValueError("not a TrueColor ZPixmap dump (format %d, %d bits)" % (pixmap_format, bits_per_pixel))
    offset = header_size + 12 * ncolors
    step = bits_per_pixel // 8
    order = "little" if byte_order == 0 else "big"

    def channel(value, mask):
        shift = (mask & -mask).bit_length() - 1
        top = mask >> shift
        return ((value & mask) >> shift) * 255 // top

    rows = []
    for y in range(height):
        line = data[offset + y * bytes_per_line:offset + y * bytes_per_line + width * step]
        rows.append([
            (channel(v, red_mask), channel(v, green_mask), channel(v, blue_mask))
            for v in (int.from_bytes(line[i:i + step], order) for i in range(0, len(line), step))
        ])
    return width, height, rows


def write_png(path, width, height, rows):
    raw = b"".join(b"\0" + bytes(c for px in row for c in px) for row in rows)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def gray(px):
    r, g, b = px
    return (r * 11 + g * 16 + b * 5) // 32  # as Qt's qGray


BAR_HEIGHT = 22


def first_panel(width, height, rows):
    """(left, top, right, bottom) of the first panel's inside: its frame's top line is the first long run of one
    dark colour in the bar's strip, from the bar's left edge, with its left line going down from there (the
    light right and bottom lines are drawn over the dark lines' ends)."""
    for y in range(height - BAR_HEIGHT, height - 4):
        line = rows[y]
        dark = line[0]
        if gray(dark) > 200:
            continue
        right = 0
        while right + 1 < width and line[right + 1] == dark:
            right += 1
        bottom = y
        while bottom + 1 < height and rows[bottom + 1][0] == dark:
            bottom += 1
        if right >= 30 and bottom - y >= 12:
            return 1, y + 1, right, bottom
    return None


def main():
    width, height, rows = read_xwd(sys.argv[1])
    write_png(sys.argv[2], width, height, rows)
    panel = first_panel(width, height, rows)
    if panel is None:
        print("no status bar panel in the bottom %d rows of the %dx%d screenshot" % (BAR_HEIGHT, width, height),
              file=sys.stderr)
        return 1
    left, top, right, bottom = panel
    inside = [rows[y][left:right + 1] for y in range(top, bottom + 1)]
    colours = {}
    for row in inside:
        for px in row:
            colours[px] = colours.get(px, 0) + 1
    background = max(colours, key=colours.get)
    limit = gray(background) - 40
    ink = [x for x in range(right - left + 1) if any(gray(row[x]) <= limit for row in inside)]
    if not ink:
        print("the first panel (%d..%d) holds no text" % (left, right), file=sys.stderr)
        return 1
    print("#%02x%02x%02x\t%d\t%d" % (background + (ink[-1] - ink[0] + 1, right - left - ink[-1])))
    return 0


if __name__ == "__main__":
    sys.exit(main())
