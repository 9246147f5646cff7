#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into fuzz/corpus/<target>/seed-*: small texts that
exercise CR, LF, TAB and column 80, the sample file, paths for the title name, and event
sequences in the encoding of fuzz/events.h. Run it again after a change of that encoding; the
other files in the corpus folders are what scripts/fuzz.sh merged in."""
import pathlib
import struct

ROOT = pathlib.Path(__file__).resolve().parent.parent
CORPUS = ROOT / "fuzz" / "corpus"

SAMPLE = (ROOT / "docs" / "sample.txt").read_bytes()

TEXTS = {
    "empty": b"",
    "lf": b"one\ntwo\n\nfour\n",
    "crlf": b"one\r\ntwo\r\n\r\nfour",
    "cr": b"abcdef\rXY\r\rZ" + b"q\r" * 300 + b"\n",
    "tabs": b"\tone\ttwo\t\tthree\n1234567\t8\n12345678\tx\n\t\t\t\t\t\t\t\t\t\tend",
    "column-80": b"".join(b"x" * n + b"\n" for n in (78, 79, 80, 81, 159, 160, 161)),
    "column-80-tab": b"y" * 73 + b"\tz\n" + b"y" * 72 + b"\t\n\n" + b"w" * 80 + b"\r\n",
    "bytes": bytes(range(256)),
}

# fuzz/events.h
KEY_DOWN, KEY_UP, WHEEL, PRESS, MOVE, RELEASE, ACTIVATE, DROP, FRAMES = 0, 2, 3, 4, 6, 10, 12, 13, 14
UP, DOWN, PAGE_UP, PAGE_DOWN, HOME, END = range(6)
ESCAPE = "escape"
GOOD, SHRUNK, OPEN_FAILS, SIZE_UNKNOWN, TOO_BIG, READ_FAILS = 0, 6, 7, 8, 9, 10
DATA_BLOCK_FAILS, MARKS_FAIL, LONG_LINES_FAIL, NO_PATH, EMPTY_PATH = 11, 12, 13, 14, 15
# line counts of the count kind of contents, by index
COUNT_100, COUNT_1636, COUNT_6541, COUNT_65536 = 10, 15, 18, 19


def key(k):
    if k == ESCAPE:
        return bytes([0xFF])
    if isinstance(k, tuple):  # ("code", n)
        return bytes([0xC0, k[1]])
    return bytes([k])


def point(x, y):
    return bytes([0]) + struct.pack("<hh", x, y)


def on_knob(bx, by):
    return bytes([2, bx, by])


def raw(data):
    assert len(data) < 256
    return bytes([0, len(data)]) + data


def count(index):
    return bytes([1, index])


def line_feeds(n):
    return bytes([2]) + struct.pack("<H", n)


def full_lines(n):
    return bytes([3]) + struct.pack("<H", n)


def repeated(piece, times):
    return bytes([4, len(piece) - 1]) + piece + struct.pack("<H", times)


def drop(contents, load=GOOD, path=0, share=None):
    out = bytes([DROP, load, path]) + contents
    if load == SHRUNK:
        out += struct.pack("<H", share)
    return out


def events(*items):
    out = b""
    for item in items:
        kind, *values = item
        out += bytes([kind])
        if kind in (KEY_DOWN, KEY_UP):
            out += key(values[0])
        elif kind == WHEEL:
            out += struct.pack("<h", values[0])
        elif kind in (PRESS, MOVE, RELEASE):
            out += values[0]
        elif kind == FRAMES:
            out += bytes([values[0] - 1])
    return out


# Event sequences after a file of 100 lines or more; the window's gadgets: close x 0..17,
# y 0..21; the track x 649..658, y 24..459; up arrow y 462..483, down arrow y 484..505.
SEQUENCES = {
    "keys": events(
        (KEY_DOWN, DOWN), (KEY_UP, DOWN), (KEY_DOWN, PAGE_DOWN), (KEY_DOWN, END), (KEY_DOWN, UP),
        (KEY_UP, UP), (KEY_DOWN, PAGE_UP), (KEY_DOWN, HOME), (KEY_DOWN, ("code", 0x41))),
    "wheel": events((WHEEL, -120), (WHEEL, -240), (WHEEL, 120), (WHEEL, 1), (WHEEL, -32768)),
    "knob-drag": events(
        (PRESS, on_knob(3, 10)), (MOVE, point(650, 200)), (MOVE, point(650, 460)),
        (MOVE, point(650, -5)), (MOVE, point(650, 300)), (RELEASE, point(650, 300))),
    "arrow-hold": events(
        (PRESS, point(650, 490)), (FRAMES, 5), (MOVE, point(650, 300)), (FRAMES, 2),
        (MOVE, point(660, 500)), (FRAMES, 3), (RELEASE, point(660, 500)), (PRESS, point(650, 470)),
        (FRAMES, 8), (RELEASE, point(650, 470))),
    "track-pages": events(
        (PRESS, point(653, 450)), (RELEASE, point(653, 450)), (PRESS, point(653, 450)),
        (RELEASE, point(653, 450)), (PRESS, point(653, 30)), (RELEASE, point(653, 30))),
    "activate-in-drag": events(
        (PRESS, on_knob(5, 8)), (MOVE, point(650, 150)), (ACTIVATE,), (MOVE, point(650, 400)),
        (RELEASE, point(650, 400))),
    "close-left": events(
        (PRESS, point(5, 5)), (MOVE, point(40, 40)), (RELEASE, point(40, 40)), (PRESS, point(300, 5)),
        (RELEASE, point(300, 5))),
    "close": events((PRESS, point(5, 5)), (MOVE, point(30, 5)), (MOVE, point(17, 21)),
                    (RELEASE, point(17, 21))),
    "escape": events((KEY_DOWN, DOWN), (KEY_DOWN, ESCAPE)),
}


def write(target, name, data):
    folder = CORPUS / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / ("seed-" + name)).write_bytes(data)


def main():
    # loader_fuzz: a file's contents.
    write("loader_fuzz", "sample", SAMPLE)
    for name, text in TEXTS.items():
        write("loader_fuzz", name, text)

    # title_fuzz: an odd first byte, then the path's units.
    paths = {
        "sample": "C:\\viewer\\docs\\sample.txt",
        "no-folder": "notes.txt",
        "folder-only": "D:\\folder\\",
        "long-name": "C:\\" + "n" * 60 + ".txt",
        "name-of-54": "C:\\" + "m" * 54,
        "name-of-55": "C:\\" + "m" * 55,
        "latin-1": "C:\\t\u00e9st\\\u00fcber\u00ff.txt",
        "pairs": "C:\\\U0001F600\\a\U0001F600b\ud800c\udc00.txt",
        "pair-at-259": "C:\\" + "p" * 255 + "\U0001F600q\\r",
        "backslash-at-258": "C:\\" + "s" * 254 + "\\t\\u",
        "backslash-at-259": "C:\\" + "s" * 255 + "\\t\\u",
        "over-259": "C:\\" + "d" * 300 + "\\x.txt",
        "zero-inside": "C:\\a\\b\0c\\d.txt",
    }
    for name, path in paths.items():
        units = path.encode("utf-16-le", "surrogatepass")
        write("title_fuzz", name, b"\x01" + units)

    # input_fuzz: drops and events.
    first = {
        "lines-100": drop(count(COUNT_100)),
        "lines-1636": drop(count(COUNT_1636), path=1),
        "lines-65536": drop(count(COUNT_65536), path=4),
    }
    for file_name, opening in first.items():
        for name, sequence in SEQUENCES.items():
            write("input_fuzz", file_name + "-" + name, opening + sequence)
    # One long sequence of all of them, so that libFuzzer starts with inputs of that length.
    ending = ("close", "escape")
    write("input_fuzz", "all", b"".join(
        opening + sequence for opening in first.values()
        for name, sequence in SEQUENCES.items() if name not in ending) + SEQUENCES["close"])
    write("input_fuzz", "drops", drop(raw(TEXTS["tabs"])) + drop(full_lines(40), SHRUNK, 2, 0x8000)
          + drop(line_feeds(500), MARKS_FAIL, 3) + events((KEY_DOWN, DOWN)) + drop(raw(b"x"), OPEN_FAILS)
          + drop(raw(b"x"), TOO_BIG) + drop(raw(b"x"), READ_FAILS) + drop(raw(b"x"), SIZE_UNKNOWN)
          + drop(raw(b"x"), DATA_BLOCK_FAILS) + drop(repeated(b"a\r", 400), LONG_LINES_FAIL, 5)
          + drop(raw(b""), NO_PATH) + drop(raw(b""), EMPTY_PATH) + drop(count(COUNT_6541), path=6))

    # viewer_fuzz: the command line and its file, then events.
    def command_line(text, shape=0, how=0, path=0):
        return bytes([shape, how, path]) + struct.pack("<H", len(text)) + text

    write("viewer_fuzz", "sample", command_line(SAMPLE) + SEQUENCES["keys"])
    for name, text in TEXTS.items():
        write("viewer_fuzz", name, command_line(text) + events((KEY_DOWN, DOWN), (KEY_DOWN, END)))
    long_text = b"".join(b"line %d\tof many\r\n" % i for i in range(120))
    for name in ("knob-drag", "arrow-hold", "track-pages", "close", "wheel"):
        write("viewer_fuzz", "lines-120-" + name, command_line(long_text, path=1) + SEQUENCES[name])
    write("viewer_fuzz", "drops", command_line(TEXTS["lf"]) + drop(count(COUNT_1636)) +
          events((KEY_DOWN, END), (KEY_DOWN, UP)) + drop(line_feeds(40), MARKS_FAIL) +
          events((KEY_DOWN, DOWN)) + drop(raw(TEXTS["column-80-tab"]), SHRUNK, 3, 0x9000))
    write("viewer_fuzz", "no-window", bytes([0xFF]))
    write("viewer_fuzz", "no-arguments", bytes([5]) + command_line(b"")[1:])
    write("viewer_fuzz", "three-arguments", bytes([7]) + command_line(b"a\nb")[1:])


if __name__ == "__main__":
    main()
