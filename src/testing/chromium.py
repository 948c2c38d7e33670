"""Headless Chromium driven over the DevTools protocol on a pipe.

The browser is Debian's chromium, found on PATH or named by KELBRY_CHROMIUM;
a missing browser is an error, never a reason to skip. Each Chromium has a
fresh profile and no network of its own to speak of: no first-run work,
background requests, component updates or sync.
"""

import base64
import json
import os
import select
import shutil
import subprocess
import tempfile
import time


def find_chromium():
    named = os.environ.get("KELBRY_CHROMIUM")
    if named:
        return named
    for name in ("chromium", "chromium-browser"):
        found = shutil.which(name)
        if found:
            return found
    raise RuntimeError("no chromium on PATH (apt-get install chromium, or set KELBRY_CHROMIUM)")


class Chromium:
    def __init__(self, timeout=30):
        self.timeout = timeout
        self.profile = tempfile.TemporaryDirectory(prefix="kelbry-chromium.")
        args = [find_chromium(), "--headless", "--disable-gpu", "--disable-quic",
                "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--hide-scrollbars",
                "--force-color-profile=srgb", "--remote-debugging-pipe",
                "--user-data-dir=" + self.profile.name, "about:blank"]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")
        to_browser, self._out = os.pipe()
        self._in, from_browser = os.pipe()

        def place_pipes():
            # The browser reads commands on fd 3 and answers on fd 4.
            high_in = os.dup(to_browser)
            high_out = os.dup(from_browser)
            os.dup2(high_in, 3)
            os.dup2(high_out, 4)

        # Python's own descriptors are not inherited; only 3 and 4 are.
        self.process = subprocess.Popen(args, preexec_fn=place_pipes, close_fds=False,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        os.close(to_browser)
        os.close(from_browser)
        self._buffer = b""
        self._next_id = 0
        self.events = []
        target = self.call("Target.createTarget", url="about:blank")["targetId"]
        self.session = self.call("Target.attachToTarget", targetId=target, flatten=True)["sessionId"]
        for domain in ("Page", "Network", "Runtime", "Log"):
            self.call(domain + ".enable", session=True)

    def close(self):
        try:
            self.call("Browser.close")
        except (RuntimeError, OSError):
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self._in)
        os.close(self._out)
        self.profile.cleanup()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _read_message(self, deadline):
        while b"\0" not in self._buffer:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self._in], [], [], left)[0]:
                raise RuntimeError("chromium did not answer in time")
            chunk = os.read(self._in, 1 << 20)
            if not chunk:
                raise RuntimeError("chromium went away")
            self._buffer += chunk
        message, self._buffer = self._buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, session=False, **params):
        self._next_id += 1
        message = {"id": self._next_id, "method": method, "params": params}
        if session:
            message["sessionId"] = self.session
        os.write(self._out, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + self.timeout
        while True:
            answer = self._read_message(deadline)
            if answer.get("id") == self._next_id:
                if "error" in answer:
                    raise RuntimeError("%s: %s" % (method, answer["error"]))
                return answer.get("result", {})
            self.events.append(answer)

    def wait_for(self, method):
        """The first event `method` not yet taken, waiting for it."""
        deadline = time.monotonic() + self.timeout
        while True:
            for i, event in enumerate(self.events):
                if event.get("method") == method:
                    return self.events.pop(i)
            self.events.append(self._read_message(deadline))

    def load(self, path):
        """Opens a local file and waits until it has loaded."""
        self.events.clear()
        url = "file://" + os.path.abspath(path)
        self.call("Page.navigate", session=True, url=url)
        self.wait_for("Page.loadEventFired")
        return url

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", session=True, expression=expression,
                           returnByValue=True, awaitPromise=True)
        if "exceptionDetails" in result:
            raise RuntimeError("script failed: %s" % result["exceptionDetails"])
        return result["result"].get("value")

    def reduced_motion(self, on):
        features = [{"name": "prefers-reduced-motion", "value": "reduce" if on else ""}]
        self.call("Emulation.setEmulatedMedia", session=True, features=features)

    def screenshot(self, width, height, scale):
        """The page at a zoom of `scale` as PNG bytes, the whole of it."""
        self.call("Emulation.setDeviceMetricsOverride", session=True, width=width,
                  height=height, deviceScaleFactor=scale, mobile=False)
        self._settle(scale)
        shot = self.call("Page.captureScreenshot", session=True, format="png",
                         captureBeyondViewport=True)
        return base64.b64decode(shot["data"])

    def _settle(self, scale):
        # The new metrics reach the page a frame or more later; a busy
        # machine would otherwise see the page drawn at the old scale.
        self.evaluate("new Promise(done => { const wait = () => devicePixelRatio === %r ?"
                      " requestAnimationFrame(() => requestAnimationFrame(done)) :"
                      " setTimeout(wait, 10); wait(); })" % scale)

    def element_screenshot(self, selector, scale=1):
        """PNG bytes of the first element matching `selector`."""
        box = self.evaluate("(() => { const r = document.querySelector(%s).getBoundingClientRect();"
                            " return [r.left + scrollX, r.top + scrollY, r.width, r.height]; })()"
                            % json.dumps(selector))
        self.call("Emulation.setDeviceMetricsOverride", session=True,
                  width=int(box[0] + box[2] + 1), height=int(box[1] + box[3] + 1),
                  deviceScaleFactor=scale, mobile=False)
        self._settle(scale)
        clip = {"x": box[0], "y": box[1], "width": box[2], "height": box[3], "scale": 1}
        shot = self.call("Page.captureScreenshot", session=True, format="png", clip=clip,
                         captureBeyondViewport=True)
        return base64.b64decode(shot["data"])

    def platform_fonts(self, selector):
        """The names of the fonts the browser drew each element matching
        `selector` with, as sets, in document order."""
        self.call("DOM.enable", session=True)
        self.call("CSS.enable", session=True)
        root = self.call("DOM.getDocument", session=True, depth=0)["root"]["nodeId"]
        nodes = self.call("DOM.querySelectorAll", session=True, nodeId=root,
                          selector=selector)["nodeIds"]
        fonts = []
        for node in nodes:
            used = self.call("CSS.getPlatformFontsForNode", session=True, nodeId=node)["fonts"]
            fonts.append({font["familyName"] for font in used})
        return fonts
