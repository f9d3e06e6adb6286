"""Prints an .xls file as JSON, read by xlrd with formatting information:
every sheet with its cells (value, type, bold, font height, font name,
italic, underline, rotation, alignment, borders, fill colour), merged ranges,
column widths and row heights. Used by the tests as an independent reader."""
import json
import sys

import xlrd


def main(path):
    book = xlrd.open_workbook(path, formatting_info=True)
    out = {"sheets": []}
    for sheet in book.sheets():
        cells = []
        for r in range(sheet.nrows):
            for c in range(sheet.ncols):
                cell = sheet.cell(r, c)
                xf = book.xf_list[cell.xf_index]
                font = book.font_list[xf.font_index]
                cells.append({
                    "r": r, "c": c, "type": cell.ctype, "value": cell.value,
                    "bold": bool(font.bold), "weight": font.weight,
                    "height": font.height, "font": font.name,
                    "italic": bool(font.italic), "underline": font.underline_type,
                    "colour": font.colour_index,
                    "rotation": xf.alignment.rotation,
                    "halign": xf.alignment.hor_align, "valign": xf.alignment.vert_align,
                    "borders": [xf.border.left_line_style, xf.border.right_line_style,
                                xf.border.top_line_style, xf.border.bottom_line_style],
                    "fill": [xf.background.fill_pattern, xf.background.pattern_colour_index,
                             xf.background.background_colour_index],
                })
        out["sheets"].append({
            "name": sheet.name, "nrows": sheet.nrows, "ncols": sheet.ncols,
            "cells": cells,
            "merges": [list(m) for m in sheet.merged_cells],
            "widths": {str(k): v.width for k, v in sheet.colinfo_map.items()},
            "heights": {str(k): v.height for k, v in sheet.rowinfo_map.items()
                        if v.height_mismatch},
        })
    json.dump(out, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main(sys.argv[1])
