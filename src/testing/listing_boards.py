"""Boards for the viewer's tests: listings written by a real run of kelbry
on a board from kelbry-sample, with the date fixed by faketime."""

import glob
import os
import re
import subprocess

TODAY = "2026-12-22"


def _constants(source_dir):
    with open(os.path.join(source_dir, "src/host/user_record.h"), encoding="utf-8") as f:
        text = f.read()
    return {name: int(value) for name, value in
            re.findall(r"constexpr std::size_t (k\w+) = (\d+);", text)}


def _faketime_library():
    """Where Debian's faketime package keeps its library."""
    places = glob.glob("/usr/lib/*/faketime") + ["/usr/lib/faketime", "/usr/local/lib/faketime"]
    for place in places:
        library = os.path.join(place, "libfaketime.so.1")
        if os.path.exists(library):
            return library
    raise RuntimeError("libfaketime.so.1 not found: apt-get install faketime")


def run_kelbry(build_dir, board, config):
    """Runs kelbry on `board` with KELBRY.CFG lines `config` (None keeps the
    board's own); the listings' paths (.MSG, .CLR)."""
    if config is not None:
        with open(os.path.join(board, "KELBRY.CFG"), "wb") as f:
            f.write(b"".join(line + b"\r\n" for line in config))
    # The library itself, not the faketime command: the command's semaphore
    # is named by its pid, and one left by a killed run of another test
    # would refuse it.
    env = dict(os.environ)
    env["LD_PRELOAD"] = _faketime_library()
    env["FAKETIME"] = "@%s 12:00:00 x100" % TODAY
    # A sanitized build sees faketime's library loaded before its runtime.
    env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"
    subprocess.run([os.path.join(build_dir, "kelbry"), board], cwd=board, check=True, env=env,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    out = os.path.join(board, "out")
    return os.path.join(out, "LOGON.MSG"), os.path.join(out, "LOGON.CLR")


def sample_board(build_dir, board, records=None, days=None, seed=None):
    """kelbry-sample's board for TODAY, its defaults where not given."""
    args = [os.path.join(build_dir, "kelbry-sample"), board, "--today", TODAY]
    for option, value in (("--records", records), ("--days", days), ("--seed", seed)):
        if value is not None:
            args += [option, str(value)]
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL)


def hostile_names():
    """(name, city) pairs that hold every byte 0x20-0xFF between them, and
    markup a page must show as text."""
    every = bytes(range(0x20, 0x100))
    chunks = [every[i:i + 24] for i in range(0, len(every), 24)]
    pairs = [(chunks[i], chunks[i + 1] if i + 1 < len(chunks) else b"&amp; &lt; &#60;")
             for i in range(0, len(chunks), 2)]
    pairs += [(b"&amp; &lt; &#60; & ;", b"Tom & Jerry's \"Den\""),
              (b"<script>alert(1)</script>", b"\"><img src=x onerror=alert(1)>"),
              (b"'><svg onload=alert(1)>", b"<style>*{color:red}</style>"),
              (b"<!-- </pre> -->", b"<a href=//example.com>x</a>")]
    return pairs


def hostile_board(build_dir, source_dir, board):
    """A sample board whose users, all first called yesterday, carry
    hostile_names()."""
    sample_board(build_dir, board, records=1)
    k = _constants(source_dir)
    path = os.path.join(board, "users", "USER.LST")
    with open(path, "rb") as f:
        host = f.read(k["kUserRecordSize"])
    year, month, day = (int(v) for v in TODAY.split("-"))
    yesterday = ((year - 1900) & 0x7F) << 9 | month << 5 | (day - 1)
    records = [host]
    for number, (name, city) in enumerate(hostile_names(), start=1):
        record = bytearray(k["kUserRecordSize"])
        record[k["kNameOffset"]] = len(name)
        record[k["kNameOffset"] + 1:k["kNameOffset"] + 1 + len(name)] = name
        record[k["kCityStateOffset"]] = len(city)
        record[k["kCityStateOffset"] + 1:k["kCityStateOffset"] + 1 + len(city)] = city
        record[k["kNumberOffset"]:k["kNumberOffset"] + 2] = number.to_bytes(2, "little")
        record[k["kBaudOffset"]:k["kBaudOffset"] + 2] = (2400).to_bytes(2, "little")
        record[k["kFirstCallDateOffset"]:k["kFirstCallDateOffset"] + 2] = yesterday.to_bytes(2, "little")
        records.append(bytes(record))
    with open(path, "wb") as f:
        f.write(b"".join(records))
