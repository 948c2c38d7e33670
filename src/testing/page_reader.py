"""Reads back what Chromium shows of a kelbry-view page and compares it with
the reference terminal."""

import re

from reference_terminal import VGA

# Every screen's pages, each page's rows as cells [glyph, colour,
# background, animation name] from the computed style, with the page's
# height as laid out.
READ_PAGE = r"""
(() => {
  const out = [];
  for (const screen of document.querySelectorAll('.kelbry-view > .screen')) {
    const pages = [];
    for (const pre of screen.children) {
      const rows = [[]];
      // A background or an animation (the blink of the colour, which
      // children inherit) holds for what lies inside.
      const walk = (node, style, background, animation) => {
        for (const child of node.childNodes) {
          if (child.nodeType === Node.TEXT_NODE) {
            for (const ch of child.data) {
              if (ch === '\n') rows.push([]);
              else rows[rows.length - 1].push([ch, style.color, background, animation]);
            }
          } else {
            const own = getComputedStyle(child);
            const bg = own.backgroundColor === 'rgba(0, 0, 0, 0)' ? background : own.backgroundColor;
            walk(child, own, bg, own.animationName === 'none' ? animation : own.animationName);
          }
        }
      };
      const style = getComputedStyle(pre);
      walk(pre, style, style.backgroundColor, style.animationName);
      rows.pop();
      pages.push({rows: rows, height: pre.getBoundingClientRect().height, tag: pre.tagName});
    }
    out.push(pages);
  }
  return out;
})()
"""

ROW_HEIGHT = 20


def css_colour(text):
    r, g, b = (int(v) for v in re.findall(r"\d+", text)[:3])
    return "#%02X%02X%02X" % (r, g, b)


def compare(page_screens, reference, where):
    """Problems found, as texts: rows, page breaks and each cell's colours."""
    problems = []
    if len(page_screens) != len(reference):
        return ["%s: %d screens, the terminal shows %d" % (where, len(page_screens), len(reference))]
    for s, (pages, expected) in enumerate(zip(page_screens, reference)):
        rows = []
        breaks = []
        for page in pages:
            if page["tag"] != "PRE":
                problems.append("%s screen %d: a %s among the pages" % (where, s, page["tag"]))
            if page["height"] != ROW_HEIGHT * len(page["rows"]):
                problems.append("%s screen %d: a page of %d rows is %s px high" %
                                (where, s, len(page["rows"]), page["height"]))
            if rows:
                breaks.append(len(rows))
            rows += page["rows"]
        if breaks != expected["breaks"]:
            problems.append("%s screen %d: pages break before rows %s, the pauses come before %s" %
                            (where, s, breaks, expected["breaks"]))
        if len(rows) != len(expected["rows"]):
            problems.append("%s screen %d: %d rows, the terminal shows %d" %
                            (where, s, len(rows), len(expected["rows"])))
        for r, (got, want) in enumerate(zip(rows, expected["rows"])):
            got_text = "".join(c[0] for c in got).ljust(80)
            want_text = "".join(c[0] for c in want)
            if got_text != want_text:
                problems.append("%s screen %d row %d:\n  page     %r\n  terminal %r" %
                                (where, s, r, got_text, want_text))
                continue
            for x, cell in enumerate(want):
                if x >= len(got):
                    # Left out at the end of a row: a blank on the screen's own background.
                    if cell[0] != " " or cell[2] != VGA[0]:
                        problems.append("%s screen %d row %d col %d: left out, the terminal shows %r" %
                                        (where, s, r, x, cell))
                        break
                    continue
                glyph, colour, background, animation = got[x]
                seen = (glyph, css_colour(colour), css_colour(background), animation == "kelbry-blink")
                if seen != cell:
                    problems.append("%s screen %d row %d col %d: page %r, terminal %r" %
                                    (where, s, r, x, seen, cell))
                    break
        for r, row in enumerate(expected["blank_after"]):
            if any(c[0] != " " for c in row):
                problems.append("%s screen %d: the terminal shows more below, row %d" %
                                (where, s, len(rows) + r))
                break
    return problems


def read_page(browser):
    """The page's screens, colours read with motion reduced (the blink held
    still), the blink from the animation each cell runs otherwise; and the
    problem if an animation runs with motion reduced."""
    browser.reduced_motion(True)
    still = browser.evaluate(READ_PAGE)
    browser.reduced_motion(False)
    moving = browser.evaluate(READ_PAGE)
    problems = []
    for screen_still, screen_moving in zip(still, moving):
        for page_still, page_moving in zip(screen_still, screen_moving):
            for row_still, row_moving in zip(page_still["rows"], page_moving["rows"]):
                for cell, moved in zip(row_still, row_moving):
                    if cell[3] != "none" and not problems:
                        problems.append("an animation runs with motion reduced: %r" % cell)
                    cell[3] = moved[3]
    return still, problems
