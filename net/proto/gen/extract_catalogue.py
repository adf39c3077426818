#!/usr/bin/python3
"""Reads the catalogue's message tables (a Markdown document) and writes the reference table.

Usage: extract_catalogue.py <tables.md> > catalogue.tsv

Each family section names its family once ("family `XMessages`") and lists its messages either as
an entry line followed by a Tag/Field/Type/Label/Default table ("No fields." when empty) or as one
line per record with "Members: 1 `name` type label; ...". The output has one row per member, and
one row with order 0 for a message without members.
"""
import re
import sys

SECTION = re.compile(r'^# ')
FAMILY = re.compile(r'family `(\w+Messages)`')
ENTRY = re.compile(r'^- `(\w+)` \(')
ROW = re.compile(r'^\|\s*(\d+)\s*\|\s*`(\w+)`\s*\|\s*(.+?)\s*\|\s*(required|optional|repeated)\s*\|\s*(.*?)\s*\|\s*$')
INLINE = re.compile(r'^- `(\w+)`:.*?Members: (.*)\.\s*$')
INLINE_MEMBER = re.compile(r'^(\d+) `(\w+)` (?:`(\w+)`(?: \([^)]*\))?|(\w+)) (required|optional|repeated)$')
TYPE = re.compile(r'^(?:`(\w+)`(?: \([^)]*\))?|(int32|int64|float|bool|string))$')


def fail(msg):
    sys.stderr.write('extract: %s\n' % msg)
    sys.exit(1)


def parse(lines):
    sections, cur = [], None
    for line in lines:
        if SECTION.match(line):
            cur = [line]
            sections.append(cur)
        elif cur is not None:
            cur.append(line)
    out = []  # (family, message, [(member, tag, label, type, default)])
    for sec in sections:
        family = None
        for line in sec:
            m = FAMILY.search(line)
            if m:
                family = m.group(1)
                break
        if family is None:
            continue
        msg = None
        for raw in sec:
            line = raw.rstrip('\n')
            m = INLINE.match(line)
            if m:
                members = []
                for item in m.group(2).split('; '):
                    mm = INLINE_MEMBER.match(item.strip())
                    if not mm:
                        fail('cannot read member %r of %s' % (item, m.group(1)))
                    typ = mm.group(3) or mm.group(4)
                    members.append((mm.group(2), int(mm.group(1)), mm.group(5), typ, '-'))
                out.append((family, m.group(1), members))
                msg = None
                continue
            m = ENTRY.match(line)
            if m:
                msg = (family, m.group(1), [])
                out.append(msg)
                continue
            if msg is None:
                continue
            m = ROW.match(line)
            if m:
                t = TYPE.match(m.group(3))
                if not t:
                    fail('cannot read type %r in %s' % (m.group(3), msg[1]))
                msg[2].append((m.group(2), int(m.group(1)), m.group(4), t.group(1) or t.group(2), m.group(5)))
            elif line.startswith('|') and not re.match(r'^\|\s*(Tag|---)', line):
                fail('cannot read row %r in %s' % (line, msg[1]))
    return out


def main():
    if len(sys.argv) != 2:
        fail('usage: extract_catalogue.py <tables.md>')
    with open(sys.argv[1], encoding='utf-8') as f:
        msgs = parse(f.readlines())
    names = set()
    for fam, name, members in msgs:
        if name in names:
            fail('message %s listed twice' % name)
        names.add(name)
    print('family\tmessage\torder\tmember\ttag\tlabel\ttype\tdefault')
    nmembers = 0
    for fam, name, members in msgs:
        if not members:
            print('%s\t%s\t0\t\t\t\t\t' % (fam, name))
        for i, (mem, tag, label, typ, default) in enumerate(members, 1):
            if typ not in ('int32', 'int64', 'float', 'bool', 'string') and typ not in names:
                fail('%s.%s has unknown type %s' % (name, mem, typ))
            print('%s\t%s\t%d\t%s\t%d\t%s\t%s\t%s' % (fam, name, i, mem, tag, label, typ, default))
            nmembers += 1
    sys.stderr.write('extract: %d messages, %d members\n' % (len(msgs), nmembers))


if __name__ == '__main__':
    main()
