"""kelbry-feed read back by readers written elsewhere: for sample boards,
boards of other settings and a board of hostile names, the users of each
day equal those of kelbry's own LOGON.MSG of the same board and day; the
Atom feed is strict XML (xml.etree, xmllint), parses in feedparser without
an error flag and lists one article a day with the right titles in
newsboat's cache; the JSON Feed passes a schema made from the JSON Feed 1.1
fields and holds what the Atom feed holds; --json parses with json.tool. Two nights
give the days they share the same ids; --exclude and --city do what they
say; entries end their days in zones with summer time.

    reader_feed_test.py BUILD_DIR SOURCE_DIR
"""

import datetime
import json
import os
import re
import sqlite3
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree
import zoneinfo

import feedparser
import jsonschema

sys.path.insert(0, os.path.join(sys.argv[2], "src", "testing"))
import listing_boards  # noqa: E402
import reference_terminal  # noqa: E402

BUILD, SOURCE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
FEED = os.path.join(BUILD, "kelbry-feed")
BOARD_URL = "https://bbs.example.org/"
FEED_URL = "https://bbs.example.org/new-users.xml"
ATOM = "{http://www.w3.org/2005/Atom}"
GLYPHS = reference_terminal.cp437_glyphs(SOURCE)

BOARDS = [
    ("sample", {}, None),
    ("small, with cities", {"records": 24, "days": 3, "seed": 5},
     [b"INCLUDE_CITY_STATE", b"LOG_DAYS 3"]),
    ("by name, empty days listed", {"records": 80, "days": 9, "seed": 3},
     [b"LOG_DAYS 9", b"SORT_NAME", b"INCLUDE_NO_NEW_USER_DAYS"]),
    ("a month", {"records": 600, "days": 40, "seed": 7},
     [b"LOG_DAYS 31", b"INCLUDE_CITY_STATE", b"OUTPUT_NAME LOGON"]),
    ("hostile names", None, [b"INCLUDE_CITY_STATE", b"LOG_DAYS 3"]),
]

# The JSON Feed 1.1 fields kelbry-feed writes, as the version's field list
# gives them: a string where it says string, URLs, and items that carry an
# id and text.
JSON_FEED_SCHEMA = {
    "type": "object",
    "required": ["version", "title", "items"],
    "properties": {
        "version": {"const": "https://jsonfeed.org/version/1.1"},
        "title": {"type": "string"},
        "home_page_url": {"type": "string", "format": "uri"},
        "feed_url": {"type": "string", "format": "uri"},
        "description": {"type": "string"},
        "user_comment": {"type": "string"},
        "next_url": {"type": "string", "format": "uri"},
        "icon": {"type": "string", "format": "uri"},
        "favicon": {"type": "string", "format": "uri"},
        "language": {"type": "string"},
        "expired": {"type": "boolean"},
        "authors": {"type": "array", "items": {"$ref": "#/$defs/author"}},
        "items": {"type": "array", "items": {"$ref": "#/$defs/item"}},
    },
    "additionalProperties": {"not": {}},
    "$defs": {
        "author": {
            "type": "object",
            "minProperties": 1,
            "properties": {"name": {"type": "string"}, "url": {"type": "string"},
                           "avatar": {"type": "string"}},
            "additionalProperties": False,
        },
        "item": {
            "type": "object",
            "required": ["id"],
            "anyOf": [{"required": ["content_text"]}, {"required": ["content_html"]}],
            "properties": {
                "id": {"type": "string"},
                "url": {"type": "string", "format": "uri"},
                "external_url": {"type": "string", "format": "uri"},
                "title": {"type": "string"},
                "content_html": {"type": "string"},
                "content_text": {"type": "string"},
                "summary": {"type": "string"},
                "image": {"type": "string"},
                "banner_image": {"type": "string"},
                "date_published": {"type": "string", "format": "date-time"},
                "date_modified": {"type": "string", "format": "date-time"},
                "authors": {"type": "array", "items": {"$ref": "#/$defs/author"}},
                "tags": {"type": "array", "items": {"type": "string"}},
                "language": {"type": "string"},
            },
            "additionalProperties": False,
        },
    },
}


