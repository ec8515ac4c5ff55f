#!/usr/bin/env python3
"""Draws the program's pointer images and its icon from scratch.

Writes, beside this script:
  HAND-M.CUR       32x32 hand pointer (Windows cursor, hotspot at the fingertip)
  drag.ico         32x32 reorder pointer (Windows icon; its hotspot is the centre)
  brindlemark.svg  product icon: a waveform fading out
  brindlemark.png  the same icon rasterised at 256x256

Only the standard library is used, so it runs on any machine with python3.
"""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

TRANSPARENT = (0, 0, 0, 0)
BLACK = (0, 0, 0, 255)
WHITE = (255, 255, 255, 255)
SHADE = (200, 200, 200, 255)


# --- file formats -----------------------------------------------------------

def png_bytes(pixels, width, height):
    """pixels: rows of (r, g, b, a)."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def dib_bytes(pixels, size):
    """A 32-bit BMP body as icons and cursors store it: doubled height,
    bottom-up BGRA rows, then the 1-bit AND mask (1 = transparent)."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = bytearray()
    for row in reversed(pixels):
        for r, g, b, a in row:
            colour += bytes((b, g, r, a))
    mask = bytearray()
    stride = ((size + 31) // 32) * 4
    for row in reversed(pixels):
        bits = bytearray(stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + colour + mask


def icon_file(pixels, size, cursor_hotspot=None):
    """One-image .ico, or .cur when a hotspot is given."""
    body = dib_bytes(pixels, size)
    kind = 2 if cursor_hotspot else 1
    # In a cursor the planes and bit-count fields hold the hotspot.
    field1, field2 = cursor_hotspot if cursor_hotspot else (1, 32)
    directory = struct.pack("<HHH", 0, kind, 1)
    entry = struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, field1, field2, len(body), 6 + 16)
    return directory + entry + body


# --- pointer images -----------------------------------------------------------

def capsule(px, py, ax, ay, bx, by, radius):
    """Whether the pixel centre lies within radius of the segment a-b."""
    x, y = px + 0.5, py + 0.5
    dx, dy = bx - ax, by - ay
    t = 0.0 if dx == dy == 0 else max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    cx, cy = ax + t * dx, ay + t * dy
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


def outlined(labels, size):
    """White shapes with a black edge; neighbouring shapes of different labels
    are parted by a black line, so the fingers read as fingers."""
    pixels = [[TRANSPARENT] * size for _ in range(size)]
    for y in range(size):
        for x in range(size):
            label = labels[y][x]
            near = [labels[ny][nx] for nx, ny in ((x - 1, y), (x + 1, y), (x, y - 1), (x, y + 1))
                    if 0 <= nx < size and 0 <= ny < size]
            if label is None:
                if any(n is not None for n in near):
                    pixels[y][x] = BLACK
            elif label != "palm" and any(n not in (None, label, "palm") and n > label for n in near):
                pixels[y][x] = BLACK
            else:
                pixels[y][x] = WHITE
    # A black rim on the image border keeps a shape that touches it closed.
    for y in range(size):
        for x in range(size):
            if labels[y][x] is not None and (x in (0, size - 1) or y in (0, size - 1)):
                pixels[y][x] = BLACK
    return pixels


def hand_cursor():
    size = 32
    # Finger tops are capsules from top to knuckle; the index points up.
    fingers = [
        ("a_index", 9.5, 4.2, 9.5, 19.0, 2.6),
        ("b_middle", 14.5, 12.0, 14.5, 20.0, 2.6),
        ("c_ring", 19.5, 13.0, 19.5, 20.0, 2.6),
        ("d_little", 24.0, 15.0, 24.0, 20.5, 2.2),
        ("e_thumb", 4.5, 17.0, 8.5, 23.5, 2.4),
    ]
    labels = [[None] * size for _ in range(size)]
    for y in range(size):
        for x in range(size):
            for name, ax, ay, bx, by, r in fingers:
                if capsule(x, y, ax, ay, bx, by, r):
                    labels[y][x] = name
                    break
            else:
                # Palm with a rounded heel, narrowing to the wrist.
                if capsule(x, y, 12.0, 22.5, 22.0, 22.5, 4.6) or (8 <= x <= 25 and 20 <= y <= 23):
                    labels[y][x] = "palm"
                elif 10 <= x <= 22 and 23 <= y <= 28:
                    labels[y][x] = "palm"
    pixels = outlined(labels, size)
    # A grey shade down the right of each finger gives it some depth.
    for y in range(size):
        for x in range(1, size - 1):
            if pixels[y][x] == WHITE and pixels[y][x + 1] == BLACK and labels[y][x] != "palm":
                pixels[y][x] = SHADE
    # The cuff: a black band across the wrist.
    for y in (29, 30):
        for x in range(10, 23):
            pixels[y][x] = BLACK
    # Fingertip of the index finger: the topmost drawn pixel of its column.
    hot_x = 9
    hot_y = next(y for y in range(size) if pixels[y][hot_x] != TRANSPARENT)
    return pixels, (hot_x, hot_y)


def drag_cursor():
    """A carried list entry (a bar) with arrows up and down: the reorder
    gesture. Symmetric about the centre, which is where Qt puts the hotspot
    of a cursor made from an image."""
    size = 32
    labels = [[None] * size for _ in range(size)]
    for y in range(size):
        for x in range(size):
            cx, cy = x + 0.5, y + 0.5
            inside = False
            if 6 <= x <= 25 and 13 <= y <= 18:                      # the entry
                inside = True
            elif 14 <= x <= 17 and (8 <= y <= 12 or 19 <= y <= 23):  # shafts
                inside = True
            else:
                for tip, sign in ((1.5, 1), (30.5, -1)):             # heads
                    depth = (cy - tip) * sign
                    if 0 <= depth <= 7 and abs(cx - 16) <= depth + 0.5:
                        inside = True
            if inside:
                labels[y][x] = "palm"
    pixels = outlined(labels, size)
    # Lines on the entry, like text.
    for y in (15, 16):
        for x in range(9, 23):
            if x % 4 != 0:
                pixels[y][x] = SHADE
    return pixels


# --- product icon ---------------------------------------------------------------

ICON = 256
BAR_COUNT = 23
BAR_LEFT, BAR_RIGHT, BAR_WIDTH = 36.0, 220.0, 5.6
MID_Y, AMPLITUDE = 136.0, 74.0
FADE_START = 0.42  # fraction of the width where the fade begins


def envelope(t):
    """Full level, then a quarter-sine fade to nothing."""
    if t <= FADE_START:
        return 1.0
    return math.cos((t - FADE_START) / (1 - FADE_START) * math.pi / 2)


def bars():
    result = []
    step = (BAR_RIGHT - BAR_LEFT - BAR_WIDTH) / (BAR_COUNT - 1)
    for i in range(BAR_COUNT):
        t = i / (BAR_COUNT - 1)
        # A made-up but lively waveform shape.
        wave = 0.55 + 0.3 * abs(math.sin(i * 1.7)) + 0.15 * abs(math.sin(i * 0.6 + 1))
        half = max(3.0, AMPLITUDE * wave * envelope(t))
        left = BAR_LEFT + i * step
        result.append((left, MID_Y - half, left + BAR_WIDTH, MID_Y + half))
    return result


def envelope_points(count=40):
    points = []
    for k in range(count + 1):
        t = k / count
        points.append((BAR_LEFT + t * (BAR_RIGHT - BAR_LEFT), MID_Y - AMPLITUDE * 1.12 * envelope(t) - 8))
    return points


BACK_TOP, BACK_BOTTOM = (31, 111, 139), (22, 46, 82)
BAR_FULL, BAR_FADED = (255, 255, 255), (120, 190, 215)
LINE = (255, 176, 64)
CORNER = 52.0
LINE_WIDTH = 7.0


def mix(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(3))


def write_svg(path):
    out = [
        '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">',
        '  <defs>',
        '    <linearGradient id="back" x1="0" y1="0" x2="0" y2="1">',
        '      <stop offset="0" stop-color="#%02x%02x%02x"/>' % BACK_TOP,
        '      <stop offset="1" stop-color="#%02x%02x%02x"/>' % BACK_BOTTOM,
        '    </linearGradient>',
        '  </defs>',
        '  <rect x="8" y="8" width="240" height="240" rx="%g" fill="url(#back)"/>' % CORNER,
    ]
    for i, (x0, y0, x1, y1) in enumerate(bars()):
        colour = mix(BAR_FULL, BAR_FADED, i / (BAR_COUNT - 1))
        out.append('  <rect x="%.2f" y="%.2f" width="%.2f" height="%.2f" rx="%.2f" fill="#%02x%02x%02x"/>'
                   % (x0, y0, x1 - x0, y1 - y0, BAR_WIDTH / 2, *colour))
    points = " ".join("%.2f,%.2f" % p for p in envelope_points())
    out.append('  <polyline points="%s" fill="none" stroke="#%02x%02x%02x" stroke-width="%g" '
               'stroke-linecap="round" stroke-linejoin="round"/>' % (points, *LINE, LINE_WIDTH))
    out.append('</svg>')
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


def in_round_rect(x, y, x0, y0, x1, y1, r):
    if not (x0 <= x <= x1 and y0 <= y <= y1):
        return False
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def segment_distance(x, y, a, b):
    dx, dy = b[0] - a[0], b[1] - a[1]
    t = max(0.0, min(1.0, ((x - a[0]) * dx + (y - a[1]) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - a[0] - t * dx, y - a[1] - t * dy)


def write_png(path):
    """Rasterises the same drawing as the SVG, 4x4 samples a pixel."""
    shapes = bars()
    line = envelope_points()
    samples = [(i + 0.5) / 4 for i in range(4)]
    rows = []
    for py in range(ICON):
        row = []
        for px in range(ICON):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in samples:
                y = py + sy
                for sx in samples:
                    x = px + sx
                    if not in_round_rect(x, y, 8, 8, 248, 248, CORNER):
                        continue
                    colour = mix(BACK_TOP, BACK_BOTTOM, (y - 8) / 240)
                    for i, (x0, y0, x1, y1) in enumerate(shapes):
                        if in_round_rect(x, y, x0, y0, x1, y1, BAR_WIDTH / 2):
                            colour = mix(BAR_FULL, BAR_FADED, i / (BAR_COUNT - 1))
                            break
                    if y < MID_Y and any(segment_distance(x, y, a, b) <= LINE_WIDTH / 2
                                         for a, b in zip(line, line[1:])
                                         if min(a[0], b[0]) - 4 <= x <= max(a[0], b[0]) + 4):
                        colour = LINE
                    acc[0] += colour[0]
                    acc[1] += colour[1]
                    acc[2] += colour[2]
                    acc[3] += 1
            if acc[3] == 0:
                row.append(TRANSPARENT)
            else:
                n = acc[3]
                row.append((round(acc[0] / n), round(acc[1] / n), round(acc[2] / n), round(255 * n / 16)))
        rows.append(row)
    with open(path, "wb") as f:
        f.write(png_bytes(rows, ICON, ICON))


def main():
    hand, hotspot = hand_cursor()
    with open(os.path.join(HERE, "HAND-M.CUR"), "wb") as f:
        f.write(icon_file(hand, 32, cursor_hotspot=hotspot))
    with open(os.path.join(HERE, "drag.ico"), "wb") as f:
        f.write(icon_file(drag_cursor(), 32))
    write_svg(os.path.join(HERE, "brindlemark.svg"))
    write_png(os.path.join(HERE, "brindlemark.png"))
    print("hand hotspot", hotspot)


if __name__ == "__main__":
    main()
