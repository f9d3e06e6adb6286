#!/usr/bin/python3
"""check_tr_literals.py <folder> [<folder> ...]

Qt's lupdate extracts a text for translation only from a tr() whose first
argument is a string literal (adjacent literals count as one), or from a
QCoreApplication::translate() whose context and text are both literals. A
tr() of a variable, a constant or a choice between texts is translated at
run time but never reaches a translator. Prints each such call in the C++
sources (.cpp, .h) under the folders and exits 1 when there is one."""
import os
import re
import sys

IDENT = re.compile(r"[A-Za-z0-9_]")


def skip_space(s, i):
    """Index of the first character at or after i that is neither white
    space nor part of a comment."""
    while i < len(s):
        if s[i].isspace():
            i += 1
        elif s.startswith("//", i):
            end = s.find("\n", i)
            i = len(s) if end < 0 else end + 1
        elif s.startswith("/*", i):
            end = s.find("*/", i + 2)
            i = len(s) if end < 0 else end + 2
        else:
            return i
    return i


def literal_end(s, i):
    """End of the string literal at i (with an optional u8, u, U or L
    prefix), or -1 when none starts there."""
    m = re.match(r'(u8|u|U|L)?"', s[i:])
    if not m:
        return -1
    j = i + m.end()
    while j < len(s) and s[j] != '"':
        j += 2 if s[j] == "\\" else 1
    return j + 1 if j < len(s) else -1


def literals(s, i):
    """End of one or more adjacent string literals starting at i (after
    white space), or -1."""
    i = skip_space(s, i)
    end = literal_end(s, i)
    if end < 0:
        return -1
    while True:
        nxt = skip_space(s, end)
        more = literal_end(s, nxt)
        if more < 0:
            return end
        end = more


def code_only(s):
    """The source with comments, string and character literals blanked
    (same length), so that calls are looked for in code alone."""
    out = list(s)
    i = 0
    while i < len(s):
        if s.startswith("//", i) or s.startswith("/*", i):
            end = skip_space(s, i)
            # skip_space also eats the white space after the comment
            for k in range(i, end):
                if out[k] != "\n":
                    out[k] = " "
            i = end
        elif s[i] == '"':
            end = literal_end(s, i)
            end = len(s) if end < 0 else end
            for k in range(i + 1, end - 1):
                out[k] = " "
            i = end
        elif s[i] == "'":
            j = i + 1
            while j < len(s) and s[j] != "'":
                j += 2 if s[j] == "\\" else 1
            for k in range(i + 1, min(j, len(s))):
                out[k] = " "
            i = j + 1
        else:
            i += 1
    return "".join(out)


def check(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        s = f.read()
    code = code_only(s)
    bad = []
    for m in re.finditer(r"\b(?:(?:QCoreApplication|QApplication)::(translate)|(tr))\s*\(", code):
        start = m.start()
        if start > 0 and (IDENT.match(code[start - 1]) or code[start - 1] in ".>"):
            continue
        args = m.end()
        if m.group(2):
            end = literals(s, args)
        else:
            end = literals(s, args)
            if end >= 0:
                comma = skip_space(s, end)
                end = literals(s, comma + 1) if comma < len(s) and s[comma] == "," else -1
        after = skip_space(s, end) if end >= 0 else -1
        if after < 0 or after >= len(s) or s[after] not in ",)":
            line = s.count("\n", 0, start) + 1
            call = " ".join(s[start:start + 90].split())
            bad.append("%s:%d: %s" % (path, line, call))
    return bad


def main():
    bad = []
    for folder in sys.argv[1:]:
        for root, _, files in os.walk(folder):
            for name in sorted(files):
                if name.endswith((".cpp", ".h")):
                    bad.extend(check(os.path.join(root, name)))
    for line in bad:
        print(line)
    print("%d text(s) that lupdate cannot extract" % len(bad))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
