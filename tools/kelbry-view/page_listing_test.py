"""kelbry-view --html on the listings kelbry writes, read back from
headless Chromium: the sample board, boards of other colours and page
lengths, and a board of hostile names. Each page shows, row for row and
cell for cell, what an ANSI terminal (pyte) shows for the same bytes, and
what the terminal view shows; each page copies as its rows; it is strict
HTML5 and nothing in it runs, is made from the listing's bytes or goes out.

    page_listing_test.py BUILD_DIR SOURCE_DIR
"""

import os
import subprocess
import sys
import tempfile

import html5lib

sys.path.insert(0, os.path.join(sys.argv[2], "src", "testing"))
import listing_boards  # noqa: E402
import page_reader  # noqa: E402
import reference_terminal  # noqa: E402
from chromium import Chromium  # noqa: E402

BUILD, SOURCE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
VIEW = os.path.join(BUILD, "kelbry-view")
ALLOWED_TAGS = {"HTML", "HEAD", "META", "TITLE", "STYLE", "BODY", "DIV", "PRE", "SPAN"}
ALLOWED_CLASSES = ({"kelbry-view", "screen", "k", "x"} | {"f%d" % i for i in range(16)} |
                   {"b%d" % i for i in range(16)})

# Each page selected whole copies as its rows, one a line.
COPIED = r"""
(() => [...document.querySelectorAll('.kelbry-view pre')].every(pre => {
  const selection = getSelection();
  selection.removeAllRanges();
  const range = document.createRange();
  range.selectNodeContents(pre);
  selection.addRange(range);
  return selection.toString() + '\n' === pre.textContent;
}))()
"""

# What the page is made of: the writer's elements and attributes only.
ELEMENTS = r"""
(() => [...document.querySelectorAll('*')].map(e =>
    [e.tagName, [...e.attributes].map(a => [a.name, a.value])]))()
"""

BOARDS = [
    ("sample", {}, None),
    ("small sample", {"records": 24, "days": 3}, [b"INCLUDE_CITY_STATE", b"LOG_DAYS 3"]),
    ("yellow on red, pages of 7", {"records": 60, "days": 5, "seed": 2},
     [b"INCLUDE_CITY_STATE", b"LOG_DAYS 5", b"FORE_COLOR 14", b"BACK_COLOR 4", b"PAGE_LENGTH 7"]),
    ("black on grey, pages of 24, by name", {"records": 80, "days": 7, "seed": 3},
     [b"LOG_DAYS 7", b"FORE_COLOR 0", b"BACK_COLOR 7", b"PAGE_LENGTH 24", b"SORT_NAME",
      b"INCLUDE_NO_NEW_USER_DAYS"]),
    ("dark grey on black, pages of 12", {"records": 40, "days": 4, "seed": 4},
     [b"INCLUDE_CITY_STATE", b"LOG_DAYS 4", b"FORE_COLOR 8", b"BACK_COLOR 0", b"PAGE_LENGTH 12"]),
    ("hostile names", None, [b"INCLUDE_CITY_STATE", b"LOG_DAYS 3"]),
]


def check_page(browser, page_path, listing, glyphs, where):
    problems = []
    with open(page_path, "rb") as f:
        page = f.read()
    try:
        html5lib.HTMLParser(strict=True).parse(page)
    except html5lib.html5parser.ParseError as error:
        problems.append("%s: not strict HTML5: %s" % (where, error))
    url = browser.load(page_path)
    requests = [e["params"]["request"]["url"] for e in browser.events
                if e.get("method") == "Network.requestWillBeSent"]
    if requests != [url]:
        problems.append("%s: requests %r" % (where, requests))
    shown, motion = page_reader.read_page(browser)
    problems += ["%s: %s" % (where, p) for p in motion]
    problems += page_reader.compare(shown, reference_terminal.screens(listing, glyphs), where)
    for tag, attributes in browser.evaluate(ELEMENTS):
        if tag not in ALLOWED_TAGS:
            problems.append("%s: a %s element" % (where, tag))
        for name, value in attributes:
            if name == "class" and set(value.split()) <= ALLOWED_CLASSES:
                continue
            if (tag, name) in {("HTML", "lang"), ("META", "charset"), ("META", "http-equiv"),
                               ("META", "content")}:
                continue
            problems.append("%s: %s %s=%r" % (where, tag, name, value))
    if not browser.evaluate(COPIED):
        problems.append("%s: a page copies otherwise than as its rows" % where)
    if browser.evaluate("document.scripts.length") != 0:
        problems.append("%s: a script" % where)
    policy = browser.evaluate(
        "document.querySelector('meta[http-equiv=\"Content-Security-Policy\"]').content")
    if not policy.startswith("default-src 'none'; style-src 'sha256-"):
        problems.append("%s: policy %r" % (where, policy))
    # A style refused by the policy, or any script's output, would show here.
    for event in browser.events:
        if event.get("method") in ("Log.entryAdded", "Runtime.consoleAPICalled",
                                   "Runtime.exceptionThrown"):
            problems.append("%s: %s" % (where, event["params"]))
    title = browser.evaluate("document.title")
    if title != os.path.basename(where.split(" ")[-1]):
        problems.append("%s: title %r" % (where, title))
    return problems


def main():
    glyphs = reference_terminal.cp437_glyphs(SOURCE)
    problems = []
    checked = 0
    with tempfile.TemporaryDirectory(prefix="kelbry-pages.") as work, Chromium() as browser:
        for number, (name, sample, config) in enumerate(BOARDS):
            board = os.path.join(work, "board%d" % number)
            if sample is None:
                listing_boards.hostile_board(BUILD, SOURCE, board)
            else:
                listing_boards.sample_board(BUILD, board, **sample)
            for listing_path in listing_boards.run_kelbry(BUILD, board, config):
                with open(listing_path, "rb") as f:
                    listing = f.read()
                where = "%s %s" % (name, os.path.basename(listing_path))
                page_path = os.path.join(board, "page%d.html" % number)
                subprocess.run([VIEW, "--html", "--output", page_path, listing_path], check=True)
                problems += check_page(browser, page_path, listing, glyphs, where)
                fragment = subprocess.run([VIEW, "--html", "--fragment", listing_path], check=True,
                                          capture_output=True).stdout.decode("utf-8")
                try:
                    html5lib.HTMLParser(strict=True).parseFragment(fragment)
                except html5lib.html5parser.ParseError as error:
                    problems.append("%s: the fragment is not strict HTML5: %s" % (where, error))
                # The terminal view shows the same, as a terminal shows its
                # output (through a pipe: no clear, no pauses).
                shown = subprocess.run([VIEW, listing_path], check=True, capture_output=True).stdout
                from_bytes = reference_terminal.screens(listing, glyphs)
                rows = [row for screen in from_bytes for row in screen["rows"]]
                from_view = reference_terminal.screens_of_text(shown.decode("utf-8"))
                if [s["rows"] for s in from_view] != [rows]:
                    problems.append("%s: the terminal view shows otherwise" % where)
                checked += 1
            if sample is None:
                names = b"".join(n + c for n, c in listing_boards.hostile_names())
                with open(listing_path, "rb") as f:
                    text = f.read()
                missing = [b for b in range(0x20, 0x100) if bytes([b]) not in text
                           and not (0x41 <= b <= 0x5A or 0x61 <= b <= 0x7A)]
                if missing or not all(bytes([b]) in names for b in range(0x20, 0x100)):
                    problems.append("the hostile listing lacks bytes %r" % missing)
    for problem in problems[:40]:
        print(problem)
    print("%d listings checked, %d problems" % (checked, len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
