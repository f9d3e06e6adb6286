"""Reads a .vcf file with python3-vobject and prints its cards as JSON.

Usage: read_vcf.py FILE
Prints a list with one object per card: fn, the five N components and tel
(the first TEL), all as vobject decodes them. Exits 2 when parsing fails.
"""
import json
import sys

import vobject


def main():
    with open(sys.argv[1], encoding="utf-8", newline="") as f:
        text = f.read()
    cards = []
    try:
        for card in vobject.readComponents(text):
            n = card.n.value
            cards.append({
                "fn": card.fn.value,
                "family": n.family,
                "given": n.given,
                "additional": n.additional,
                "prefix": n.prefix,
                "suffix": n.suffix,
                "tel": card.tel.value,
                "version": card.version.value,
            })
    except Exception as e:  # any parse failure is the test's failure
        print("vobject: %s" % e, file=sys.stderr)
        return 2
    print(json.dumps(cards, ensure_ascii=False))
    return 0


if __name__ == "__main__":
    sys.exit(main())
