#!/usr/bin/env python3
"""Writes the placeholder pictures of the object chooser, its selection list and the search edit
into resources/pictures, with the helpers of make_placeholder_pictures.py.

Masked pictures hold the image in their upper half and its blend mask (black: picture, white:
background) in the lower half. Run from anywhere: python3 tools/pictures/make_selection_pictures.py
"""
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))

from make_placeholder_pictures import OUT, plate_strip, rounded_plate, shade, write_jpeg, write_png  # noqa: E402


def magnifier(size, ink, ground, alpha=False):
    """A ring with a handle towards the lower right, `size` pixels square."""
    def pixel(x, y):
        c = size * 0.4
        r = size * 0.28
        d = ((x - c) ** 2 + (y - c) ** 2) ** 0.5
        ring = abs(d - r) <= max(1.0, size / 14)
        handle = x > c + r * 0.6 and y > c + r * 0.6 and abs(x - y) <= max(1, size // 12) and x < size - 2
        lit = ring or handle
        colour = ink if lit else ground
        return colour + ((255 if lit else 0),) if alpha else colour

    return pixel


def type_picture(width, height, glyph, tint):
    """A masked type picture: width x height/2 image over its mask, a shaded plate with a glyph."""
    half = height // 2
    plate = rounded_plate(width, half, tuple(min(255, c + 40) for c in tint), tint)

    def pixel(x, y):
        row = y % half
        if y < half and glyph(x, row, width, half):
            return (0xF0, 0xF2, 0xF4)
        return plate(x, y)

    return pixel


def camera_glyph(x, y, w, h):
    body = w * 0.2 <= x <= w * 0.65 and h * 0.35 <= y <= h * 0.65
    lens = w * 0.65 < x <= w * 0.8 and abs(y - h / 2) <= (x - w * 0.65) * 0.8
    return body or lens


def map_glyph(x, y, w, h):
    fold = int(x / (w / 3))
    edge = h * 0.25 + (3 if fold % 2 else 0)
    return w * 0.15 <= x <= w * 0.85 and edge <= y <= edge + h * 0.45


def grid_glyph(x, y, w, h):
    inside = w * 0.2 <= x <= w * 0.8 and h * 0.25 <= y <= h * 0.75
    return inside and (abs(x - w / 2) < 1 or abs(y - h / 2) < 1 or x <= w * 0.2 + 1 or x >= w * 0.8 - 1
                       or y <= h * 0.25 + 1 or y >= h * 0.75 - 1)


def globe_glyph(x, y, w, h):
    d = ((x - w / 2) ** 2 + (y - h / 2) ** 2) ** 0.5
    return abs(d - min(w, h) * 0.3) < 1.2 or (abs(x - w / 2) < 1 and d < min(w, h) * 0.3)


def bars_glyph(count):
    def glyph(x, y, w, h):
        slot = int((x - w * 0.2) / (w * 0.6 / count)) if w * 0.2 <= x < w * 0.8 else -1
        return slot >= 0 and (x - w * 0.2) % (w * 0.6 / count) > 1.5 and y >= h * (0.7 - 0.1 * (slot + 1))

    return glyph


def button_glyph(kind, width, height):
    cx, cy = width // 2, height // 2

    def glyph(col, row):
        dx, dy = col - cx, row - cy
        if kind == "open":
            return abs(dx) <= 4 and 0 <= dy + 2 <= 4 - abs(dx)
        if kind == "add":
            return (abs(dx) <= 6 and abs(dy) <= 1) or (abs(dy) <= 6 and abs(dx) <= 1)
        if kind == "clear":
            return abs(abs(dx) - abs(dy)) <= 1 and abs(dx) <= 6
        if kind == "save":
            return abs(dx) <= 7 and abs(dy) <= 7 and (abs(dx) >= 6 or abs(dy) >= 6 or (dy < -2 and abs(dx) <= 3))
        if kind == "delete":
            return abs(dx) <= 5 and -6 <= dy <= 7 and (abs(dx) >= 4 or dy <= -5 or dy >= 6 or dx == 0)
        d = (dx * dx + dy * dy) ** 0.5
        ring = abs(d - 7) <= 1
        hand = (dx == 0 and -5 <= dy <= 0) or (dy == 0 and 0 <= dx <= 4)
        plus = kind == "new_timer" and ((abs(dx - 9) <= 3 and abs(dy + 9) <= 0) or (abs(dy + 9) <= 3 and dx == 9))
        return ring or hand or plus

    return glyph


def list_icon(index):
    """Icon `index` of the selection list's 20 x 20 pictures (RGBA)."""
    status_colours = ((0x90, 0x98, 0xA0), (0x60, 0x60, 0x60), (0x30, 0xB0, 0x40), (0x40, 0x80, 0xE0),
                      (0xE0, 0x40, 0x30), (0xE0, 0xA0, 0x20), (0xB0, 0x30, 0xB0))

    def folder(x, y, colour):
        if 2 <= x <= 8 and 4 <= y <= 6:
            return colour
        return colour if 2 <= x <= 17 and 6 <= y <= 16 else None

    def pixel(x, y):
        shape = None
        if index in (0, 1):  # views folder and public view, user view
            colour = (0xE0, 0xB0, 0x30) if index == 0 else (0x50, 0x90, 0xD0)
            inside = 2 <= x <= 17 and 3 <= y <= 16
            if inside and (x in (2, 9, 10, 17) or y in (3, 9, 10, 16)):
                shape = colour
            elif inside:
                shape = (0xF4, 0xF6, 0xF8)
        elif index == 3:  # server
            if 5 <= x <= 14 and 2 <= y <= 17:
                shape = (0x40, 0x46, 0x50) if y % 5 else (0x90, 0xC0, 0x90)
        elif index == 21:  # camera group
            shape = folder(x, y, (0xE8, 0xC0, 0x50))
        elif index in (2, 22):  # map, operational map
            colour = (0x40, 0xA0, 0x60) if index == 2 else (0x30, 0x70, 0xB0)
            if 2 <= x <= 17 and 4 + (x // 5) % 2 <= y <= 15 + (x // 5) % 2:
                shape = colour
        elif index in (4, 5, 20):  # LPR, analytics, web page
            colour = {4: (0xD0, 0x80, 0x20), 5: (0x80, 0x50, 0xC0), 20: (0x20, 0x90, 0xC0)}[index]
            d = ((x - 9.5) ** 2 + (y - 9.5) ** 2) ** 0.5
            if d <= 8:
                shape = colour if d > 5 or index != 20 else (0xF4, 0xF6, 0xF8)
        else:  # cameras 6..12 and PTZ cameras 13..19, by status
            ptz = index >= 13
            colour = status_colours[(index - 6) % 7]
            body = 2 <= x <= 12 and 6 <= y <= 13
            lens = 13 <= x <= 17 and abs(y - 9.5) <= (x - 12) * 0.8
            dome = ptz and 4 <= x <= 10 and 2 <= y <= 5
            if body or lens or dome:
                shape = colour
        return shape + (255,) if shape else (0, 0, 0, 0)

    return pixel


def list_images(x, y):
    return list_icon(x // 20)(x % 20, y)


if __name__ == "__main__":
    OUT.mkdir(parents=True, exist_ok=True)
    write_jpeg("KEST_SEARCH_EDIT_MAG", 32, 32, magnifier(32, (0x30, 0x36, 0x3E), (0xFF, 0xFF, 0xFF)))
    write_png("KEST_SEARCH_EDIT_MAG_WHITE", 16, 16, magnifier(16, (0xFF, 0xFF, 0xFF), (0, 0, 0), alpha=True),
              alpha=True)
    write_jpeg("SCREEN_OBJECT_SELECTION_BACKGROUND", 25, 110,
               rounded_plate(25, 55, (0x4E, 0x56, 0x62), (0x1C, 0x20, 0x26)))
    write_jpeg("SCREEN_OBJECT_SELECTION_OBJECT_CAMERA", 44, 54, type_picture(44, 54, camera_glyph, (0x2C, 0x5A, 0x8A)))
    write_jpeg("SCREEN_OBJECT_SELECTION_OBJECT_MAP", 30, 68, type_picture(30, 68, map_glyph, (0x2C, 0x7A, 0x4A)))
    write_jpeg("SCREEN_OBJECT_SELECTION_OBJECT_ANALYTICS_CONFIGURATION", 30, 68,
               type_picture(30, 68, bars_glyph(3), (0x5A, 0x3C, 0x8A)))
    write_jpeg("SCREEN_OBJECT_SELECTION_OBJECT_LPR_CONFIGURATION", 30, 68,
               type_picture(30, 68, bars_glyph(4), (0x8A, 0x5A, 0x1C)))
    write_jpeg("SCREEN_OBJECT_SELECTION_OBJECT_VIEW", 44, 70, type_picture(44, 70, grid_glyph, (0x8A, 0x6A, 0x1C)))
    write_jpeg("SCREEN_OBJECT_SELECTION_OBJECT_WEB_PAGE", 44, 70, type_picture(44, 70, globe_glyph, (0x1C, 0x6A, 0x8A)))
    write_jpeg("SCREEN_OBJECT_SELECTION_OBJECT_OPERATIONAL_MAP", 30, 68,
               type_picture(30, 68, map_glyph, (0x1C, 0x4A, 0x7A)))
    for name, width, height, kind in (("OPEN", 60, 106, "open"), ("ADD", 105, 58, "add"), ("CLEAR", 105, 58, "clear"),
                                      ("SAVE", 108, 60, "save"), ("DELETE", 105, 58, "delete"),
                                      ("NEW_TIMER", 93, 62, "new_timer"), ("MODIFY_TIMER", 96, 62, "modify_timer")):
        state_width, state_height = width // 3, height // 2
        write_jpeg("SCREEN_OBJECT_SELECTION_%s_BUTTON" % name, width, height,
                   plate_strip(state_width, state_height, 3, button_glyph(kind, state_width, state_height)))
    write_png("SCREEN_OBJECT_SELECTION_LIST_IMAGES", 460, 20, list_images, alpha=True)
