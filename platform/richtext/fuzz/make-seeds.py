#!/usr/bin/env python3
"""Writes larger seed documents for the rich-text fuzzer into the folder given:
tables with every picture kind in their cells, tables nested three deep,
pictures with odd sizes and scales, lists, fields and Unicode, and crafted
documents whose pictures declare absurd places. The picture
bytes come from the reader's test fixtures; a 24-bit bitmap is made here.

    make-seeds.py <fixtures folder> <corpus folder>
"""
import os
import struct
import sys

CRLF = "\r\n"


def hexlines(data, width=64):
    h = data.hex()
    return CRLF.join(h[i:i + 2 * width] for i in range(0, len(h), 2 * width))


def absurd_emf():
    """An enhanced metafile of a header and its end, the frame some twenty
    metres a side."""
    header = struct.pack("<II4i4iIIIIHHIII2i2i", 1, 88, 0, 0, 0, 0, 0, 0, 2000000, 2000000,
                         0x464D4520, 0x10000, 108, 2, 1, 0, 0, 0, 0, 1024, 768, 320, 240)
    return header + struct.pack("<5I", 14, 20, 0, 16, 20)


def dib24(w, h):
    """A device-independent bitmap (header and pixels) of a colour ramp."""
    stride = (w * 3 + 3) & ~3
    pixels = bytearray()
    for y in range(h):
        row = bytearray()
        for x in range(w):
            row += bytes(((x * 255) // max(1, w - 1), (y * 255) // max(1, h - 1), 128))
        pixels += row + b"\0" * (stride - len(row))
    header = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + bytes(pixels)


def cyr(text):
    return "".join("\\'%02x" % b if b > 127 else chr(b) for b in text.encode("cp1251"))


HEAD = ("{\\rtf1\\ansi\\ansicpg1251\\deff0\\deflang1049{\\fonttbl{\\f0\\fnil\\fcharset204 Times New Roman;}"
        "{\\f1\\froman\\fcharset2 Symbol;}{\\f2\\fswiss\\fcharset0 Arial;}}" + CRLF +
        "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green128\\blue0;\\red0\\green0\\blue255;}" + CRLF +
        "\\viewkind4\\uc1\\pard\\f0\\fs24 ")


def text_run(n):
    words = cyr("Найдите значение выражения при x = %d." % n)
    return ("{\\b " + words + "} x{\\super 2} + a{\\sub %d} {\\f1\\'a3} {\\cf%d\\ul " % (n % 9, n % 4) +
            cyr("ответ") + "}\\u1046? \\tab " + cyr("Задание") + " %d" % n)


def pictures(fix):
    def read(name):
        with open(os.path.join(fix, name), "rb") as f:
            return f.read()
    wmf = read("formula.wmf")
    return {
        "png": "{\\pict\\pngblip\\picw40\\pich40\\picwgoal600\\pichgoal600 " + hexlines(read("green.png")) + "}",
        "jpeg": "{\\pict\\jpegblip\\picw24\\pich16\\picwgoal360\\pichgoal240 " + hexlines(read("photo.jpg")) + "}",
        "dib": "{\\pict\\dibitmap0\\picw48\\pich32\\picwgoal720\\pichgoal480 " + hexlines(dib24(48, 32)) + "}",
        # The placeable header (22 bytes) is not part of an RTF metafile.
        "wmf": "{\\pict\\wmetafile8\\picw2540\\pich1016\\picwgoal1440\\pichgoal576 " + hexlines(wmf[22:]) + "}",
        "emf": "{\\pict\\emfblip\\picw2000\\pich1000\\picwgoal1134\\pichgoal567 " + hexlines(read("boxes.emf")) + "}",
        "scaled": "{\\pict\\pngblip\\picw40\\pich40\\picscalex250\\picscaley40 " + hexlines(read("green.png")) + "}",
        "shp": "{\\*\\shppict{\\pict\\jpegblip\\picw24\\pich16 " + hexlines(read("photo.jpg")) + "}}{\\nonshppict{\\pict\\wmetafile8 00}}",
    }


def row(cells, widths):
    out = "\\trowd\\trgaph108\\trleft-108"
    for i, w in enumerate(widths):
        out += "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\clbrdrb\\brdrs\\clbrdrr\\brdrs\\cellx%d" % w
    out += CRLF
    for c in cells:
        out += "\\pard\\intbl " + c + "\\cell "
    return out + "\\row" + CRLF


def nested(depth, n):
    """A cell body holding a table nested DEPTH levels down."""
    if depth == 0:
        return text_run(n)
    inner = ""
    for r in range(2):
        inner += "\\pard\\intbl\\itap%d " % (depth + 1)
        for c in range(2):
            inner += (nested(depth - 1, n + r + c) if c == 0 else text_run(n + c)) + "\\nestcell "
        inner += ("{\\*\\nesttableprops\\trowd\\cellx1500\\cellx3000\\nestrow}{\\nonesttables\\par}" + CRLF)
    return text_run(n) + "\\par " + inner


def main():
    fix, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    pics = pictures(fix)
    docs = {}

    body = ""
    names = list(pics)
    for r in range(4):
        cells = [text_run(r * 3 + c) + "\\par " + pics[names[(r * 3 + c) % len(names)]] for c in range(3)]
        body += row(cells, [3000, 6000, 9000])
    docs["seed-table-pictures.rtf"] = HEAD + body + "\\pard\\par}"

    docs["seed-nested.rtf"] = HEAD + row([nested(2, 1), text_run(2)], [5000, 9000]) + "\\pard\\par}"

    body = ""
    for i, (name, pic) in enumerate(pics.items()):
        body += "\\pard\\q%s\\fi%d\\li%d\\sb120\\sa120 " % ("lcrj"[i % 4], 284 * (i % 3), 360 * i) + pic
        body += " " + text_run(i) + "\\par" + CRLF
    docs["seed-pictures.rtf"] = HEAD + body + "}"

    body = ("{\\*\\pn\\pnlvlbody\\pnf0\\pnindent0\\pnstart1\\pndec{\\pntxta.}}" + CRLF +
            "\\pard{\\pntext\\f0 1.\\tab}{\\*\\pn\\pnlvlbody\\pnstart1\\pndec{\\pntxta.}}\\fi-360\\li720 " +
            text_run(1) + "\\par" + CRLF +
            "{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt " + cyr("ссылка") + "}}\\par" + CRLF +
            "\\pard\\sl360\\slmult1\\tx720\\tqr\\tx4000 \\emdash\\endash\\lquote\\rquote\\ldblquote\\rdblquote"
            "\\bullet\\~\\-\\_ \\u8364?\\u-3913?\\uc2\\u1040??\\uc1\\'80\\par" + CRLF +
            "{\\*\\unknowndest {\\b hidden}}{\\*\\bkmkstart a}x{\\*\\bkmkend a}\\page\\sect\\line" + CRLF +
            "\\bin4 \x01\x02\x03\x04\\par}")
    docs["seed-lists-fields.rtf"] = HEAD + body

    # Crafted documents that once took a gigabyte: pictures that cannot be
    # decoded, each declaring a place of a million twips a side (eight of
    # them in a few hundred bytes), and enhanced metafiles whose frames
    # declare some twenty metres. (The bound on the count of a document's
    # pictures is the reader's tests' to show: hundreds of pictures written
    # back at every input would make this test slow.)
    huge = "{\\pict\\macpict\\picwgoal999999\\pichgoal999999 0011}"
    docs["seed-huge-places.rtf"] = "{\\rtf1 " + huge * 8 + "}"
    docs["seed-absurd-metafiles.rtf"] = "{\\rtf1 " + ("{\\pict\\emfblip\\picwgoal999999\\pichgoal999999 "
                                                    + absurd_emf().hex() + "}") * 3 + "}"

    for name, text in docs.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(text.encode("latin-1"))


if __name__ == "__main__":
    main()
