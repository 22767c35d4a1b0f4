#!/usr/bin/python3
"""Writes the small files of budget/: headers that declare pictures far larger than the file
(or than the pixel limit), which readers must refuse before allocating the picture."""
import os
import struct
import zlib

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "budget")


def put(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def padded(head, size, fill=b"\0"):
    return head + fill * (size - len(head))


def bmp(width, height, bits, compression, size, colors=0):
    offset = 14 + 40 + 4 * colors
    head = b"BM" + struct.pack("<IHHI", size, 0, 0, offset)
    head += struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, 0, 2835, 2835,
                        colors, 0)
    head += bytes(4 * colors)
    return head


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(width, height, idat):
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0,
                                                                   0, 0, 0)) +
            png_chunk(b"IDAT", idat) + png_chunk(b"IEND", b""))


def tiff(width, height, compression, data):
    entries = [(256, 4, 1, width), (257, 4, 1, height), (258, 3, 1, 8), (259, 3, 1, compression),
               (262, 3, 1, 1), (273, 4, 1, 8), (278, 4, 1, height), (279, 4, 1, len(data))]
    ifd_at = 8 + len(data)
    out = b"II*\0" + struct.pack("<I", ifd_at) + data + struct.pack("<H", len(entries))
    for tag, kind, count, value in entries:
        out += struct.pack("<HHII", tag, kind, count, value)
    return out + b"\0\0\0\0"


def main():
    os.makedirs(HERE, exist_ok=True)
    # Over the pixel limit: each declares gigabytes of picture in a few bytes.
    put("pgm-27000-binary.pgm", padded(b"P5\n# 27000 x 27000 gray\n27000 27000\n255\n", 118))
    put("pgm-27000-ascii.pgm", padded(b"P2\n# 27000 x 27000 plain gray\n27000 27000\n255\n", 119,
                                      b"0 "[:1]))
    put("bmp-rle8-46000.bmp", padded(bmp(46000, 46000, 8, 1, 1080, 256), 1080))
    put("bmp-24bit-17320.bmp", padded(bmp(17320, 17320, 24, 0, 1094), 1094, b"\x80"))
    gif = b"GIF89a" + struct.pack("<HHBBB", 65535, 65535, 0, 0, 0)
    gif += b"," + struct.pack("<HHHHB", 0, 0, 65535, 65535, 0) + b"\x08\x02\x4c\x01\x00;"
    put("gif-65535.gif", gif)
    sgi = struct.pack(">HBBHHHH", 474, 1, 1, 3, 36000, 32768, 1) + bytes(500)
    put("sgi-rle-36000.sgi", sgi + bytes(1024))
    targa = struct.pack("<BBBHHBHHHHBB", 0, 0, 10, 0, 0, 0, 0, 0, 65535, 65535, 8, 0)
    put("targa-rle-65535.tga", targa + b"\xff\x00" * 16)
    pcx = bytearray(128)
    pcx[0:4] = bytes([10, 5, 1, 8])
    struct.pack_into("<HHHH", pcx, 4, 0, 0, 65534, 65534)
    pcx[65] = 1
    struct.pack_into("<HH", pcx, 66, 65535, 1)
    put("pcx-65535.pcx", bytes(pcx) + b"\xff\x00" * 16)
    put("png-100000.png", png(100000, 100000, zlib.compress(b"\0" * 1000)))
    jpeg = b"\xff\xd8" + b"\xff\xc0" + struct.pack(">HBHHB", 11, 8, 65535, 65535, 1) + b"\x01\x11\x00"
    put("jpeg-65535.jpg", jpeg + b"\xff\xd9")
    ico_head = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", 0, 0, 0, 0, 1, 32, 40, 22)
    ico_bitmap = struct.pack("<IiiHHIIiiII", 40, 30000, 60000, 1, 32, 0, 0, 0, 0, 0, 0)
    put("ico-30000.ico", ico_head + ico_bitmap + bytes(64))
    # Under the limit, but the file cannot hold the data its header declares.
    put("pgm-10000-short.pgm", padded(b"P5\n10000 10000\n255\n", 100, b"\x80"))
    put("bmp-24bit-5000-short.bmp", padded(bmp(5000, 5000, 24, 0, 1094), 1094, b"\x80"))
    put("png-10000-short.png", png(10000, 10000, zlib.compress(b"\0" * 10001)))
    put("tiff-10000-short.tif", tiff(10000, 10000, 1, bytes(64)))
    put("tiff-packbits-10000-short.tif", tiff(10000, 10000, 32773, b"\x81\x00" * 64))
    put("targa-5000-short.tga",
        struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, 5000, 5000, 24, 0) + bytes(256))
    put("jpeg-14000-short.jpg",
        b"\xff\xd8\xff\xc0" + struct.pack(">HBHHB", 11, 8, 14000, 14000, 1) + b"\x01\x11\x00" +
        bytes(64) + b"\xff\xd9")
    # A run-length BMP whose data ends in its first row, without an end-of-bitmap code.
    put("bmp-rle8-cut.bmp", bmp(64, 64, 8, 1, 0, 256) + b"\x10\x07\x10\x09")


main()
