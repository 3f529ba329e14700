"""Reads the tables that the table layer wrote with dbfread, an independent dBase reader,
and checks every header value, field and record against the expected list.

    dbf_read_check.py expected.json

Exit 0 when all agree, 1 with the differences on a mismatch, 77 when dbfread is missing."""
import json
import sys

try:
    from dbfread import DBF
except ImportError:
    print("dbfread is not installed")
    sys.exit(77)


def check(expected):
    problems = []
    for table in expected["tables"]:
        path = table["path"]
        dbf = DBF(path, load=True, lowernames=True)
        h = dbf.header
        if h.dbversion != 0x03:
            problems.append(f"{path}: version byte {h.dbversion:#x}")
        if h.language_driver != 0x02 or dbf.encoding != "cp850":
            problems.append(f"{path}: language driver {h.language_driver:#x}, encoding {dbf.encoding}")
        if h.mdx_flag != 0:
            problems.append(f"{path}: the header claims a production index")
        fields = [[f.name, f.type, f.length] for f in dbf.fields]
        if fields != table["fields"]:
            problems.append(f"{path}: fields {fields}, expected {table['fields']}")
        names = [f[0] for f in table["fields"]]
        for kind in ("records", "deleted"):
            got = [[r[n] for n in names] for r in getattr(dbf, kind)]
            want = table[kind]
            if got != want:
                problems.append(f"{path}: {kind}\n  got      {got}\n  expected {want}")
    return problems


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        expected = json.load(f)
    problems = check(expected)
    for p in problems:
        print(p)
    sys.exit(1 if problems else 0)


main()
