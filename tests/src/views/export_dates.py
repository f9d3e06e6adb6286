#!/usr/bin/python3
"""export_dates.py <file> <text> [<text> ...]

Reads a chat export with a reader of its own (xlrd for .xls, Python's XML
parser for .xml, plain UTF-8 for .txt) and prints, for each given message
text, one line: the text, a tab and the date of the record that holds it
(a sheet row, an "Item" element, a "Datetime: ...; ... Text: ...;" line);
"-" when no record holds the text. Exits 2 when the file does not parse."""
import re
import sys
import xml.etree.ElementTree as ET

DATE = re.compile(r"^\d\d-\d\d-\d{4} \d\d:\d\d:\d\d$")


def records(path):
    """Each record as (texts, date) with date "" when it holds none."""
    if path.endswith(".xls"):
        import xlrd
        for sheet in xlrd.open_workbook(path).sheets():
            for r in range(sheet.nrows):
                cells = [str(v) for v in sheet.row_values(r)]
                dates = [c for c in cells if DATE.match(c)]
                yield cells, dates[0] if dates else ""
    elif path.endswith(".xml"):
        for item in ET.parse(path).getroot().iter("Item"):
            if "Datetime" in item.attrib:
                yield [item.attrib.get("Text", "")], item.attrib["Datetime"]
    else:
        with open(path, encoding="utf-8") as f:
            for line in f.read().splitlines():
                found = re.match(r"^Datetime: (.*?); Type: .*?; Text: (.*); $", line)
                if found:
                    yield [found.group(2)], found.group(1)


def main():
    path, texts = sys.argv[1], sys.argv[2:]
    try:
        seen = list(records(path))
    except Exception as e:  # any reader's complaint means the file is broken
        print("unreadable: %s" % e, file=sys.stderr)
        return 2
    for text in texts:
        dates = [date for cells, date in seen if text in cells]
        print("%s\t%s" % (text, dates[0] if dates else "-"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
