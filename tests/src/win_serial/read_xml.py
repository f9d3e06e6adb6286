"""Reads an XML file with Python's own parser and prints its tree as JSON.

Usage: read_xml.py FILE
Prints [tag, [[attribute, value], ...], [child, ...]] for the root element,
attributes in document order. Exits 2 when the file is not well-formed.
"""
import json
import sys
import xml.etree.ElementTree as ET


def dump(element):
    return [element.tag, [[k, v] for k, v in element.attrib.items()],
            [dump(child) for child in element]]


def main():
    try:
        root = ET.parse(sys.argv[1]).getroot()
    except ET.ParseError as e:
        print("xml: %s" % e, file=sys.stderr)
        return 2
    print(json.dumps(dump(root), ensure_ascii=False))
    return 0


if __name__ == "__main__":
    sys.exit(main())
