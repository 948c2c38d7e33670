"""What an 80 x 25 ANSI terminal shows for a listing, by python3-pyte.

The listing's bytes are split as the viewer splits them (the text ends at
0x1A, ESC [ 2 J starts a new screen with the cursor home and the colours
kept, a page-pause line is a break and shows nothing) and each screen is
played on a pyte screen that keeps the rows scrolled off. Printable bytes
reach pyte as their glyphs in the project's own CP437 table; ESC, CR and
LF as themselves, LF in new-line mode as on a terminal whose driver adds
the CR. pyte keeps no blink, so SGR 5 and 25 reach it as italics on and
off, which the listings never use.
"""

import os
import re

import pyte
from pyte import modes

COLUMNS = 80
ROWS = 25
ANSI_NAMES = ["black", "red", "green", "brown", "blue", "magenta", "cyan", "white"]
VGA = ["#000000", "#AA0000", "#00AA00", "#AA5500", "#0000AA", "#AA00AA", "#00AAAA", "#AAAAAA",
       "#555555", "#FF5555", "#55FF55", "#FFFF55", "#5555FF", "#FF55FF", "#55FFFF", "#FFFFFF"]
CLEAR = b"\x1b[2J"
PAUSE_LINE = re.compile(rb"(?:(?<=\n)|^)\x10(?:\r\n|\n|$)")


def cp437_glyphs(source_dir):
    """The 256 glyphs of src/platform/dos/cp437.cc, read from its table."""
    with open(os.path.join(source_dir, "src/platform/dos/cp437.cc"), encoding="utf-8") as f:
        text = f.read()
    table = text[text.index("kCodePoints"):]
    table = table[table.index("{") + 1:table.index("};")]
    points = [int(h, 16) for h in re.findall(r"0x([0-9A-Fa-f]{4})", table)]
    assert len(points) == 256, len(points)
    return [chr(p) for p in points]


class _Screen(pyte.HistoryScreen):
    def __init__(self):
        super().__init__(COLUMNS, ROWS, history=10 ** 6, ratio=0.5)
        self.set_mode(modes.LNM)
        self.lines_used = 0

    def select_graphic_rendition(self, *attrs, **kwargs):
        blink_as_italics = {5: 3, 25: 23, 3: 10 ** 6, 23: 10 ** 6}
        super().select_graphic_rendition(*[blink_as_italics.get(a, a) for a in attrs])

    # Rows shown: down to the last one written, erased or ended.
    def linefeed(self):
        self.lines_used = max(self.lines_used, self.row() + 1)
        super().linefeed()

    def draw(self, data):
        super().draw(data)
        if data:
            self.lines_used = max(self.lines_used, self.row() + 1)

    def erase_in_line(self, how=0, private=False):
        super().erase_in_line(how, private)
        self.lines_used = max(self.lines_used, self.row() + 1)

    def row(self):
        """The cursor's row counted from the screen's first."""
        return len(self.history.top) + self.cursor.y


def shown(char):
    """(glyph, foreground, background, blink) of a pyte cell, colours as #RRGGBB."""
    fg = 7 if char.fg == "default" else ANSI_NAMES.index(char.fg)
    bg = 0 if char.bg == "default" else ANSI_NAMES.index(char.bg)
    if char.bold and fg < 8:
        fg += 8
    if char.reverse:
        fg, bg = bg, fg
    return (char.data, VGA[fg], VGA[bg], bool(char.italics))


def _rows(screen):
    lines = list(screen.history.top) + [screen.buffer[y] for y in range(ROWS)]
    return [[shown(line[x]) for x in range(COLUMNS)] for line in lines]


def screens_of_text(text):
    """The one screen a text already in glyphs shows (a terminal view's
    output through a pipe), in the form of screens()."""
    screen = _Screen()
    pyte.Stream(screen).feed(text)
    return _finish(screen, [])


def _finish(screen, breaks):
    rows = _rows(screen)
    used = screen.lines_used
    for i, row in enumerate(rows):
        if any(c[0] != " " or c[2] != VGA[0] for c in row):
            used = max(used, i + 1)
    if not used:
        return []
    return [{"rows": rows[:used], "blank_after": rows[used:],
             "breaks": sorted({b for b in breaks if 0 < b < used})}]


def screens(listing, glyphs):
    """Each screen as {"rows": [[cell, ...] x 80], "breaks": [row, ...]}:
    the rows it shows (scrolled off and visible, down to the last used) and
    the rows before which a page pause came."""
    listing = listing.split(b"\x1a", 1)[0]
    decode = {0x1b: "\x1b", 0x0d: "\r", 0x0a: "\n"}
    text = "".join(decode.get(b, glyphs[b]) for b in listing)
    # Pause lines and clears found on the bytes, as the viewer finds them.
    marks = sorted([(m.start(), m.end(), "pause") for m in PAUSE_LINE.finditer(listing)] +
                   [(m.start(), m.end(), "clear") for m in re.finditer(re.escape(CLEAR), listing)])
    result = []
    screen = _Screen()
    stream = pyte.Stream(screen)
    breaks = []

    def finish():
        result.extend(_finish(screen, breaks))

    at = 0
    for start, end, kind in marks:
        stream.feed(text[at:start])
        at = end
        if kind == "pause":
            breaks.append(screen.row())
            continue
        finish()
        attrs = screen.cursor.attrs
        screen = _Screen()
        screen.cursor.attrs = attrs
        stream = pyte.Stream(screen)
        breaks = []
    stream.feed(text[at:])
    finish()
    return result
