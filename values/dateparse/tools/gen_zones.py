#!/usr/bin/env python3
"""Generates values/dateparse/ZoneData.cpp, the built-in zone database of the
date-text parser, from the IANA time zone data installed on this machine.

    python3 values/dateparse/tools/gen_zones.py [/usr/share/zoneinfo] > values/dateparse/ZoneData.cpp

For every zone name listed in tzdata.zi (zones and links) it reads the 64-bit
part of the zone file, expands the footer rule (the POSIX TZ text) up to the
end of the signed 32-bit range, keeps the transitions that fit in 32 bits and
writes one binary zone record per distinct zone (links share their target's
record). It also writes the zone-abbreviation table.

A record (all numbers big-endian): 4 magic bytes, a flag byte, a two-letter
country code ("??" when none), 13 unused bytes, six 4-byte counts (UT flags,
standard flags, leap seconds, transitions, types, abbreviation bytes), the
transition times (4 bytes each), their type indexes (1 byte each), the types
(offset east 4 bytes, daylight flag, abbreviation index), the abbreviation
bytes, the leap seconds (8 bytes each), the standard and UT flags (1 byte per
type), (latitude + 90) * 100000 and (longitude + 180) * 100000 (4 bytes each),
the comment length (4 bytes) and the comment.

The abbreviation table lists, per zone name, every abbreviation the zone used
inside the range (local mean time left out), grouped by abbreviation: groups in
use since 2000 first, standard time before daylight saving time, numeric
abbreviations last; within a group the preferred zone first, then the zones
that used it most recently. The 25 military letters close the table.

The output is committed together with the tzdata version it came from, so
builds do not depend on the machine's zone files (this copy: tzdata 2025b,
Debian package 2025b-0+deb12u2).
"""

import os
import re
import struct
import sys
import calendar

INT32_MIN = -(1 << 31)
INT32_MAX = (1 << 31) - 1
LAST_YEAR = 2038

# Abbreviations whose first row must name a particular zone (the preferred
# reading of an ambiguous abbreviation). Everything else is ordered by how
# recently the zone used the abbreviation, then by name.
PREFERRED = {
    "est": "America/New_York", "edt": "America/New_York",
    "cst": "America/Chicago", "cdt": "America/Chicago",
    "mst": "America/Denver", "mdt": "America/Denver",
    "pst": "America/Los_Angeles", "pdt": "America/Los_Angeles",
    "cet": "Europe/Berlin", "cest": "Europe/Berlin",
    "gmt": "Europe/London", "bst": "Europe/London",
    "utc": "Etc/Universal",
    "ist": "Asia/Kolkata",
}


def read_tzdata_names(root):
    zones, links, version = [], {}, None
    with open(os.path.join(root, "tzdata.zi"), encoding="utf-8") as f:
        for line in f:
            if line.startswith("# version "):
                version = line.split()[2]
            elif line.startswith("Z "):
                zones.append(line.split()[1])
            elif line.startswith("L "):
                parts = line.split()
                links[parts[2]] = parts[1]
    return version, zones, links


