#!/usr/bin/env python3
"""Draws the report designer's 37 command icons (16x16, 32-bit ICO) into resources/."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, '..', 'resources')

INK = (40, 40, 40, 255)
BLUE = (40, 90, 190, 255)
LIGHT = (170, 200, 240, 255)
RED = (200, 40, 40, 255)
GREEN = (40, 150, 60, 255)
YELLOW = (240, 200, 60, 255)
GREY = (150, 150, 150, 255)
WHITE = (255, 255, 255, 255)


class Icon:
    def __init__(self):
        self.px = [[(0, 0, 0, 0)] * 16 for _ in range(16)]

    def dot(self, x, y, c):
        if 0 <= x < 16 and 0 <= y < 16:
            self.px[y][x] = c

    def line(self, x0, y0, x1, y1, c):
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
        err = dx + dy
        while True:
            self.dot(x0, y0, c)
            if x0 == x1 and y0 == y1:
                return
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x0 += sx
            if e2 <= dx:
                err += dx
                y0 += sy

    def box(self, x0, y0, x1, y1, edge, fill=None):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                on_edge = x in (x0, x1) or y in (y0, y1)
                if on_edge:
                    self.dot(x, y, edge)
                elif fill:
                    self.dot(x, y, fill)

    def dotted(self, x0, y0, x1, y1, c):
        for x in range(x0, x1 + 1, 2):
            self.dot(x, y0, c)
            self.dot(x, y1, c)
        for y in range(y0, y1 + 1, 2):
            self.dot(x0, y, c)
            self.dot(x1, y, c)

    def circle(self, cx, cy, r, c):
        for y in range(16):
            for x in range(16):
                d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
                if abs(d - r) < 0.6:
                    self.dot(x, y, c)

    def ico(self):
        xor = b''
        for y in range(15, -1, -1):
            for r, g, b, a in self.px[y]:
                xor += bytes((b, g, r, a))
        mask = b''
        for y in range(15, -1, -1):
            bits = 0
            for x in range(16):
                if self.px[y][x][3] == 0:
                    bits |= 1 << (15 - x)
            mask += struct.pack('>H', bits) + b'\0\0'
        header = struct.pack('<IiiHHIIiiII', 40, 16, 32, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
        image = header + xor + mask
        return struct.pack('<HHH', 0, 1, 1) + struct.pack('<BBBBHHII', 16, 16, 0, 0, 1, 32,
                                                          len(image), 22) + image


def arrow(i, x, y0, y1, c):
    i.line(x, y0, x, y1, c)
    d = 1 if y1 > y0 else -1
    for k in range(1, 4):
        i.line(x - k, y1 - d * k, x + k, y1 - d * k, c)


def page(i, x0, y0, x1, y1):
    i.box(x0, y0, x1, y1, INK, WHITE)
    for y in range(y0 + 3, y1 - 1, 2):
        i.line(x0 + 2, y, x1 - 2, y, GREY)


# The six alignments: the red guide line, and two boxes put against it.
ALIGNED = {
    'AlignLeft': ((1, 1, 1, 14), (2, 3, 12, 6), (2, 9, 8, 12)),
    'AlignRight': ((14, 1, 14, 14), (3, 3, 13, 6), (7, 9, 13, 12)),
    'AlignCenter': ((7, 1, 7, 14), (2, 3, 13, 6), (5, 9, 10, 12)),
    'AlignTop': ((1, 1, 14, 1), (3, 2, 6, 12), (9, 2, 12, 8)),
    'AlignBottom': ((1, 14, 14, 14), (3, 3, 6, 13), (9, 7, 12, 13)),
    'AlignMiddle': ((1, 7, 14, 7), (3, 2, 6, 13), (9, 5, 12, 10)),
}


def draw(name):
    i = Icon()
    if name == 'AlignBoth':
        for y in (3, 6, 9, 12):
            i.line(1, y, 14, y, INK)
    elif name in ALIGNED:
        guide, first, second = ALIGNED[name]
        i.box(*first, BLUE, LIGHT)
        i.box(*second, BLUE, LIGHT)
        i.line(*guide, RED)
    elif name == 'AlignSpread':
        for x in (1, 6, 11):
            i.box(x, 5, x + 3, 10, BLUE, LIGHT)
        i.line(0, 13, 15, 13, RED)
        i.dot(1, 12, RED)
        i.dot(14, 12, RED)
    elif name.startswith('Border') and name != 'BorderColor':
        i.dotted(2, 2, 13, 13, GREY)
        side = name[6:]
        if side == 'Bottom':
            i.line(2, 13, 13, 13, INK)
            i.line(2, 12, 13, 12, INK)
        elif side == 'Top':
            i.line(2, 2, 13, 2, INK)
            i.line(2, 3, 13, 3, INK)
        elif side == 'Left':
            i.line(2, 2, 2, 13, INK)
            i.line(3, 2, 3, 13, INK)
        else:
            i.line(13, 2, 13, 13, INK)
            i.line(12, 2, 12, 13, INK)
    elif name == 'BorderColor':
        i.box(2, 1, 13, 10, RED)
        i.box(3, 2, 12, 9, RED)
        i.box(1, 12, 14, 14, INK, RED)
    elif name == 'FillColor':
        i.box(3, 1, 12, 10, INK, YELLOW)
        i.box(1, 12, 14, 14, INK, YELLOW)
    elif name in ('Cancel', 'Delete'):
        c = RED if name == 'Cancel' else INK
        for k in (0, 1):
            i.line(3 + k, 3, 12 + k, 12, c)
            i.line(12 + k, 3, 3 + k, 12, c)
        if name == 'Delete':
            i.line(2, 14, 13, 14, RED)
    elif name == 'Ok':
        for k in (0, 1):
            i.line(2, 8 + k, 6, 12 + k, GREEN)
            i.line(6, 12 + k, 13, 3 + k, GREEN)
    elif name == 'Insert':
        i.box(6, 2, 9, 13, GREEN, GREEN)
        i.box(2, 6, 13, 9, GREEN, GREEN)
    elif name == 'Change':
        page(i, 1, 1, 10, 14)
        for k in (0, 1):
            i.line(7 + k, 13, 14 + k, 6, BLUE)
        i.dot(6, 14, INK)
    elif name == 'Copy':
        page(i, 1, 1, 9, 11)
        page(i, 6, 4, 14, 14)
    elif name == 'Cut':
        i.circle(4, 12, 2, INK)
        i.circle(11, 12, 2, INK)
        i.line(5, 10, 11, 1, INK)
        i.line(10, 10, 4, 1, INK)
    elif name == 'Paste':
        i.box(2, 2, 12, 14, INK, YELLOW)
        i.box(5, 1, 9, 3, INK, GREY)
        page(i, 7, 6, 14, 14)
    elif name == 'Field':
        i.box(1, 4, 14, 11, BLUE, WHITE)
        i.line(3, 7, 9, 7, INK)
        i.line(3, 8, 9, 8, INK)
        i.line(11, 6, 11, 9, INK)
    elif name == 'Font':
        i.line(3, 14, 7, 1, INK)
        i.line(8, 1, 12, 14, INK)
        i.line(7, 1, 8, 1, INK)
        i.line(5, 9, 10, 9, INK)
        i.line(2, 14, 5, 14, INK)
        i.line(10, 14, 13, 14, INK)
    elif name == 'Mask':
        for x in (5, 10):
            i.line(x, 1, x - 2, 14, INK)
        for y in (5, 10):
            i.line(1, y, 14, y, INK)
    elif name in ('MoveDown', 'MoveUp'):
        i.box(1, 6, 6, 9, BLUE, LIGHT)
        if name == 'MoveDown':
            arrow(i, 11, 1, 14, GREEN)
        else:
            arrow(i, 11, 14, 1, GREEN)
    elif name == 'NewFile':
        i.box(2, 1, 13, 14, INK, WHITE)
        for k in range(4):
            i.line(10 + k, 1, 13, 4 - k, (0, 0, 0, 0))
        i.line(9, 1, 13, 5, INK)
        i.line(9, 1, 9, 5, INK)
        i.line(9, 5, 13, 5, INK)
        i.box(4, 8, 7, 11, YELLOW, YELLOW)
    elif name == 'OpenFile':
        i.box(1, 4, 13, 13, INK, YELLOW)
        i.box(1, 2, 6, 4, INK, YELLOW)
        for k in range(4):
            i.line(3 + k, 8 + k, 14, 8 + k, (200, 160, 40, 255))
    elif name == 'SaveFile':
        i.box(1, 1, 14, 14, INK, BLUE)
        i.box(4, 1, 11, 6, INK, WHITE)
        i.box(4, 9, 11, 14, INK, GREY)
    elif name == 'Print':
        i.box(4, 1, 11, 6, INK, WHITE)
        i.box(1, 6, 14, 11, INK, GREY)
        i.box(4, 10, 11, 14, INK, WHITE)
        i.dot(12, 8, GREEN)
    elif name.startswith('Relation'):
        i.box(1, 2, 5, 6, BLUE, LIGHT)
        i.box(10, 9, 14, 13, BLUE, LIGHT)
        i.line(5, 4, 8, 4, INK)
        i.line(8, 4, 8, 11, INK)
        i.line(8, 11, 10, 11, INK)
        if name == 'Relation1M':
            i.line(8, 9, 10, 9, INK)
            i.line(8, 13, 10, 13, INK)
        elif name == 'RelationM1':
            i.line(5, 2, 8, 2, INK)
            i.line(5, 6, 8, 6, INK)
    elif name == 'Root':
        i.box(1, 1, 6, 5, INK, YELLOW)
        i.line(3, 6, 3, 13, INK)
        for y in (9, 13):
            i.line(3, y, 8, y, INK)
            i.box(9, y - 2, 14, y + 1, BLUE, LIGHT)
    elif name == 'Search':
        i.circle(6, 6, 4, INK)
        i.circle(6, 6, 3.4, LIGHT)
        for k in (0, 1):
            i.line(9 + k, 10, 13 + k, 14, INK)
    elif name == 'Select':
        for y in range(1, 12):
            i.line(3, y, 3 + (y - 1) * 7 // 10, y, INK)
        i.line(6, 10, 9, 15, INK)
        i.line(7, 10, 10, 15, INK)
    else:
        raise SystemExit('no drawing for ' + name)
    return i


NAMES = ['AlignBoth', 'AlignBottom', 'AlignCenter', 'AlignLeft', 'AlignMiddle', 'AlignRight',
         'AlignSpread', 'AlignTop', 'BorderBottom', 'BorderColor', 'BorderLeft', 'BorderRight',
         'BorderTop', 'Cancel', 'Change', 'Copy', 'Cut', 'Delete', 'Field', 'FillColor', 'Font',
         'Insert', 'Mask', 'MoveDown', 'MoveUp', 'NewFile', 'Ok', 'OpenFile', 'Paste', 'Print',
         'Relation', 'Relation1M', 'RelationM1', 'Root', 'SaveFile', 'Search', 'Select']

if __name__ == '__main__':
    for n in NAMES:
        with open(os.path.join(OUT, 'b_%s.ICO' % n), 'wb') as f:
            f.write(draw(n).ico())