def hostile_pairs():
    """(name, city) pairs that hold every byte 0x01-0xFF between them, and
    what XML, JSON and feeds must hold as text."""
    every = bytes(range(0x01, 0x100))
    chunks = [every[i:i + 24] for i in range(0, len(every), 24)]
    pairs = [(chunks[i], chunks[i + 1] if i + 1 < len(chunks) else b"]]>")
             for i in range(0, len(chunks), 2)]
    return pairs + [(b"]]><![CDATA[x]]>", b"<![CDATA[ & ]]>"),
                    (b"&amp; &#0; &#x1b; \"'", b"\x1b[2J\x07\x00\x0d\x0a"),
                    (b"<entry><id>x</id></entry>", b"\"},{\"id\": \"x"),
                    (b"\x00\x00TRAILING \x00", b"\\u0000 \\\" \\")]


def hostile_board(board):
    listing_boards.sample_board(BUILD, board, records=1)
    k = listing_boards._constants(SOURCE)
    path = os.path.join(board, "users", "USER.LST")
    with open(path, "rb") as f:
        host = f.read(k["kUserRecordSize"])
    year, month, day = (int(v) for v in listing_boards.TODAY.split("-"))
    records = [host]
    for number, (name, city) in enumerate(hostile_pairs(), start=1):
        first = ((year - 1900) & 0x7F) << 9 | month << 5 | (day - 1 - number % 3)
        record = bytearray(k["kUserRecordSize"])
        for offset, text in ((k["kNameOffset"], name), (k["kCityStateOffset"], city)):
            record[offset] = len(text)
            record[offset + 1:offset + 1 + len(text)] = text
        record[k["kNumberOffset"]:k["kNumberOffset"] + 2] = number.to_bytes(2, "little")
        record[k["kBaudOffset"]:k["kBaudOffset"] + 2] = (300 * number).to_bytes(2, "little")
        record[k["kFirstCallDateOffset"]:k["kFirstCallDateOffset"] + 2] = first.to_bytes(2, "little")
        records.append(bytes(record))
    with open(path, "wb") as f:
        f.write(b"".join(records))
    # The board's title too, at its place in the status record.
    title = b"<THE> & \"]]>\x01\x1b[2J\x7f\xff' BOARD"
    with open(os.path.join(SOURCE, "src/host/status_record.h"), encoding="utf-8") as f:
        offset = int(re.search(r"kHeaderTitleOffset = (\d+);", f.read()).group(1))
    with open(os.path.join(board, "STATUS.DAT"), "r+b") as f:
        f.seek(offset)
        f.write(bytes([len(title)]) + title)


def env_for(date, zone=None):
    env = dict(os.environ)
    env["LD_PRELOAD"] = listing_boards._faketime_library()
    env["FAKETIME"] = "@%s 12:00:00" % date
    env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"
    if zone:
        env["TZ"] = zone
    return env


def feed(board, args, date=listing_boards.TODAY, zone=None):
    run = subprocess.run([FEED] + args + [board], cwd=board, env=env_for(date, zone),
                         stdin=subprocess.DEVNULL, capture_output=True)
    if run.returncode != 0 or run.stderr:
        raise RuntimeError("kelbry-feed %r: %d %r" % (args, run.returncode, run.stderr))
    return run.stdout


def glyphs(data):
    return "".join(GLYPHS[b] for b in data)


def listed_days(msg_path, with_city):
    """The title and [(long date, [(name, number, speed, city)])] of a plain listing, by
    its fixed frame: rows of 62 bytes between two 0xBA bytes, which no byte
    of a name can break."""
    with open(msg_path, "rb") as f:
        data = f.read()
    assert data.startswith(b"\r\n"), data[:10]
    days = []
    title = glyphs(data[2 + 73 + 8:2 + 73 + 70]).strip(" ")
    at = 2
    city_next = False
    while at + 73 <= len(data):
        row = data[at:at + 73]
        at += 73
        if row[:7] != b" " * 7 or row[71:] != b"\r\n":
            raise AssertionError("a row outside the frame: %r" % row)
        inner = row[8:70]
        if city_next:
            days[-1][1][-1][3] = glyphs(inner[7:37]).rstrip(" ")
            city_next = False
        elif inner[55:60] == b" Baud":
            name, number = inner[4:48].rstrip(b" ").rsplit(b" #", 1)
            days[-1][1].append([glyphs(name), int(number), int(inner[48:55]), None])
            city_next = with_city
        elif re.match(rb"  [A-Z][a-z]+ \d\d, \d{4} +$", inner):
            days.append((inner.strip().decode("ascii"), []))
    return title, [(date, [tuple(u) for u in users]) for date, users in days if users]


