#!/usr/bin/env python3
"""Converts uncompressed or run-length TGA pictures (24/32 bit) to PNG, for looking at baked
content and viewer shots.  Usage: tga2png.py in.tga [out.png] [--bg r,g,b]
Alpha is composited over the background colour (a checker when none is given)."""
import struct
import sys
import zlib


def read_tga(path):
    data = open(path, 'rb').read()
    idlen, cmtype, itype = data[0], data[1], data[2]
    w, h, bpp, desc = struct.unpack('<HHBB', data[12:18])
    d = bpp // 8
    pos = 18 + idlen
    n = w * h
    px = bytearray()
    if itype == 10:
        while len(px) < n * d:
            hd = data[pos]
            pos += 1
            if hd >= 128:
                px += data[pos:pos + d] * (hd - 127)
                pos += d
            else:
                px += data[pos:pos + d * (hd + 1)]
                pos += d * (hd + 1)
    else:
        px = bytearray(data[pos:pos + n * d])
    rows = [px[y * w * d:(y + 1) * w * d] for y in range(h)]
    if not desc & 32:
        rows.reverse()
    return w, h, d, rows


def to_png(path, out, bg=None):
    w, h, d, rows = read_tga(path)
    raw = bytearray()
    for y, row in enumerate(rows):
        raw.append(0)
        for x in range(w):
            b, g, r = row[x * d], row[x * d + 1], row[x * d + 2]
            a = row[x * d + 3] if d == 4 else 255
            back = bg if bg else ((200, 200, 200) if ((x // 8 + y // 8) & 1) else (120, 120, 120))
            raw += bytes(int((c * a + k * (255 - a)) / 255) for c, k in zip((r, g, b), back))

    def chunk(t, body):
        return struct.pack('>I', len(body)) + t + body + struct.pack('>I', zlib.crc32(t + body) & 0xffffffff)
    png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0))
    png += chunk(b'IDAT', zlib.compress(bytes(raw), 6)) + chunk(b'IEND', b'')
    open(out, 'wb').write(png)


if __name__ == '__main__':
    args = [a for a in sys.argv[1:] if not a.startswith('--')]
    bg = None
    if '--bg' in sys.argv:
        bg = tuple(int(v) for v in sys.argv[sys.argv.index('--bg') + 1].split(','))
        args = [a for a in args if a != sys.argv[sys.argv.index('--bg') + 1]]
    src = args[0]
    dst = args[1] if len(args) > 1 else src[:-4] + '.png'
    to_png(src, dst, bg)
