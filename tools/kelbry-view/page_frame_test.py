"""The frame of kelbry-view --html pages, drawn with DejaVu Sans Mono alone,
in screenshots of headless Chromium at 100, 125, 150 and 200 %: within each
page every vertical frame line is one unbroken column of pixels from the corner or branch where it
starts to the one where it ends, and every horizontal line one unbroken
row of pixels across its cells.

    page_frame_test.py BUILD_DIR SOURCE_DIR
"""

import io
import os
import subprocess
import sys
import tempfile

from PIL import Image

sys.path.insert(0, os.path.join(sys.argv[2], "src", "testing"))
import listing_boards  # noqa: E402
import page_reader  # noqa: E402
from chromium import Chromium  # noqa: E402

BUILD, SOURCE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
VIEW = os.path.join(BUILD, "kelbry-view")
ZOOMS = (1, 1.25, 1.5, 2)
CELL_WIDTH, CELL_HEIGHT = 12, page_reader.ROW_HEIGHT
# Frame glyphs with a double vertical line going down, up; with a double
# or single horizontal line going right, left.
DOWN = set("╔╗║╟╢╠╣╦╬")
UP = set("║╟╢╚╝╠╣╩╬")
RIGHT_DOUBLE, LEFT_DOUBLE = set("╔═╚╠╦╩╬"), set("═╗╝╣╦╩╬")
RIGHT_SINGLE, LEFT_SINGLE = set("╟─"), set("─╢")

PAGES = r"""
(() => [...document.querySelectorAll('.kelbry-view pre')].map(pre => {
  const r = pre.getBoundingClientRect();
  return {x: r.left + scrollX, y: r.top + scrollY};
}))()
"""


def vertical_lines(rows):
    """(column, first row, last row) of each vertical line of a page; a line
    that goes on across the page's top or bottom edge ends there."""
    lines = []
    for column in range(80):
        start = None
        for r, row in enumerate(rows):
            glyph = row[column][0] if column < len(row) else " "
            if start is not None and glyph in UP and glyph not in DOWN:
                lines.append((column, start, r))
                start = None
            elif start is not None and glyph not in UP:
                start = None
            if start is None and glyph in DOWN:
                start = r
        if start is not None and start < len(rows) - 1:
            lines.append((column, start, len(rows) - 1))
    return lines


def horizontal_lines(rows):
    """(row, first column, last column, double) of each horizontal line."""
    lines = []
    for r, row in enumerate(rows):
        text = "".join(cell[0] for cell in row)
        for right, left, double in ((RIGHT_DOUBLE, LEFT_DOUBLE, True),
                                    (RIGHT_SINGLE, LEFT_SINGLE, False)):
            start = None
            for c, glyph in enumerate(text):
                if start is not None and glyph in left and glyph not in right:
                    lines.append((r, start, c, double))
                    start = None
                elif start is not None and glyph not in left:
                    start = None
                if start is None and glyph in right:
                    start = c
    return lines


def near(pixel, colour):
    return sum((a - b) ** 2 for a, b in zip(pixel[:3], colour))


def is_ink(pixel, ink, paper):
    return near(pixel, ink) < near(pixel, paper)


def rgb(hex_colour):
    return tuple(int(hex_colour[i:i + 2], 16) for i in (1, 3, 5))


