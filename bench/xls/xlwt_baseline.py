"""Baseline for bench_xls: python3-xlwt writes the same 65,000 rows of three
text cells to argv[1] and prints "seconds peak_kib"."""
import resource
import sys
import time

import xlwt


def text(r, c):
    if c == 0:
        return "Contact %d" % r
    if c == 1:
        return "漢字かな %d 北京" % r
    return "message %d 😀 ok" % r


def main(path, rows):
    start = time.perf_counter()
    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("Sheet1")
    for r in range(rows):
        for c in range(3):
            sheet.write(r, c, text(r, c))
    book.save(path)
    elapsed = time.perf_counter() - start
    print("%.6f %d" % (elapsed, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss))


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]))