def xml_text(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace(
        "'", "&apos;").replace('"', "&quot;")


def title_of(date, users):
    return "%d New User%s on %s" % (len(users), "" if len(users) == 1 else "s", date)


def long_date(iso):
    day = datetime.date.fromisoformat(iso)
    return "%s %02d, %d" % (day.strftime("%B"), day.day, day.year)


def end_of_day(iso, zone):
    day = datetime.date.fromisoformat(iso)
    moment = datetime.datetime(day.year, day.month, day.day, 23, 59, 59,
                               tzinfo=zoneinfo.ZoneInfo(zone))
    return moment.isoformat()


def check_board(name, board, config, problems):
    where = name
    msg, _ = listing_boards.run_kelbry(BUILD, board, config)
    with_city = config is not None and b"INCLUDE_CITY_STATE" in config
    title, listed = listed_days(msg, with_city)
    if not listed:
        problems.append("%s: the listing has no users" % where)

    # --json: the listing's users, day by day, in its order.
    users_json = feed(board, ["--json", "--city"])
    subprocess.run([sys.executable, "-m", "json.tool"], input=users_json, check=True,
                   capture_output=True)
    users = json.loads(users_json)
    from_json = []
    for user in users:
        date = long_date(user["first_call"])
        if not from_json or from_json[-1][0] != date:
            from_json.append((date, []))
        if glyphs(bytes.fromhex(user["name_bytes"])).upper() != user["name"].upper():
            problems.append("%s: name_bytes %r against %r" % (where, user["name_bytes"],
                                                              user["name"]))
        from_json[-1][1].append((user["name"], user["number"], user["speed"],
                                 user["city"].rstrip(" ") if with_city else None))
    if from_json != listed:
        problems.append("%s: --json differs from the listing:\n%r\n%r" % (where, from_json[:2],
                                                                         listed[:2]))

    # Atom: strict XML, feedparser without an error, one entry a day.
    atom = feed(board, ["--board-url", BOARD_URL, "--feed-url", FEED_URL])
    path = os.path.join(board, "new-users.xml")
    with open(path, "wb") as f:
        f.write(atom)
    root = ElementTree.fromstring(atom)
    lint = subprocess.run(["xmllint", "--noout", "--nonet", path], capture_output=True)
    if lint.returncode != 0 or lint.stderr:
        problems.append("%s: xmllint: %r" % (where, lint.stderr))
    parsed = feedparser.parse(atom)
    if parsed.bozo:
        problems.append("%s: feedparser: %r" % (where, parsed.get("bozo_exception")))
    entries = root.findall(ATOM + "entry")
    want_titles = [title_of(date, day_users) for date, day_users in listed]
    titles = [e.findtext(ATOM + "title") for e in entries]
    if titles != want_titles or [e.title for e in parsed.entries] != want_titles:
        problems.append("%s: entry titles %r, not %r" % (where, titles[:3], want_titles[:3]))
    for entry, (date, day_users) in zip(entries, listed):
        lines = ["%s #%d, %d Baud" % (u[0], u[1], u[2]) for u in day_users]
        if entry.findtext(ATOM + "content").split("\n") != lines:
            problems.append("%s: %s's content differs from the listing" % (where, date))
    if (root.findtext(ATOM + "title"), root.findtext(ATOM + "author/" + ATOM + "name"),
            parsed.feed.title) != (title, title, title):
        problems.append("%s: the feed's title is not the listing's %r" % (where, title))
    if root.get("{http://www.w3.org/XML/1998/namespace}lang") != "en":
        problems.append("%s: no xml:lang" % where)
    links = {(l.get("rel"), l.get("href")) for l in root.findall(ATOM + "link")}
    if links != {("alternate", BOARD_URL), ("self", FEED_URL)}:
        problems.append("%s: links %r" % (where, links))
    if entries and root.findtext(ATOM + "updated") != entries[0].findtext(ATOM + "updated"):
        problems.append("%s: the feed's updated is not its newest entry's" % where)

    # JSON Feed: the schema, and feedparser.
    document = feed(board, ["--json-feed", "--board-url", BOARD_URL, "--feed-url", FEED_URL])
    json_feed = json.loads(document)
    try:
        jsonschema.validate(json_feed, JSON_FEED_SCHEMA,
                            format_checker=jsonschema.FormatChecker())
    except jsonschema.ValidationError as error:
        problems.append("%s: JSON Feed schema: %s" % (where, error.message))
    # Debian's feedparser (6.0) and newsboat (2.21) read no JSON Feed: its
    # items are held to the Atom entries the readers took.
    items = [(i["id"], i["title"], i["content_text"], i["date_published"])
             for i in json_feed["items"]]
    if items != [(e.findtext(ATOM + "id"), e.findtext(ATOM + "title"),
                  e.findtext(ATOM + "content"), e.findtext(ATOM + "updated")) for e in entries]:
        problems.append("%s: the JSON Feed's items differ from the Atom entries" % where)
    if (json_feed["title"], json_feed["home_page_url"], json_feed["feed_url"]) != (
            root.findtext(ATOM + "title"), BOARD_URL, FEED_URL):
        problems.append("%s: the JSON Feed's title or URLs" % where)
    return path, listed


def check_newsboat(work, atom_paths, want_titles, problems, where):
    """newsboat reads each file in turn into one cache; its articles, read
    back from the cache, are `want_titles`."""
    home = os.path.join(work, "newsboat-home")
    os.makedirs(home, exist_ok=True)
    urls = os.path.join(home, "urls")
    config = os.path.join(home, "config")
    cache = os.path.join(home, "cache.db")
    with open(config, "w") as f:
        f.write("")
    served = os.path.join(home, "served.xml")
    for path in atom_paths:
        with open(path, "rb") as source, open(served, "wb") as target:
            target.write(source.read())
        with open(urls, "w") as f:
            f.write("file://%s\n" % served)
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home, XDG_DATA_HOME=home)
        run = subprocess.run(["newsboat", "-x", "reload", "-u", urls, "-c", cache, "-C", config],
                             env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        if run.returncode != 0:
            problems.append("%s: newsboat: %r" % (where, run.stderr))
            return
    with sqlite3.connect(cache) as db:
        rows = db.execute("SELECT title, guid FROM rss_item").fetchall()
    titles = sorted(title for title, _ in rows)
    if titles != sorted(want_titles):
        problems.append("%s: newsboat holds %r, not %r" % (where, titles, sorted(want_titles)))
    guids = [guid for _, guid in rows]
    if len(set(guids)) != len(guids) or not all(g.startswith("tag:bbs.example.org,") for g in guids):
        problems.append("%s: newsboat's ids %r" % (where, guids))


def check_two_nights(work, problems):
    """Two nights' feeds of one board: the days both cover keep their ids
    and titles, and a reader holds each day once."""
    board = os.path.join(work, "nights")
    listing_boards.sample_board(BUILD, board, records=300, days=12, seed=9)
    paths = []
    entries = {}
    for night in ("2026-12-22", "2026-12-23"):
        atom = feed(board, ["--board-url", BOARD_URL], date=night)
        path = os.path.join(board, "night-%s.xml" % night)
        with open(path, "wb") as f:
            f.write(atom)
        paths.append(path)
        root = ElementTree.fromstring(atom)
        entries[night] = {e.findtext(ATOM + "id"): e.findtext(ATOM + "title")
                          for e in root.findall(ATOM + "entry")}
    first, second = entries["2026-12-22"], entries["2026-12-23"]
    shared = set(first) & set(second)
    if len(shared) < 5 or any(first[i] != second[i] for i in shared):
        problems.append("two nights: shared ids %r of %r and %r" % (shared, first, second))
    if "tag:bbs.example.org,2026-12-22:new-users" not in second and len(second) == len(first):
        problems.append("two nights: the second night lists no day of its own")
    check_newsboat(work, paths, list({**first, **second}.values()), problems, "two nights")


def check_privacy(work, problems):
    board = os.path.join(work, "privacy")
    listing_boards.sample_board(BUILD, board, records=120, days=7, seed=4)
    users = json.loads(feed(board, ["--json"]))
    if any("city" in u for u in users):
        problems.append("privacy: a city without --city")
    with_city = json.loads(feed(board, ["--json", "--city"]))
    cities = {u["city"] for u in with_city if u["city"]}
    if len(cities) < 5:
        problems.append("privacy: --city gives no cities")
    atom = feed(board, ["--board-url", BOARD_URL]).decode("utf-8")
    if any(city in atom for city in cities):
        problems.append("privacy: a city in the feed without --city")
    atom_city = feed(board, ["--board-url", BOARD_URL, "--city"]).decode("utf-8")
    if not all(", %s\n" % xml_text(city) in atom_city + "\n" or
               ", %s<" % xml_text(city) in atom_city for city in cities):
        problems.append("privacy: --city leaves a city out of the feed")
    # One whole day and one user of another left out.
    days = {}
    for user in users:
        days.setdefault(user["first_call"], []).append(user["number"])
    dates = sorted(days, reverse=True)
    gone_day, other = dates[0], dates[1]
    excluded = days[gone_day] + days[other][:1]
    args = ["--exclude", ",".join(str(n) for n in excluded)]
    left = json.loads(feed(board, ["--json"] + args))
    if [u for u in users if u["number"] not in excluded] != left:
        problems.append("privacy: --exclude left %r" % left)
    root = ElementTree.fromstring(feed(board, ["--board-url", BOARD_URL] + args))
    titles = [e.findtext(ATOM + "title") for e in root.findall(ATOM + "entry")]
    want = [title_of(long_date(d), days[d][1:] if d == other else days[d])
            for d in dates if d != gone_day]
    if titles != want:
        problems.append("privacy: --exclude titles %r, not %r" % (titles, want))


def check_zones(work, problems):
    """Each entry ends its day with the offset in force then, also around
    the days summer time begins and ends."""
    board = os.path.join(work, "zones")
    for today, days in (("2026-03-12", 9), ("2026-11-04", 9), ("2026-04-08", 9)):
        subprocess.run([os.path.join(BUILD, "kelbry-sample"), board, "--today", today, "--days",
                        str(days), "--records", "200", "--force"], check=True,
                       stdout=subprocess.DEVNULL)
        with open(os.path.join(board, "KELBRY.CFG"), "wb") as f:
            f.write(b"LOG_DAYS 9\r\n")
        for zone in ("America/New_York", "Europe/Berlin", "Australia/Lord_Howe", "UTC"):
            root = ElementTree.fromstring(feed(board, ["--board-url", BOARD_URL], today, zone))
            entries = root.findall(ATOM + "entry")
            if len(entries) < 5:
                problems.append("zones: %s %s: %d entries" % (today, zone, len(entries)))
            for entry in entries:
                iso = entry.findtext(ATOM + "id").split(",")[1].split(":")[0]
                if entry.findtext(ATOM + "updated") != end_of_day(iso, zone):
                    problems.append("zones: %s %s: %s ends %s" % (
                        today, zone, iso, entry.findtext(ATOM + "updated")))


def main():
    problems = []
    with tempfile.TemporaryDirectory(prefix="kelbry-feeds.") as work:
        for number, (name, sample, config) in enumerate(BOARDS):
            board = os.path.join(work, "board%d" % number)
            if sample is None:
                hostile_board(board)
            else:
                listing_boards.sample_board(BUILD, board, **sample)
            path, listed = check_board(name, board, config, problems)
            if number == 0:
                check_newsboat(work, [path], [title_of(d, u) for d, u in listed], problems,
                               "newsboat")
            if sample is None:
                names = b"".join(n + c for n, c in hostile_pairs())
                if not all(bytes([b]) in names for b in range(0x01, 0x100)):
                    problems.append("the hostile board lacks a byte")
        check_two_nights(work, problems)
        check_privacy(work, problems)
        check_zones(work, problems)
    for problem in problems[:40]:
        print(problem)
    print("%d boards checked, %d problems" % (len(BOARDS), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
