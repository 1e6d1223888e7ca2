#!/usr/bin/env python3
"""Writes the placeholder pictures of the user-interface controls into resources/pictures.

The pictures are plain shaded shapes of the sizes the controls expect; they stand in until the
artwork is drawn. Run from anywhere: python3 tools/pictures/make_placeholder_pictures.py
"""
import pathlib
import struct
import zlib

OUT = pathlib.Path(__file__).resolve().parents[2] / "resources" / "pictures"


def write_png(name, width, height, pixel):
    """pixel(x, y) -> (r, g, b); an 8-bit RGB PNG."""
    rows = b"".join(b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")
    (OUT / (name + ".png")).write_bytes(data)


def shade(top, bottom, t):
    return tuple(round(a + (b - a) * t) for a, b in zip(top, bottom))


def visual_panel(x, y):
    # 25 x 92: a rounded dark bar in the upper 46 rows, its mask (black: picture, white:
    # background) in the lower 46; the corners are rounded off with a radius of 6.
    half = 46
    row = y % half
    radius = 6
    dx = max(0, radius - x, x - (24 - radius))
    dy = max(0, radius - row, row - (half - 1 - radius))
    outside = dx * dx + dy * dy > radius * radius
    if y < half:
        return shade((0x5A, 0x62, 0x6E), (0x1E, 0x22, 0x28), row / (half - 1))
    return (255, 255, 255) if outside else (0, 0, 0)


def tool_panel_centre(x, y):
    return shade((0x3C, 0x42, 0x4A), (0x20, 0x24, 0x2A), y / 139)


def tool_panel_border(edge):
    def pixel(x, y):
        light = 0x70 if x == edge else 0x2A
        return shade((light, light + 4, light + 10), (0x18, 0x1A, 0x1E), y / 139)

    return pixel


if __name__ == "__main__":
    OUT.mkdir(parents=True, exist_ok=True)
    write_png("VISUAL_PANEL_BACKGROUND", 25, 92, visual_panel)
    write_png("TOOL_PANEL_BACKGROUND", 16, 140, tool_panel_centre)
    write_png("TOOL_PANEL_LEFT_BORDER", 6, 140, tool_panel_border(0))
    write_png("TOOL_PANEL_RIGHT_BORDER", 6, 140, tool_panel_border(5))
