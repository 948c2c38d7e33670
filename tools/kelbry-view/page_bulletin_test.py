"""kelbry-view --html on handmade bulletins that use what a board's
bulletins use beyond the listings: cursor moves, erase to the end of a
line, a screen clear mid-file, lines of 80 and 81 columns, a SAUCE record
after 0x1A, blink, bold and reverse, scrolling. Chromium shows each page as
pyte shows the bytes; sequences the viewer refuses show as the terminal
view shows them.

    page_bulletin_test.py BUILD_DIR SOURCE_DIR
"""

import os
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(sys.argv[2], "src", "testing"))
import page_reader  # noqa: E402
import reference_terminal  # noqa: E402
from chromium import Chromium  # noqa: E402

BUILD, SOURCE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
VIEW = os.path.join(BUILD, "kelbry-view")
E = b"\x1b["


def sauce():
    record = b"SAUCE00" + b"A Bulletin \x1b[31m<b>".ljust(35) + b"Sysop".ljust(20)
    record += b"Board".ljust(20) + b"20261222" + bytes(128 - 90)
    return b"\x1a" + record[:128]


BULLETINS = {
    "cursor moves": E + b"2J" + E + b"5;10HFive/ten" + E + b"3AUp" + E + b"2BDown" + E + b"4C>" +
                    E + b"12D<" + E + b"HHome" + E + b";40fMid" + E + b"30;90HCorner" +
                    E + b"99A" + E + b"99D" + b"!\r\n",
    "erase to the end of the line": E + b"1;37;44mBlue to the edge" + E + b"K\r\n" +
                                    E + b"0mplain" + E + b"0K\r\n" + E + b"41mred" + E + b"3D" +
                                    E + b"K" + E + b"0m\r\nafter\r\n",
    "clear mid-file, colour kept": b"first screen\r\n" + E + b"32mgreen\r\n" + E + b"2J" +
                                   b"second screen, still green\r\n" + E + b"0m" +
                                   b"  " + E + b"2Jthird after text on its line\r\n",
    "80 and 81 columns": b"8" * 80 + b"\r\n" + b"9" * 81 + b"\r\n" + b"x" * 160 + b"\r\n" +
                         E + b"44m" + b"b" * 80 + E + b"K" + E + b"0m\r\n" + b"80" * 40 +
                         b"\r\rCR at the wrap\r\n" + b"end\r\n",
    "SAUCE record": b"The bulletin's text\r\n" + E + b"1;33mends here\r\n" + sauce(),
    "blink, bold, reverse": E + b"0;5;1;33;44mBlink" + E + b"25m steady " + E + b"7mreverse" +
                            E + b"27m" + E + b"22m not bold " + E + b"5;7;31mall" + E + b"0m\r\n" +
                            E + b"1mbright " + E + b"30mdark grey" + E + b"39m default" +
                            E + b"49;46m cyan" + E + b"m\r\n",
    "scrolling past 25 rows": b"".join(b"line %d\r\n" % i for i in range(40)) + E + b"1;1Htop" +
                              E + b"25;70Hbottom" + E + b"5AK" + b"\r\n",
    "page pauses": b"\x10\r\nfirst\r\n\x10\r\n\x10\r\nsecond\r\n" + E + b"2J" + b"\x10\n" +
                   b"third\n\x10\nfourth\x10\r\n\x10",
    "carriage returns": b"abcdef\rXY\r\n\rlone\r" + E + b"31mred over" + E + b"0m\r\n",
}

# Shown as the terminal view shows them: compared with pyte playing the
# terminal view's output.
REFUSED = (b"title " + b"\x1b]0;set\x07" + b" hide " + E + b"?25l" + b" report " + E + b"6n" +
           b" erase " + E + b"1K" + E + b"J" + E + b"3J" + b" scroll " + E + b"2S" +
           b" colon " + E + b"38:5:1m" + b" cut " + E + b"12\r\n" + b"lone \x1b\r\n")


def random_bulletin(rng):
    """Text of any printable byte, line ends, lone CRs, cursor moves, erases,
    colours, page pauses and clears, in any order."""
    colours = [0, 1, 5, 7, 22, 25, 27, 39, 49] + list(range(30, 38)) + list(range(40, 48))
    pieces = []
    for _ in range(rng.randint(20, 300)):
        k = rng.random()
        if k < 0.35:
            pieces.append(bytes(rng.randrange(0x20, 0x100) for _ in range(rng.randint(1, 90))))
        elif k < 0.5:
            pieces.append(b"\r\n")
        elif k < 0.53:
            pieces.append(b"\r")
        elif k < 0.6:
            pieces.append(E + rng.choice([b"", b"0", b"1", b"3", b"30", b"99"]) + rng.choice(b"ABCD").to_bytes(1, "big"))
        elif k < 0.65:
            pieces.append(E + b"%d;%d" % (rng.randint(0, 30), rng.randint(0, 90)) + rng.choice([b"H", b"f"]))
        elif k < 0.7:
            pieces.append(E + rng.choice([b"", b"0"]) + b"K")
        elif k < 0.85:
            pieces.append(E + b";".join(b"%d" % rng.choice(colours) for _ in range(rng.randint(0, 4))) + b"m")
        elif k < 0.9:
            pieces.append(b"\r\n\x10\r\n")
        elif k < 0.92:
            pieces.append(E + b"2J")
        else:
            pieces.append(b"\n")
    return b"".join(pieces)


def main():
    glyphs = reference_terminal.cp437_glyphs(SOURCE)
    problems = []
    cases = []
    with tempfile.TemporaryDirectory(prefix="kelbry-bulletins.") as work, Chromium() as browser:
        rng = random.Random(20)
        drawn = [("drawn bulletin %d" % n, random_bulletin(rng)) for n in range(20)]
        cases = list(BULLETINS.items()) + [("refused sequences", REFUSED)] + drawn
        for number, (name, bulletin) in enumerate(cases):
            path = os.path.join(work, "BULL%d.ANS" % number)
            with open(path, "wb") as f:
                f.write(bulletin)
            page = path + ".html"
            subprocess.run([VIEW, "--html", "--output", page, path], check=True)
            browser.load(page)
            shown, motion = page_reader.read_page(browser)
            problems += ["%s: %s" % (name, p) for p in motion]
            if name == "refused sequences":
                text = subprocess.run([VIEW, path], check=True, capture_output=True).stdout
                expected = reference_terminal.screens_of_text(text.decode("utf-8"))
            else:
                expected = reference_terminal.screens(bulletin, glyphs)
            problems += page_reader.compare(shown, expected, name)
            with open(page, "rb") as f:
                if b"SAUCE" in f.read():
                    problems.append("%s: the SAUCE record is on the page" % name)
    for problem in problems[:40]:
        print(problem)
    print("%d bulletins checked, %d problems" % (len(cases), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
