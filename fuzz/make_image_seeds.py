#!/usr/bin/env python3
"""Writes the small seed files for the TGA, DDS and HDR fuzz targets into fuzz/corpus/."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def save(kind, name, data):
    d = os.path.join(HERE, "corpus", kind)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def tga(image_type, w, h, bits, descriptor=0, id_field=b""):
    return struct.pack("<BBB5sHHHHBB", len(id_field), 0, image_type, b"\0" * 5, 0, 0, w, h, bits,
                       descriptor) + id_field


save("tga", "raw24", tga(2, 2, 2, 24) + bytes(range(12)))
save("tga", "raw32_topleft", tga(2, 2, 2, 32, 40) + bytes(range(16)))
save("tga", "rle32", tga(10, 3, 2, 32) + bytes([130, 1, 2, 3, 4, 2]) + bytes(range(12)))
save("tga", "rle24_overrun", tga(10, 3, 1, 24) + bytes([5]) + bytes(range(9)))
save("tga", "with_id", tga(2, 1, 1, 24, 0, b"abc") + bytes([1, 2, 3]))
save("tga", "bits16", tga(2, 2, 2, 16) + bytes(8))


def dds(w, h, pf_flags, fourcc=b"\0\0\0\0", bits=0, masks=(0, 0, 0, 0), flags=0, linear=0, depth=0):
    head = struct.pack("<4sIIIIIII", b"DDS ", 124, flags, h, w, linear, depth, 0) + bytes(44)
    pf = struct.pack("<II4sIIIII", 32, pf_flags, fourcc, bits, *masks)
    return head + pf + bytes(20)


def colour_block(c0, c1, indices):
    return struct.pack("<HHI", c0, c1, indices)


save("dds", "dxt1", dds(4, 4, 4, b"DXT1") + colour_block(0, 0xFFFF, 0xE4E4E4E4))
save("dds", "dxt1_5x2", dds(5, 2, 4, b"DXT1") + colour_block(0xFFFF, 0, 0x55) + colour_block(0x1F, 0, 1))
save("dds", "dxt3", dds(4, 4, 4, b"DXT3") + bytes([0x10, 0x32, 0xA5, 0xF0] * 2) + colour_block(0xFFFF, 0, 0x1B))
save("dds", "dxt2", dds(4, 4, 4, b"DXT2") + bytes([0x88] * 8) + colour_block(0x4000, 0xFFFF, 4))
save("dds", "dxt5", dds(4, 4, 4, b"DXT5") + bytes([200, 100, 0x88, 0xC6, 0xFA, 0, 0, 0]) +
     colour_block(0xFFFF, 0, 0))
save("dds", "dxt4_linear", dds(4, 4, 4, b"DXT4", flags=0x80000, linear=16) + bytes([100, 200]) + bytes(6) +
     colour_block(0xF800, 0x07E0, 0xFF))
save("dds", "a1r5g5b5", dds(2, 2, 1, bits=16, masks=(0x7C00, 0x3E0, 0x1F, 0x8000)) +
     struct.pack("<4H", 0xFFFF, 0x7C00, 0x03E0, 0x801F))
save("dds", "r8g8b8_pitch", dds(1, 2, 0, bits=24, masks=(0xFF0000, 0xFF00, 0xFF, 0), flags=8) + bytes(range(6)))
save("dds", "linear_lie", dds(4, 4, 4, b"DXT1", flags=0x80000, linear=0x7FFFFFFF) + bytes(8))

HEAD = b"#?RADIANCE\nGAMMA=2.2\nFORMAT=32-bit_rle_rgbe\n\n"
rle_line = bytes([2, 2, 0, 8, 136, 10, 8]) + bytes(range(8)) + bytes([132, 20, 132, 30, 135, 136, 1, 0])
flat_line = b"".join(bytes([x, 1, 2, 137]) for x in range(8))
save("hdr", "rle8x2", HEAD + b"-Y 2 +X 8\n" + rle_line + flat_line)
save("hdr", "flat2x1", b"FORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 2\n" + bytes([128, 64, 32, 137, 1, 2, 3, 0]))
save("hdr", "bad_scanline", HEAD + b"-Y 1 +X 8\n" + bytes([2, 2, 0, 8, 0, 0]))
