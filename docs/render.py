#!/usr/bin/env python3
"""Draws an ANSI (ECMA-48) colour bulletin as a PNG, cell by cell, the way a
caller's terminal shows it: 80 columns, the VGA palette, SGR 0 (normal), 1 (bright
foreground), 30-37 and 40-47, ESC [2J, CR and LF. Every other byte is drawn as its
code page 437 glyph, the bytes the board software reads (3, 2, 5, 16) included.

Usage: render.py BULLETIN.ans OUT.png [PSF-FONT]
The font is a PC console font with a Unicode table, by default Debian's
/usr/share/consolefonts/FullGreek-VGA16.psf.gz (package console-setup-linux), which
holds every glyph of the bulletins.
Only the standard library is used.
"""
import gzip
import struct
import sys
import zlib

FONT = "/usr/share/consolefonts/FullGreek-VGA16.psf.gz"
# Glyphs a console font may hold under another code point.
FALLBACK = {"\u25ba": "\u25b6", "\u25c4": "\u25c0"}
PALETTE = [(0, 0, 0), (170, 0, 0), (0, 170, 0), (170, 85, 0), (0, 0, 170), (170, 0, 170), (0, 170, 170),
           (170, 170, 170), (85, 85, 85), (255, 85, 85), (85, 255, 85), (255, 255, 85), (85, 85, 255),
           (255, 85, 255), (85, 255, 255), (255, 255, 255)]
# The glyphs of the bytes below 32 and of 127 in code page 437.
LOW = "\u0020\u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642\u2640\u266a\u266b\u263c" \
      "\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac\u21a8\u2191\u2193\u2192\u2190\u221f\u2194\u25b2\u25bc"


def glyph_char(byte):
    if byte < 32:
        return LOW[byte]
    if byte == 127:
        return "\u2302"
    return bytes([byte]).decode("cp437")


def load_font(path):
    """Glyph bitmaps (rows of bytes), their height and width, and a map from
    Unicode characters to glyph numbers."""
    data = gzip.open(path).read() if path.endswith(".gz") else open(path, "rb").read()
    if data[:2] == b"\x36\x04":  # PSF 1
        mode, height = data[2], data[3]
        count = 512 if mode & 1 else 256
        width, size, offset = 8, height, 4
        table = data[offset + count * size:] if mode & 2 else b""
        unicode_map = {}
        glyph, i = 0, 0
        while i + 1 < len(table) and glyph < count:
            (value,) = struct.unpack_from("<H", table, i)
            i += 2
            if value == 0xFFFF:
                glyph += 1
            elif value != 0xFFFE:
                unicode_map.setdefault(chr(value), glyph)
    else:  # PSF 2
        magic, _, offset, flags, count, size, height, width = struct.unpack_from("<8I", data, 0)
        if magic != 0x864AB572:
            sys.exit("not a PSF font: " + path)
        unicode_map = {}
        table = data[offset + count * size:] if flags & 1 else b""
        glyph = 0
        for entry in table.split(b"\xff"):
            for text in entry.split(b"\xfe")[0:1]:
                for ch in text.decode("utf-8", "replace"):
                    unicode_map.setdefault(ch, glyph)
            glyph += 1
    glyphs = [data[offset + g * size: offset + (g + 1) * size] for g in range(count)]
    return glyphs, height, width, unicode_map


def screen_cells(bulletin):
    """The cells the bulletin leaves on an 80-column screen: (byte, fg, bg)."""
    rows, row, col = [], 0, 0
    fg, bg, bright = 7, 0, False
    i = 0
    while i < len(bulletin):
        b = bulletin[i]
        if b == 27 and i + 1 < len(bulletin) and bulletin[i + 1] == ord("["):
            j = i + 2
            while j < len(bulletin) and not (64 <= bulletin[j] <= 126):
                j += 1
            params, final = bulletin[i + 2:j].decode("ascii", "replace"), chr(bulletin[j]) if j < len(bulletin) else ""
            if final == "m":
                for p in (params.split(";") if params else ["0"]):
                    n = int(p) if p.isdigit() else 0
                    if n == 0:
                        fg, bg, bright = 7, 0, False
                    elif n == 1:
                        bright = True
                    elif 30 <= n <= 37:
                        fg = n - 30
                    elif 40 <= n <= 47:
                        bg = n - 40
            elif final == "J" and params == "2":
                rows, row, col = [], 0, 0
            i = j + 1
            continue
        if b == 13:
            col = 0
        elif b == 10:
            row += 1
        else:
            while len(rows) <= row:
                rows.append({})
            rows[row][col] = (b, fg + (8 if bright else 0), bg)
            col += 1
            if col == 80:
                col, row = 0, row + 1
        i += 1
    return rows


def write_png(path, width, height, pixels):
    raw = b"".join(b"\x00" + bytes(c for px in pixels[y * width:(y + 1) * width] for c in px) for y in range(height))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                  chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    bulletin = open(sys.argv[1], "rb").read()
    glyphs, gh, gw, unicode_map = load_font(sys.argv[3] if len(sys.argv) > 3 else FONT)
    rows = screen_cells(bulletin)
    width, height = 80 * gw, max(len(rows), 1) * gh
    pixels = [PALETTE[0]] * (width * height)
    row_bytes = (gw + 7) // 8
    for r, cells in enumerate(rows):
        for c, (byte, fg, bg) in cells.items():
            ch = glyph_char(byte)
            ch = ch if ch in unicode_map else FALLBACK.get(ch, "?")
            bitmap = glyphs[unicode_map.get(ch, unicode_map.get("?", 0))]
            for y in range(gh):
                line = int.from_bytes(bitmap[y * row_bytes:(y + 1) * row_bytes], "big")
                for x in range(gw):
                    on = line >> (row_bytes * 8 - 1 - x) & 1
                    pixels[(r * gh + y) * width + c * gw + x] = PALETTE[fg] if on else PALETTE[bg]
    write_png(sys.argv[2], width, height, pixels)


if __name__ == "__main__":
    main()
