#!/usr/bin/env python3
"""Writes the placeholder pictures of the user-interface controls into resources/pictures.

The pictures are plain shaded shapes of the sizes the controls expect; they stand in until the
artwork is drawn. Run from anywhere: python3 tools/pictures/make_placeholder_pictures.py
"""
import pathlib
import struct
import zlib

OUT = pathlib.Path(__file__).resolve().parents[2] / "resources" / "pictures"


def write_png(name, width, height, pixel, alpha=False):
    """pixel(x, y) -> (r, g, b), or (r, g, b, a) with `alpha`; an 8-bit RGB or RGBA PNG."""
    rows = b"".join(b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    colour_type = 6 if alpha else 2
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")
    (OUT / (name + ".png")).write_bytes(data)


def shade(top, bottom, t):
    return tuple(round(a + (b - a) * t) for a, b in zip(top, bottom))


def rounded_plate(width, half, top, bottom):
    """A plate shaded from `top` to `bottom` in the upper `half` rows, its mask (black: picture,
    white: background) in the lower `half`; the corners are rounded off with a radius of 6."""
    def pixel(x, y):
        row = y % half
        radius = 6
        dx = max(0, radius - x, x - (width - 1 - radius))
        dy = max(0, radius - row, row - (half - 1 - radius))
        outside = dx * dx + dy * dy > radius * radius
        if y < half:
            return shade(top, bottom, row / (half - 1))
        return (255, 255, 255) if outside else (0, 0, 0)

    return pixel


# 25 x 92: the rounded dark bar of the visual panel.
visual_panel = rounded_plate(25, 46, (0x5A, 0x62, 0x6E), (0x1E, 0x22, 0x28))


def tool_panel_centre(x, y):
    return shade((0x3C, 0x42, 0x4A), (0x20, 0x24, 0x2A), y / 139)


def tool_panel_border(edge):
    def pixel(x, y):
        light = 0x70 if x == edge else 0x2A
        return shade((light, light + 4, light + 10), (0x18, 0x1A, 0x1E), y / 139)

    return pixel


def slider(fill):
    # 85 x 28: a rounded track in the upper 14 rows, its mask in the lower 14; the empty track is
    # dark, the full one blue.
    def pixel(x, y):
        row = y % 14
        inside = 3 <= row <= 10 and 1 <= x <= 83
        if y >= 14:
            return (0, 0, 0) if inside else (255, 255, 255)
        return shade(fill, (fill[0] // 2, fill[1] // 2, fill[2] // 2), row / 13)

    return pixel


# 180 x 208: the audio pane's plate.
audio_background = rounded_plate(180, 104, (0x3C, 0x42, 0x4A), (0x20, 0x24, 0x2A))


def mute_button(x, y):
    # 75 x 50: three 25 x 25 states (normal, hot, pressed) of a speaker, masks below.
    state, col, row = x // 25, x % 25, y % 25
    speaker = 6 <= col <= 12 and abs(row - 12) <= (3 if col < 9 else col - 6)
    wave = 15 <= col <= 18 and abs(row - 12) <= 6 and state != 2
    cross = state == 2 and 14 <= col <= 20 and abs((col - 14) - abs(row - 12)) <= 0 and abs(row - 12) <= 3
    if y >= 25:
        return (0, 0, 0) if (2 <= col <= 22 and 2 <= row <= 22) else (255, 255, 255)
    if speaker or wave or cross:
        return ((0xD0, 0xD8, 0xE0), (0xFF, 0xFF, 0xFF), (0xDA, 0x40, 0x40))[state]
    return ((0x30, 0x36, 0x3E), (0x40, 0x48, 0x52), (0x22, 0x26, 0x2C))[state]


def volume_image(x, y):
    # 16 x 16: a small speaker on the pane's colour.
    speaker = 3 <= x <= 8 and abs(y - 8) <= (2 if x < 6 else x - 4)
    wave = x in (11, 13) and abs(y - 8) <= x - 8
    return (0xD0, 0xD8, 0xE0) if speaker or wave else (0x2C, 0x31, 0x38)


def start_logo(x, y):
    # 240 x 120: a slate band with a lighter lens ring in its centre, on a charcoal ground.
    cx, cy = 120, 60
    d2 = (x - cx) ** 2 + (y - cy) ** 2
    if 30 * 30 <= d2 <= 40 * 40:
        return (0xB8, 0xC6, 0xD4)
    if d2 < 14 * 14:
        return (0x8F, 0xB4, 0xD9)
    if 20 <= y <= 100:
        return shade((0x48, 0x5A, 0x6E), (0x2F, 0x3B, 0x48), (y - 20) / 80)
    return (0x2B, 0x2E, 0x33)


def plate_strip(width, height, states, glyph):
    """`states` images of width x height side by side (normal, hot, pressed), their masks below:
    a rounded plate each, `glyph(col, row)` drawn light on it."""
    plates = ((0x30, 0x36, 0x3E), (0x44, 0x4C, 0x58), (0x1E, 0x5A, 0x8C))
    radius = min(6, height // 3)

    def pixel(x, y):
        state, col, row = x // width, x % width, y % height
        dx = max(0, radius - col, col - (width - 1 - radius))
        dy = max(0, radius - row, row - (height - 1 - radius))
        outside = dx * dx + dy * dy > radius * radius
        if y >= height:
            return (255, 255, 255) if outside else (0, 0, 0)
        if glyph(col, row):
            return (0xE8, 0xEC, 0xF0)
        return shade(plates[state % 3], (0x18, 0x1A, 0x1E), row / (height - 1) * 0.5)

    return pixel


def tool_glyph(index):
    # A dot in the button's centre and `index` small ticks under it, so the nine tools differ.
    def glyph(col, row):
        if (col - 22) ** 2 + (row - 18) ** 2 <= 36:
            return True
        return row == 32 and 22 - index * 2 <= col <= 22 + index * 2 and col % 2 == 0

    return glyph


def arrow_glyph(up):
    def glyph(col, row):
        tip = 3 if up else 8
        depth = row - tip if up else tip - row
        return 0 <= depth <= 5 and abs(col - 10) <= depth

    return glyph


def pane_glyph(kind):
    def glyph(col, row):
        if kind == "ptz":
            return abs(col - 55) + abs(row - 14) in (8, 9)
        return 49 <= col <= 55 and abs(row - 14) <= (3 if col < 52 else col - 49) or col in (59, 62) and abs(row - 14) <= col - 53

    return glyph


def side_arrow_glyph(width, height, prior):
    # A triangle pointing left (prior) or right (next) in the middle of a width x height plate.
    def glyph(col, row):
        cx, cy = width // 2, height // 2
        depth = (col - (cx - 4)) if not prior else ((cx + 4) - col)
        return 0 <= depth <= 8 and abs(row - cy) <= (8 - depth) * 3 // 4

    return glyph


def report_logo(width, height):
    # An orange plate with a dark-blue lens ring: the built-in report logo, in proportion 4:3.
    def pixel(x, y):
        cx, cy, r = width / 2, height / 2, min(width, height) * 0.3
        d2 = (x - cx) ** 2 + (y - cy) ** 2
        if (r * 0.6) ** 2 <= d2 <= r * r:
            return (0x1C, 0x2C, 0x5A)
        return (0xF0, 0x80, 0x20)

    return pixel


def write_jpeg(name, width, height, pixel):
    """A JPEG picture, made from a PNG of the same pixels by the ffmpeg command."""
    import subprocess
    import tempfile

    with tempfile.TemporaryDirectory() as folder:
        global OUT
        saved, OUT = OUT, pathlib.Path(folder)
        try:
            write_png(name, width, height, pixel)
        finally:
            OUT = saved
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", str(pathlib.Path(folder) / (name + ".png")),
                        "-q:v", "3", str(OUT / (name + ".jpg"))], check=True)


def toolbox_background(x, y):
    return shade((0x2A, 0x2E, 0x34), (0x16, 0x18, 0x1C), y / 299)


def write_gif(name, size, frames):
    """An animated GIF of `size` x `size` with one frame per list of (x, y) -> palette index
    functions, looping for ever; the palette is black, white and two greys."""
    palette = bytes((0, 0, 0, 255, 255, 255, 0x60, 0x60, 0x60, 0xB0, 0xB0, 0xB0))

    def lzw(indexes):
        # Plain 3-bit codes: a clear code before every run of codes keeps the code size fixed.
        clear, end, out, bits, nbits = 4, 5, bytearray(), 0, 0
        codes = []
        for i, value in enumerate(indexes):
            if i % 2 == 0:
                codes.append(clear)
            codes.append(value)
        codes.append(end)
        for code in codes:
            bits |= code << nbits
            nbits += 3
            while nbits >= 8:
                out.append(bits & 0xFF)
                bits >>= 8
                nbits -= 8
        if nbits:
            out.append(bits & 0xFF)
        blocks = b"".join(bytes((len(out[i:i + 255]),)) + out[i:i + 255] for i in range(0, len(out), 255))
        return bytes((2,)) + blocks + b"\x00"

    data = b"GIF89a" + struct.pack("<HHBBB", size, size, 0xF1, 0, 0) + palette
    data += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"
    for frame in frames:
        data += b"\x21\xF9\x04\x00\x0A\x00\x00\x00"
        data += b"\x2C" + struct.pack("<HHHHB", 0, 0, size, size, 0)
        data += lzw([frame(x, y) for y in range(size) for x in range(size)])
    data += b"\x3B"
    (OUT / (name + ".gif")).write_bytes(data)


def preloader_frames(ground, lit, dim):
    # Eight dots on a ring; the lit one goes round.
    import math

    def frame(step):
        def pixel(x, y):
            for dot in range(8):
                angle = dot * math.pi / 4
                cx, cy = 16 + 10 * math.cos(angle), 16 + 10 * math.sin(angle)
                if (x - cx) ** 2 + (y - cy) ** 2 <= 6:
                    return lit if dot == step else dim
            return ground

        return pixel

    return [frame(step) for step in range(8)]


# ---- PTZ pane -----------------------------------------------------------------------------------
# The joystick's hit test reads its pictures: a part answers where its picture is not black, and
# the ring, tested first, must be black wherever the ball, the arrows and the zoom buttons lie.

PTZ_STATES = ((0xB0, 0xB8, 0xC4), (0xE0, 0xE8, 0xF0), (0x40, 0xA0, 0xF0))


def ptz_ring(x, y):
    # 116 x 232: a grey band of radii 49 to 57 round (58, 58), cut open on the right where the
    # zoom buttons sit; its mask below.
    row = y % 116
    d2 = (x - 58) ** 2 + (row - 58) ** 2
    band = 49 * 49 <= d2 <= 57 * 57 and not (x >= 104 and 26 <= row <= 90)
    if y >= 116:
        return (0, 0, 0) if band else (255, 255, 255)
    return shade((0x6A, 0x72, 0x7E), (0x2E, 0x33, 0x3A), row / 115) if band else (0, 0, 0)


def ptz_shape_strip(width, height, inside):
    """Three states of a shape side by side, black around it, masks below."""
    def pixel(x, y):
        state, col, row = x // width, x % width, y % height
        hit = inside(col, row)
        if y >= height:
            return (0, 0, 0) if hit else (255, 255, 255)
        return PTZ_STATES[state] if hit else (0, 0, 0)

    return pixel


def ptz_ball(col, row):
    return (col - 27.5) ** 2 + (row - 27.5) ** 2 <= 26 * 26


def ptz_arrow(direction):
    # A triangle of 17 pixels from base to tip, 15 either side of the middle at its base.
    def inside(col, row):
        if direction == "up":
            along, across, middle = row - 5, col, 37
        elif direction == "down":
            along, across, middle = 27 - row, col, 37
        elif direction == "left":
            along, across, middle = col - 5, row, 37
        else:
            along, across, middle = 27 - col, row, 37
        return 0 <= along <= 17 and abs(across - middle) * 17 <= along * 15

    return inside


def ptz_sign_glyph(plus):
    def glyph(col, row):
        h = 11 <= col <= 14 and abs(row - 14) <= 1
        v = plus and 12 <= col <= 13 and abs(row - 14) <= 5
        return h or v or (abs(col - 12.5) <= 6 and abs(row - 14) <= 1)

    return glyph


def ptz_dots_glyph(count, size):
    # `count` dots in a row across the middle, so the buttons differ.
    def glyph(col, row):
        if abs(row - size // 2) > 1:
            return False
        for i in range(count):
            cx = size // 2 + (i - (count - 1) / 2) * 4
            if abs(col - cx) <= 1:
                return True
        return False

    return glyph


def ptz_divider(x, y):
    # 2 x 32: a light line over a dark one, its mask below.
    if y >= 16:
        return (0, 0, 0)
    return (0x70, 0x78, 0x84) if x == 0 else (0x1A, 0x1D, 0x22)


def ptz_preset_panel(x, y):
    # 254 x 34, not masked.
    return shade((0x34, 0x39, 0x40), (0x1E, 0x22, 0x28), y / 33)


def ptz_status(colour):
    # 24 x 32: a rounded lamp of one colour, its mask below.
    def pixel(x, y):
        row = y % 16
        inside = (x - 11.5) ** 2 / 121 + (row - 7.5) ** 2 / 49 <= 1
        if y >= 16:
            return (0, 0, 0) if inside else (255, 255, 255)
        return colour if inside else (0, 0, 0)

    return pixel


def write_ptz_pictures():
    write_png("PTZ_CONTROL_BALL_BORDER", 116, 232, ptz_ring)
    write_png("PTZ_CONTROL_BALL", 168, 112, ptz_shape_strip(56, 56, ptz_ball))
    write_png("PTZ_CONTROL_UP", 222, 66, ptz_shape_strip(74, 33, ptz_arrow("up")))
    write_png("PTZ_CONTROL_DOWN", 222, 66, ptz_shape_strip(74, 33, ptz_arrow("down")))
    write_png("PTZ_CONTROL_RIGHT", 99, 148, ptz_shape_strip(33, 74, ptz_arrow("right")))
    write_png("PTZ_CONTROL_LEFT", 99, 148, ptz_shape_strip(33, 74, ptz_arrow("left")))
    write_png("PTZ_CONTROL_ZOOM_IN", 78, 60, plate_strip(26, 30, 3, ptz_sign_glyph(True)))
    write_png("PTZ_CONTROL_ZOOM_OUT", 78, 58, plate_strip(26, 29, 3, ptz_sign_glyph(False)))
    write_png("PTZ_CONTROL_BACKGROUND_PLAYBACK", 207, 286, rounded_plate(207, 143, (0x3C, 0x42, 0x4A), (0x20, 0x24, 0x2A)))
    write_png("PTZ_CONTROL_BACKGROUND_LIVE", 254, 540, rounded_plate(254, 270, (0x3C, 0x42, 0x4A), (0x20, 0x24, 0x2A)))
    write_png("PTZ_CONTROL_LARGE_PANEL_PLAYBACK", 197, 52, rounded_plate(197, 26, (0x2C, 0x31, 0x38), (0x1A, 0x1D, 0x22)))
    write_png("PTZ_CONTROL_LARGE_PANEL_LIVE", 244, 52, rounded_plate(244, 26, (0x2C, 0x31, 0x38), (0x1A, 0x1D, 0x22)))
    write_png("PTZ_CONTROL_SMALL_PANEL", 68, 48, rounded_plate(68, 24, (0x2C, 0x31, 0x38), (0x1A, 0x1D, 0x22)))
    for index, name in enumerate(("AUTO_FOCUS", "MINUS", "PLUS", "AUTO_IRIS", "HOME", "WIPER"), start=1):
        write_png("PTZ_CONTROL_" + name, 60, 40, plate_strip(20, 20, 3, ptz_dots_glyph(index, 20)))
    write_png("PTZ_CONTROL_DIVIDER", 2, 32, ptz_divider)
    write_png("PTZ_CONTROL_DIVIDER_GRAY", 2, 32, ptz_divider)
    for index, name in enumerate(("JOYSTICK", "DIGITAL_PTZ", "LOCK_BUTTON"), start=1):
        write_png("PTZ_CONTROL_" + name, 78, 52, plate_strip(26, 26, 3, ptz_dots_glyph(index, 26)))
    write_png("PTZ_CONTROL_PRESET_PANEL", 254, 34, ptz_preset_panel)
    for digit in range(9):
        write_png("PTZ_CONTROL_PRESET_%d" % digit, 72, 48, plate_strip(24, 24, 3, ptz_dots_glyph(digit + 1, 24)))
    for index, name in enumerate(("PRESET_CALL", "PRESET_SET", "PATROL_PLAY", "PATROL_PAUSE", "PATROL_STOP",
                                  "AUXILIARY_ACTIVATE", "AUXILIARY_DEACTIVATE"), start=1):
        write_png("PTZ_CONTROL_" + name, 66, 44, plate_strip(22, 22, 3, ptz_dots_glyph(index, 22)))
    write_png("PTZ_CONTROL_STATUS_USAGE", 24, 32, ptz_status((0xE0, 0x90, 0x30)))
    write_png("PTZ_CONTROL_STATUS_USAGE_CLEAR", 24, 32, ptz_status((0x60, 0xC0, 0x60)))
    write_png("PTZ_CONTROL_STATUS_DIGITAL_PTZ", 24, 32, ptz_status((0x40, 0xA0, 0xF0)))
    write_png("PTZ_CONTROL_STATUS_LOCK", 24, 32, ptz_status((0xD0, 0x40, 0x40)))


def emoji(index, height):
    """A round face of 28 pixels on a transparent ground, its colour and mark telling the sixteen
    person features apart; `height` rows (the face sits in the top 28)."""
    hue = ((0xF2, 0xC1, 0x3A), (0x5A, 0x9B, 0xE0), (0xE0, 0x6A, 0xA8), (0x7C, 0xC5, 0x6A))[index % 4]

    def pixel(x, y):
        d2 = (x - 13.5) ** 2 + (y - 13.5) ** 2
        if y >= 28 or d2 > 13.5 ** 2:
            return (0, 0, 0, 0)
        if d2 > 12 ** 2:
            return (0x30, 0x30, 0x30, 255)
        eyes = y == 10 and x in (9, 10, 17, 18)
        mouth = y == 19 + index // 4 - 1 and 9 <= x <= 18
        ticks = y == 5 and 13 - index // 2 <= x <= 14 + index // 2 and x % 2 == index % 2
        if eyes or mouth or ticks:
            return (0x30, 0x30, 0x30, 255)
        return hue + (255,)

    return pixel


def screen_style_base(x, y):
    # 50 x 37: the light texture seen through the panes of a miniature, with a faint diagonal weave.
    light = 0xD8 - (y * 24) // 36 + (6 if (x + y) % 4 == 0 else 0)
    return (light - 6, light, min(255, light + 12))


def screen_style_shadow(x, y):
    # 57 x 44: black where the 52 x 39 miniature shows, a grey shadow offset by (3, 3) fading over
    # its last two pixels, white elsewhere.
    if x < 52 and y < 39:
        return (0, 0, 0)
    if 3 <= x < 55 + 2 and 3 <= y < 42 + 2:
        fade = max(0, x - 54, y - 41)
        level = (0x60, 0xA0, 0xD0)[min(fade, 2)]
        return (level, level, level)
    return (255, 255, 255)


def checkmark(checked):
    # 16 x 16: a light box with a dark edge, and a tick in it when checked.
    def pixel(x, y):
        if x in (1, 14) and 1 <= y <= 14 or y in (1, 14) and 1 <= x <= 14:
            return (0x40, 0x46, 0x50)
        if not (1 < x < 14 and 1 < y < 14):
            return (0xFF, 0xFF, 0xFF)
        tick = (4 <= x <= 6 and y == x + 3) or (6 <= x <= 11 and y == 15 - x)
        if checked and (tick or (4 <= x <= 6 and y == x + 4) or (6 <= x <= 11 and y == 16 - x)):
            return (0x1E, 0x5A, 0x8C)
        return (0xF4, 0xF6, 0xF8)

    return pixel


def broken_image(x, y):
    # 48 x 48: a light sheet with a grey edge and a red cross, on a transparent ground.
    if not (4 <= x <= 43 and 4 <= y <= 43):
        return (0, 0, 0, 0)
    if x in (4, 43) or y in (4, 43):
        return (0x70, 0x76, 0x80, 255)
    if 12 <= x <= 35 and (abs(x - y) <= 1 or abs(x + y - 47) <= 1):
        return (0xD0, 0x20, 0x20, 255)
    return (0xF4, 0xF6, 0xF8, 255)


EMOJI_FEATURES = ("GENDER_MALE", "GENDER_FEMALE", "NEUTRAL", "HAPPY", "SADNESS", "ANGER", "SMILE", "LAUGH",
                  "SURPRISED", "FEAR", "DISGUSTED", "CONFUSED", "SCREAMING", "GLASSES", "SUNGLASSES", "OCCLUDED")


if __name__ == "__main__":
    OUT.mkdir(parents=True, exist_ok=True)
    write_png("VISUAL_PANEL_BACKGROUND", 25, 92, visual_panel)
    write_png("TOOL_PANEL_BACKGROUND", 16, 140, tool_panel_centre)
    write_png("TOOL_PANEL_LEFT_BORDER", 6, 140, tool_panel_border(0))
    write_png("TOOL_PANEL_RIGHT_BORDER", 6, 140, tool_panel_border(5))
    write_png("PTZ_CONTROL_SLIDER_EMPTY", 85, 28, slider((0x50, 0x56, 0x60)))
    write_png("PTZ_CONTROL_SLIDER_FULL", 85, 28, slider((0x40, 0x9C, 0xF0)))
    write_png("AUDIO_CONTROL_BACKGROUND_PLAYBACK", 180, 208, audio_background)
    write_png("AUDIO_CONTROL_MUTE_BUTTON", 75, 50, mute_button)
    write_png("AUDIO_CONTROL_LISTEN_VOLUME_IMAGE", 16, 16, volume_image)
    write_png("STAND_ALONE_MEDIA_PLAYER_MAIN_LOGO", 240, 120, start_logo)
    write_png("MEDIA_PLAYER_TOOLBOX_BACKGROUND", 220, 300, toolbox_background)
    write_png("MEDIA_PLAYER_TOOLBOX_MOVECTRL_UP", 60, 24, plate_strip(20, 12, 3, arrow_glyph(True)))
    write_png("MEDIA_PLAYER_TOOLBOX_MOVECTRL_DOWN", 60, 24, plate_strip(20, 12, 3, arrow_glyph(False)))
    write_png("MEDIA_PLAYER_TOOLBOX_MOVECTRL_BACKGROUND_TOP", 180, 16, rounded_plate(180, 8, (0x50, 0x56, 0x60), (0x30, 0x34, 0x3A)))
    write_png("MEDIA_PLAYER_TOOLBOX_MOVECTRL_BACKGROUND_BOTTOM", 180, 16, rounded_plate(180, 8, (0x30, 0x34, 0x3A), (0x50, 0x56, 0x60)))
    write_png("MEDIA_PLAYER_TOOLBOX_BUTTON_INFO_PANEL", 40, 48, rounded_plate(40, 24, (0x48, 0x50, 0x5A), (0x2A, 0x2F, 0x36)))
    for index, tool in enumerate(("TIME", "SCREEN", "TIMELINE", "MOTION_SEARCH", "SNAPSHOT_SEARCH", "EXPORT",
                                  "SEQUENCE_EXPORT", "PRINT", "FILTERS"), start=1):
        write_png("MEDIA_PLAYER_TOOLBOX_BUTTON_" + tool, 132, 88, plate_strip(44, 44, 3, tool_glyph(index)))
    write_png("PLAYER_PANE_SELECTION_PTZ", 330, 56, plate_strip(110, 28, 3, pane_glyph("ptz")))
    write_png("PLAYER_PANE_SELECTION_AUDIO", 330, 56, plate_strip(110, 28, 3, pane_glyph("audio")))
    write_png("SNAPSHOT_PANEL_BUTTON_PRIOR", 114, 56, plate_strip(38, 28, 3, side_arrow_glyph(38, 28, True)))
    write_png("SNAPSHOT_PANEL_BUTTON_NEXT", 114, 56, plate_strip(38, 28, 3, side_arrow_glyph(38, 28, False)))
    for logo_width in (90, 160, 320, 640):
        write_jpeg("SC_RESOURCE_REPORT_LOGO_%d" % logo_width, logo_width, logo_width * 3 // 4,
                   report_logo(logo_width, logo_width * 3 // 4))
    write_gif("PRELOADER_GIF_BLACK", 32, preloader_frames(0, 1, 2))
    write_gif("PRELOADER_GIF_WHITE", 32, preloader_frames(1, 0, 3))
    write_ptz_pictures()
    for index, feature in enumerate(EMOJI_FEATURES):
        height = {"CONFUSED": 29, "SCREAMING": 30}.get(feature, 28)
        write_png("ANALYTICS_EMOJI_" + feature, 28, height, emoji(index, height), alpha=True)
    write_png("SCREENSTYLE_BASE", 50, 37, screen_style_base)
    write_png("SCREENSTYLE_SHADOW", 57, 44, screen_style_shadow)
    write_png("SCREEN_STYLE_SELECTION_LEFT_BUTTON", 60, 88, plate_strip(20, 44, 3, side_arrow_glyph(20, 44, True)))
    write_png("SCREEN_STYLE_SELECTION_RIGHT_BUTTON", 60, 88, plate_strip(20, 44, 3, side_arrow_glyph(20, 44, False)))
    write_png("KESTLISTVIEW_CHECKMARK_UNCHECKED", 16, 16, checkmark(False))
    write_png("KESTLISTVIEW_CHECKMARK_CHECKED", 16, 16, checkmark(True))
    write_png("OBJECT_LINK_BROKEN_IMAGE", 48, 48, broken_image, alpha=True)
