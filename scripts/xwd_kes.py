#!/usr/bin/env python3
"""xwd_kes.py <frame buffer XWD> <xwininfo output of a window> <out.png>

Cuts the window's rectangle out of the frame buffer Xvfb writes (-fbdir) and saves it as a PNG.
Exits 1 while the rectangle holds a single colour (the window has not drawn yet), 2 on a frame
buffer it cannot read. Standard library only: the machine has no image tools.
"""
import re
import struct
import sys
import zlib


def alan(xwininfo):
    def deger(ad):
        m = re.search(ad + r":\s+(-?\d+)", xwininfo)
        if not m:
            raise ValueError(ad)
        return int(m.group(1))
    return (deger("Absolute upper-left X"), deger("Absolute upper-left Y"), deger("Width"), deger("Height"))


def main():
    with open(sys.argv[1], "rb") as f:
        veri = f.read()
    baslik = struct.unpack(">25I", veri[:100])
    (boyut, _, _, _, genislik, yukseklik, _, sira, _, _, _, bpp, satir, _, kirmizi, yesil, mavi, _, _, renkler,
     *_) = baslik
    if bpp != 32 or (kirmizi, yesil, mavi) != (0xFF0000, 0xFF00, 0xFF):
        print("unsupported frame buffer: %d bits, masks %x %x %x" % (bpp, kirmizi, yesil, mavi), file=sys.stderr)
        return 2
    piksel = boyut + renkler * 12
    x, y, w, h = alan(sys.argv[2])
    x0, y0 = max(x, 0), max(y, 0)
    x1, y1 = min(x + w, genislik), min(y + h, yukseklik)
    if x1 <= x0 or y1 <= y0:
        return 1
    bicim = "<I" if sira == 0 else ">I"
    satirlar = []
    gorulen = set()
    for sy in range(y0, y1):
        bas = piksel + sy * satir + x0 * 4
        ham = veri[bas:bas + (x1 - x0) * 4]
        rgb = bytearray()
        for (p,) in struct.iter_unpack(bicim, ham):
            rgb += bytes(((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF))
        if len(gorulen) < 2:
            gorulen.update(struct.iter_unpack("<I", ham))
        satirlar.append(b"\0" + bytes(rgb))
    if len(gorulen) < 2:
        return 1

    def parca(tur, icerik):
        return struct.pack(">I", len(icerik)) + tur + icerik + struct.pack(">I", zlib.crc32(tur + icerik) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + parca(b"IHDR", struct.pack(">IIBBBBB", x1 - x0, y1 - y0, 8, 2, 0, 0, 0))
    png += parca(b"IDAT", zlib.compress(b"".join(satirlar), 6)) + parca(b"IEND", b"")
    with open(sys.argv[3], "wb") as f:
        f.write(png)
    return 0


if __name__ == "__main__":
    sys.exit(main())