def check(image, zoom, origin, rows, where):
    """Problems of one page and how many lines were looked at."""
    pixels = image.load()
    problems = []
    left, top = origin
    device = lambda v: int(round(v * zoom))  # noqa: E731
    lines = 0
    for column, first, last in vertical_lines(rows):
        cell = rows[first][column]
        ink, paper = rgb(page_reader.css_colour(cell[1])), rgb(page_reader.css_colour(cell[2]))
        x0, x1 = device(left + column * CELL_WIDTH), device(left + (column + 1) * CELL_WIDTH)
        # From three quarters down a corner or branch to a quarter down the
        # one that ends the line; from or to the edge of the page where the
        # line goes on beyond it.
        start_glyph, end_glyph = rows[first][column][0], rows[last][column][0]
        y0 = device(top + first * CELL_HEIGHT +
                    (0 if start_glyph in UP else CELL_HEIGHT * 3 / 4))
        y1 = device(top + last * CELL_HEIGHT +
                    (CELL_HEIGHT if end_glyph in DOWN else CELL_HEIGHT / 4))
        whole = [x for x in range(x0, x1)
                 if all(is_ink(pixels[x, y], ink, paper) for y in range(y0, y1))]
        middle = (x0 + x1) / 2
        lines += 1
        if not any(x < middle for x in whole) or not any(x > middle for x in whole):
            problems.append("%s at %d%%: the vertical line in column %d, rows %d-%d, is broken"
                            " (unbroken pixel columns %s of %d-%d)" %
                            (where, zoom * 100, column, first, last, whole, x0, x1))
    for row, first, last, double in horizontal_lines(rows):
        cell = rows[row][first + 1]
        ink, paper = rgb(page_reader.css_colour(cell[1])), rgb(page_reader.css_colour(cell[2]))
        y0, y1 = device(top + row * CELL_HEIGHT), device(top + (row + 1) * CELL_HEIGHT)
        x0 = device(left + first * CELL_WIDTH + CELL_WIDTH * 3 / 4)
        x1 = device(left + last * CELL_WIDTH + CELL_WIDTH / 4)
        whole = [y for y in range(y0, y1)
                 if all(is_ink(pixels[x, y], ink, paper) for x in range(x0, x1))]
        middle = (y0 + y1) / 2
        lines += 1
        broken = (not any(y < middle for y in whole) or not any(y > middle for y in whole)
                  if double else not whole)
        if broken:
            problems.append("%s at %d%%: the horizontal line in row %d, columns %d-%d, is broken"
                            " (unbroken pixel rows %s of %d-%d)" %
                            (where, zoom * 100, row, first, last, whole, y0, y1))
    return problems, lines


def main():
    problems = []
    lines = 0
    with tempfile.TemporaryDirectory(prefix="kelbry-frames.") as work, Chromium() as browser:
        boards = [("default colours", [b"INCLUDE_CITY_STATE", b"LOG_DAYS 3"]),
                  ("black on grey", [b"LOG_DAYS 4", b"FORE_COLOR 0", b"BACK_COLOR 7",
                                     b"PAGE_LENGTH 9"])]
        for number, (name, config) in enumerate(boards):
            board = os.path.join(work, "board%d" % number)
            listing_boards.sample_board(BUILD, board, records=30, days=4, seed=number + 1)
            for listing in listing_boards.run_kelbry(BUILD, board, config):
                where = "%s %s" % (name, os.path.basename(listing))
                page = listing + ".html"
                subprocess.run([VIEW, "--html", "--output", page, listing], check=True)
                browser.load(page)
                shown, _ = page_reader.read_page(browser)
                pages = [page for screen in shown for page in screen]
                # The stock font draws every glyph, the frame's included.
                for used in browser.platform_fonts(".kelbry-view pre, .kelbry-view pre span"):
                    if used - {"DejaVu Sans Mono"}:
                        problems.append("%s: drawn with %s" % (where, sorted(used)))
                        break
                for zoom in ZOOMS:
                    width = browser.evaluate("document.documentElement.scrollWidth")
                    height = browser.evaluate("document.documentElement.scrollHeight")
                    png = browser.screenshot(width, height, zoom)
                    image = Image.open(io.BytesIO(png)).convert("RGB")
                    if image.size != (round(width * zoom), round(height * zoom)):
                        problems.append("%s at %d%%: a screenshot of %r for a page of %r" %
                                        (where, zoom * 100, image.size, (width, height)))
                        continue
                    origins = browser.evaluate(PAGES)
                    for origin, page_rows in zip(origins, pages):
                        found, looked_at = check(image, zoom, (origin["x"], origin["y"]),
                                                 page_rows["rows"], where)
                        problems += found
                        lines += looked_at
    for problem in problems[:40]:
        print(problem)
    print("%d frame lines looked at, %d broken" % (lines, len(problems)))
    return 1 if problems or lines == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
