#!/usr/bin/python3
"""check_export.py <file> <text> [<text> ...]

Reads an export with an independent reader chosen by its extension (xlrd
for .xls, vobject for .vcf, plain UTF-8 for .txt; .xml is checked by
xmllint beforehand and read here as text) and prints the number of records
it holds (sheet rows past the header, cards, non-empty lines). Exits 1 when
the file does not parse or a given text is missing from its content."""
import sys


def main():
    path, wanted = sys.argv[1], sys.argv[2:]
    if path.endswith(".xls"):
        import xlrd
        book = xlrd.open_workbook(path)
        cells = []
        rows = 0
        for sheet in book.sheets():
            rows += max(sheet.nrows - 1, 0)
            for r in range(sheet.nrows):
                cells.extend(str(v) for v in sheet.row_values(r))
        content = "\n".join(cells)
    elif path.endswith(".vcf"):
        import vobject
        with open(path, encoding="utf-8") as f:
            text = f.read()
        cards = list(vobject.readComponents(text))
        rows = len(cards)
        content = "\n".join(c.fn.value for c in cards if hasattr(c, "fn")) + "\n" + text
    else:
        with open(path, encoding="utf-8") as f:
            content = f.read()
        rows = sum(1 for line in content.splitlines() if line.strip())
    missing = [w for w in wanted if w not in content]
    print(rows)
    if missing:
        print("missing: " + ", ".join(missing), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