def read_zone_tab(root):
    result = {}
    with open(os.path.join(root, "zone.tab"), encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            parts = line.rstrip("\n").split("\t")
            cc, coords, name = parts[0], parts[1], parts[2]
            comment = parts[3] if len(parts) > 3 else ""
            m = re.match(r"([+-]\d+)([+-]\d+)$", coords)
            result[name] = (cc, to_degrees(m.group(1), 2), to_degrees(m.group(2), 3), comment)
    return result


def to_degrees(text, degree_digits):
    sign = -1 if text[0] == "-" else 1
    digits = text[1:]
    deg = int(digits[:degree_digits])
    mins = int(digits[degree_digits:degree_digits + 2])
    secs = int(digits[degree_digits + 2:] or 0)
    return sign * (deg + mins / 60.0 + secs / 3600.0)


def parse_tzif(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"TZif":
        raise ValueError(path + ": not a zone file")

    def header(at):
        return struct.unpack(">6l", data[at + 20:at + 44])

    isutcnt, isstdcnt, leapcnt, timecnt, typecnt, charcnt = header(0)
    v1size = timecnt * 5 + typecnt * 6 + charcnt + leapcnt * 8 + isstdcnt + isutcnt
    at = 44 + v1size
    if data[4] == 0:
        raise ValueError(path + ": version 1 zone file has no 64-bit part")
    isutcnt, isstdcnt, leapcnt, timecnt, typecnt, charcnt = header(at)
    at += 44
    times = list(struct.unpack(">%dq" % timecnt, data[at:at + 8 * timecnt])); at += 8 * timecnt
    idx = list(data[at:at + timecnt]); at += timecnt
    types = []
    for i in range(typecnt):
        off, dst, ai = struct.unpack(">lBB", data[at:at + 6]); at += 6
        types.append([off, dst, ai])
    chars = data[at:at + charcnt]; at += charcnt
    at += leapcnt * 12
    isstd = list(data[at:at + isstdcnt]); at += isstdcnt
    isut = list(data[at:at + isutcnt]); at += isutcnt
    footer = data[at:].split(b"\n")[1].decode("ascii") if data[at:at + 1] == b"\n" else ""

    def abbr(i):
        end = chars.index(b"\0", i)
        return chars[i:end].decode("ascii")

    out_types = []
    for i, (off, dst, ai) in enumerate(types):
        out_types.append((off, dst, abbr(ai), isstd[i] if i < len(isstd) else 0,
                          isut[i] if i < len(isut) else 0))
    return times, idx, out_types, footer


# --- POSIX TZ footer -----------------------------------------------------------

def parse_posix_tz(text):
    pos = 0

    def name():
        nonlocal pos
        if text[pos] == "<":
            end = text.index(">", pos)
            value = text[pos + 1:end]
            pos = end + 1
            return value
        m = re.match(r"[A-Za-z]+", text[pos:])
        pos += m.end()
        return m.group(0)

    def offset():
        nonlocal pos
        m = re.match(r"([+-]?)(\d+)(?::(\d+))?(?::(\d+))?", text[pos:])
        pos += m.end()
        value = int(m.group(2)) * 3600 + int(m.group(3) or 0) * 60 + int(m.group(4) or 0)
        return -value if m.group(1) == "-" else value

    def rule():
        nonlocal pos
        m = re.match(r"(?:M(\d+)\.(\d+)\.(\d+)|J(\d+)|(\d+))", text[pos:])
        pos += m.end()
        when = 7200
        if pos < len(text) and text[pos] == "/":
            pos += 1
            when = offset()
        if m.group(1):
            return ("M", int(m.group(1)), int(m.group(2)), int(m.group(3)), when)
        if m.group(4):
            return ("J", int(m.group(4)), when)
        return ("N", int(m.group(5)), when)

    std = name()
    std_off = -offset()
    if pos >= len(text):
        return (std, std_off, None, None, None, None)
    dst = name()
    dst_off = std_off + 3600
    if pos < len(text) and text[pos] != ",":
        dst_off = -offset()
    if pos >= len(text):
        # No rule given: the usual US rule applies.
        start, end = ("M", 3, 2, 0, 7200), ("M", 11, 1, 0, 7200)
    else:
        pos += 1
        start = rule()
        pos += 1
        end = rule()
    return (std, std_off, dst, dst_off, start, end)


def rule_local_seconds(year, r):
    """Seconds from January 1 00:00 of the year to the rule's moment, local time."""
    if r[0] == "M":
        _, month, week, wday, when = r
        first = calendar.weekday(year, month, 1)  # Monday 0
        first_sun0 = (first + 1) % 7
        day = 1 + (wday - first_sun0) % 7 + (week - 1) * 7
        mdays = calendar.monthrange(year, month)[1]
        while day > mdays:
            day -= 7
        yday = (calendar.timegm((year, month, day, 0, 0, 0)) - calendar.timegm((year, 1, 1, 0, 0, 0))) // 86400
    elif r[0] == "J":
        _, n, when = r
        yday = n - 1
        if calendar.isleap(year) and n >= 60:
            yday += 1
    else:
        _, n, when = r
        yday = n
    return yday * 86400 + when


def expand_footer(footer, times, idx, types):
    rule = parse_posix_tz(footer) if footer else None
    if not rule or rule[2] is None:
        return times, idx, types
    std, std_off, dst, dst_off, start, end = rule
    types = list(types)

    def type_index(off, isdst, abbr):
        for i, t in enumerate(types):
            if t[0] == off and t[1] == isdst and t[2] == abbr:
                return i
        types.append((off, isdst, abbr, 0, 0))
        return len(types) - 1

    std_i = type_index(std_off, 0, std)
    dst_i = type_index(dst_off, 1, dst)
    last = times[-1] if times else INT32_MIN
    first_year = 1970 if not times else max(1900, time_year(last))
    extra = []
    for year in range(first_year, LAST_YEAR + 1):
        jan1 = calendar.timegm((year, 1, 1, 0, 0, 0))
        extra.append((jan1 + rule_local_seconds(year, start) - std_off, dst_i))
        extra.append((jan1 + rule_local_seconds(year, end) - dst_off, std_i))
    extra.sort()
    times, idx = list(times), list(idx)
    for t, i in extra:
        if t > last:
            times.append(t)
            idx.append(i)
            last = t
    return times, idx, types


def time_year(t):
    import datetime
    return (datetime.datetime(1970, 1, 1) + datetime.timedelta(seconds=t)).year


# --- records -------------------------------------------------------------------

def clip_to_32_bits(times, idx, types):
    """Keeps the transitions inside the signed 32-bit range. The type in force at
    the start of the range becomes a transition there, so dropping older ones
    changes nothing inside the range. Types are renumbered: the first is the one
    in force before the first transition, the rest in order of first use."""
    kept_t, kept_i = [], []
    before = None
    for t, i in zip(times, idx):
        if t < INT32_MIN:
            before = i
        elif t <= INT32_MAX:
            kept_t.append(t)
            kept_i.append(i)
    initial = 0
    if before is not None:
        # The type in force when the range starts stands first, for the time
        # before the first transition; a daylight type cannot stand there, so
        # it becomes a transition at the start of the range instead.
        if types[before][1]:
            kept_t.insert(0, INT32_MIN)
            kept_i.insert(0, before)
        else:
            initial = before
    # Drop transitions that change nothing.
    tt, ii = [], []
    for t, i in zip(kept_t, kept_i):
        if ii and types[ii[-1]][:3] == types[i][:3]:
            continue
        tt.append(t)
        ii.append(i)
    order = [initial] + [i for i in ii]
    remap, new_types = {}, []
    for i in order:
        if i not in remap:
            remap[i] = len(new_types)
            new_types.append(types[i])
    return tt, [remap[i] for i in ii], new_types


def build_record(times, idx, types, tab_entry):
    abbrs = b""
    abbr_at = {}
    for t in types:
        if t[2] not in abbr_at:
            abbr_at[t[2]] = len(abbrs)
            abbrs += t[2].encode("ascii") + b"\0"
    cc, lat, lon, comment = tab_entry if tab_entry else ("??", 0.0, 0.0, "")
    rec = b"PZR1" + bytes([1]) + cc.encode("ascii") + b"\0" * 13
    rec += struct.pack(">6l", len(types), len(types), 0, len(times), len(types), len(abbrs))
    rec += b"".join(struct.pack(">l", t) for t in times)
    rec += bytes(idx)
    for off, dst, ab, _, _ in types:
        rec += struct.pack(">lBB", off, dst, abbr_at[ab])
    rec += abbrs
    rec += bytes(t[3] for t in types)
    rec += bytes(t[4] for t in types)
    comment_bytes = comment.encode("utf-8")
    rec += struct.pack(">LLL", round((lat + 90) * 100000), round((lon + 180) * 100000), len(comment_bytes))
    rec += comment_bytes
    return rec


def c_string(data):
    out = []
    for b in data:
        c = chr(b)
        if c in "\"\\?":
            out.append("\\" + c)
        elif 32 <= b < 127:
            out.append(c)
        else:
            out.append("\\%03o" % b)
    return "".join(out)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/zoneinfo"
    version, zones, links = read_tzdata_names(root)
    tab = read_zone_tab(root)

    records = {}      # canonical zone -> (times, idx, types)
    for zone in zones:
        times, idx, types, footer = parse_tzif(os.path.join(root, zone))
        times, idx, types = expand_footer(footer, times, idx, types)
        records[zone] = clip_to_32_bits(times, idx, types)

    def target(name):
        while name in links:
            name = links[name]
        return name

    names = sorted(set(zones) | set(links), key=lambda n: (n.lower(), n))
    data = b""
    offset_of = {}
    index = []
    for name in names:
        canon = target(name)
        if canon not in offset_of:
            times, idx, types = records[canon]
            offset_of[canon] = len(data)
            data += build_record(times, idx, types, tab.get(canon))
        index.append((name, offset_of[canon]))

    # Abbreviation rows: every (abbreviation, daylight, offset) a zone name used
    # inside the 32-bit range, without local mean time. Numeric abbreviations
    # ("+04") are kept too: no zone word reads as one, but their rows let a zone
    # name that has only numeric abbreviations be found by name.
    rows = {}
    for name in names:
        times, idx, types = records[target(name)]
        used = {}
        for n, ti in enumerate([0] + idx):
            t = INT32_MIN if n == 0 else times[n - 1]
            used[ti] = t
        for ti, t in used.items():
            off, dst, ab, _, _ = types[ti]
            if ab == "LMT" or ab == "-00":
                continue
            key = (ab.lower(), dst, off, name)
            rows[key] = max(rows.get(key, INT32_MIN), t)

    # Within a group (one abbreviation) the preferred zone comes first, then
    # the zones that used the abbreviation most recently.
    def within_group(item):
        (ab, dst, off, name), last_used = item
        return (PREFERRED.get(ab) != name, -last_used, name not in zones, name)

    groups = {}
    for item in sorted(rows.items(), key=within_group):
        groups.setdefault(item[0][0], []).append(item)

    # Groups: abbreviations in use since 2000 before historical ones, standard
    # time before daylight saving time, numeric ones last. A zone name is read
    # as the first row that names it, so this makes 'Europe/Berlin' read as
    # CET rather than as a midsummer time of the 1940s.
    Y2000 = 946684800

    def group_order(ab):
        items = groups[ab]
        last_used = max(item[1] for item in items)
        return (not ab[0].isalpha(), last_used < Y2000, items[0][0][1], ab)

    ordered = [item for ab in sorted(groups, key=group_order) for item in groups[ab]]
    military = []
    for i, letter in enumerate("abcdefghiklm"):
        military.append((letter, 0, 3600 * (i + 1), None))
    for i, letter in enumerate("nopqrstuvwxy"):
        military.append((letter, 0, -3600 * (i + 1), None))
    military.append(("z", 0, 0, None))

    w = sys.stdout.write
    w("// Generated by values/dateparse/tools/gen_zones.py from the IANA time zone\n")
    w("// database, release %s (tzdata.zi of this release). Do not edit by hand:\n" % version)
    w("// run the generator again when the release is to change.\n\n")
    w('#include "values/dateparse/ZoneData.hpp"\n\n')
    w("namespace zonedata {\n\n")
    w('const char kVersion[] = "%s";\n\n' % version)
    w("const ZoneIndexEntry kIndex[] = {\n")
    for name, off in index:
        w('    {"%s", %d},\n' % (name, off))
    w("};\nconst unsigned kIndexCount = %d;\n\n" % len(index))
    w("// %d bytes of zone records.\n" % len(data))
    w("const unsigned char kData[] =\n")
    for i in range(0, len(data), 64):
        w('    "%s"\n' % c_string(data[i:i + 64]))
    w("    ;\nconst unsigned kDataSize = %d;\n\n" % len(data))
    w("const ZoneAbbreviationEntry kAbbreviations[] = {\n")
    for (ab, dst, off, name), _ in ordered:
        w('    {"%s", %d, %d.0f, "%s"},\n' % (ab, dst, off, name))
    for ab, dst, off, name in military:
        w('    {"%s", %d, %d.0f, ""},\n' % (ab, dst, off))
    w("};\nconst unsigned kAbbreviationCount = %d;\n\n" % (len(ordered) + len(military)))
    w("}  // namespace zonedata\n")


if __name__ == "__main__":
    main()
