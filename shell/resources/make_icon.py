#!/usr/bin/env python3
"""Builds korvex.ico, the program's 32 x 32, 16-colour icon, from the pixel art in korvex_icon.txt.

Each of the 32 text rows holds 32 characters: a hex digit picks a colour of the standard
16-colour VGA palette, '.' is transparent. Run it after editing the text and commit both files:
    shell/resources/make_icon.py
"""
import pathlib
import struct

SIZE = 32
PALETTE = [  # (red, green, blue) of colours 0..15
    (0, 0, 0), (0, 0, 128), (0, 128, 0), (0, 128, 128),
    (128, 0, 0), (128, 0, 128), (128, 128, 0), (192, 192, 192),
    (128, 128, 128), (0, 0, 255), (0, 255, 0), (0, 255, 255),
    (255, 0, 0), (255, 0, 255), (255, 255, 0), (255, 255, 255),
]


def read_pixels(path):
    rows = [line.rstrip("\n") for line in path.read_text().splitlines()]
    if len(rows) != SIZE or any(len(row) != SIZE for row in rows):
        raise SystemExit(f"{path}: need {SIZE} rows of {SIZE} characters")
    return rows


def icon_bytes(rows):
    # Icon image: BITMAPINFOHEADER with twice the height (colour rows, then the AND mask),
    # the palette, 4-bit colour rows and 1-bit mask rows, both bottom-up, rows padded to 4 bytes.
    colour = bytearray()
    mask = bytearray()
    for row in reversed(rows):
        indices = [0 if c == "." else int(c, 16) for c in row]
        for x in range(0, SIZE, 2):
            colour.append(indices[x] << 4 | indices[x + 1])
        bits = 0
        for x, c in enumerate(row):
            if c == ".":
                bits |= 1 << (SIZE - 1 - x)
        mask += bits.to_bytes(SIZE // 8, "big")
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 4, 0, len(colour) + len(mask), 0, 0, 16, 0)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    image = header + palette + bytes(colour) + bytes(mask)
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


def main():
    here = pathlib.Path(__file__).resolve().parent
    rows = read_pixels(here / "korvex_icon.txt")
    (here / "korvex.ico").write_bytes(icon_bytes(rows))


if __name__ == "__main__":
    main()
