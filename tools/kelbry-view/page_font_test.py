"""kelbry-view --html --font-url in headless Chromium, the font served from
this machine (127.0.0.1): the page loads the named font from its origin
alone and shows its text in it; a font that cannot be had leaves the stock
one, and the page shows the same rows.

    page_font_test.py BUILD_DIR SOURCE_DIR
"""

import http.server
import os
import shutil
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.join(sys.argv[2], "src", "testing"))
import page_reader  # noqa: E402
import reference_terminal  # noqa: E402
from chromium import Chromium  # noqa: E402

BUILD, SOURCE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
VIEW = os.path.join(BUILD, "kelbry-view")
# A font of fonts-dejavu-core stands in for a sysop's VGA font.
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf"
LISTING = (b"\x1b[2J\r\n       \x1b[0;1;37;44m\xc9\xcd\xcd\xbb\x1b[0m\r\n"
           b"       \x1b[0;1;37;44m\xc8\xcd\xcd\xbc\x1b[0m\r\n\x10\r\n")
FONTS = "document.fonts.ready.then(() => [...document.fonts].map(f => [f.family, f.status]))"


def serve(directory):
    class Handler(http.server.SimpleHTTPRequestHandler):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, directory=directory, **kwargs)

        def end_headers(self):
            # The page is a local file: its font request is cross-origin.
            self.send_header("Access-Control-Allow-Origin", "*")
            super().end_headers()

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def main():
    glyphs = reference_terminal.cp437_glyphs(SOURCE)
    problems = []
    with tempfile.TemporaryDirectory(prefix="kelbry-font.") as work, Chromium() as browser:
        fonts = os.path.join(work, "fonts")
        os.mkdir(fonts)
        shutil.copy(FONT, os.path.join(fonts, "vga.ttf"))
        server = serve(fonts)
        try:
            origin = "http://127.0.0.1:%d" % server.server_address[1]
            listing = os.path.join(work, "LOGON.CLR")
            with open(listing, "wb") as f:
                f.write(LISTING)
            for name, status in (("vga.ttf", "loaded"), ("none.ttf", "error")):
                url = origin + "/" + name
                page = os.path.join(work, name + ".html")
                subprocess.run([VIEW, "--html", "--font-url", url, "--output", page, listing],
                               check=True)
                page_url = browser.load(page)
                loaded = browser.evaluate(FONTS)
                if loaded != [["kelbry-web-font", status]]:
                    problems.append("%s: fonts %r" % (name, loaded))
                requests = [e["params"]["request"]["url"] for e in browser.events
                            if e.get("method") == "Network.requestWillBeSent"]
                if requests != [page_url, url]:
                    problems.append("%s: requests %r" % (name, requests))
                policy = browser.evaluate(
                    "document.querySelector('meta[http-equiv=\"Content-Security-Policy\"]').content")
                if "; font-src %s;" % origin not in policy:
                    problems.append("%s: policy %r" % (name, policy))
                family = browser.evaluate("getComputedStyle(document.querySelector('pre')).fontFamily")
                if family != 'kelbry-web-font, "DejaVu Sans Mono", monospace':
                    problems.append("%s: font family %r" % (name, family))
                shown, motion = page_reader.read_page(browser)
                problems += motion
                problems += page_reader.compare(shown, reference_terminal.screens(LISTING, glyphs),
                                                name)
                for event in browser.events:
                    if event.get("method") in ("Log.entryAdded", "Runtime.consoleAPICalled") and \
                            status == "loaded":
                        problems.append("%s: %s" % (name, event["params"]))
        finally:
            server.shutdown()
    for problem in problems:
        print(problem)
    print("2 font pages checked, %d problems" % len(problems))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
