#!/usr/bin/python3
"""Reads an .xls file with xlrd (formatting_info=True) and prints what it found, one fact per line:

  log <text>                          anything xlrd reported while reading (warnings)
  book sheets=<n> datemode=<0|1>
  sheet <s> <name as JSON> rows=<nrows> cols=<ncols> visibility=<0|1|2>
  cell <s> <row> <col> <type> <value>  type: text, number, date, bool, blank; value as JSON (repr for numbers)
  fmt <s> <row> <col> xf=<xf> format=<format string as JSON> font=<name as JSON> height=<twips> weight=<400|700>
      italic=<0|1> colour=<index> halign=<code> valign=<code> wrap=<0|1> pattern=<code> fill=<index>
      border=<left>,<right>,<top>,<bottom>
  merge <s> <first row> <last row> <first col> <last col>  (inclusive)
  colwidth <s> <col> <width> hidden=<0|1>
  rowheight <s> <row> <height> custom=<0|1> hidden=<0|1>

Blank cells are listed only when they carry a format other than the default. Exit code 1 when xlrd fails."""
import io
import json
import sys

import xlrd

TYPES = {
    xlrd.XL_CELL_TEXT: "text",
    xlrd.XL_CELL_NUMBER: "number",
    xlrd.XL_CELL_DATE: "date",
    xlrd.XL_CELL_BOOLEAN: "bool",
    xlrd.XL_CELL_BLANK: "blank",
    xlrd.XL_CELL_EMPTY: "empty",
    xlrd.XL_CELL_ERROR: "error",
}


def value_text(ctype, value):
    if ctype in (xlrd.XL_CELL_NUMBER, xlrd.XL_CELL_DATE):
        return repr(float(value))
    if ctype == xlrd.XL_CELL_BOOLEAN:
        return str(int(value))
    return json.dumps(value)


def main():
    log = io.StringIO()
    try:
        book = xlrd.open_workbook(sys.argv[1], formatting_info=True, logfile=log, verbosity=0,
                                   ragged_rows=True)  # rows end at their last cell: sparse sheets stay quick
    except Exception as e:  # report, do not crash the caller
        print("error %s: %s" % (type(e).__name__, e))
        return 1
    for line in log.getvalue().splitlines():
        if line.strip():
            print("log " + line.strip())
    print("book sheets=%d datemode=%d" % (book.nsheets, book.datemode))
    for s in range(book.nsheets):
        sh = book.sheet_by_index(s)
        print("sheet %d %s rows=%d cols=%d visibility=%d"
              % (s, json.dumps(sh.name), sh.nrows, sh.ncols, sh.visibility))
        for r in range(sh.nrows):
            for c in range(sh.row_len(r)):
                cell = sh.cell(r, c)
                if cell.ctype == xlrd.XL_CELL_EMPTY:
                    continue
                xf = book.xf_list[cell.xf_index]
                if cell.ctype == xlrd.XL_CELL_BLANK and cell.xf_index == 15:
                    continue
                print("cell %d %d %d %s %s" % (s, r, c, TYPES[cell.ctype], value_text(cell.ctype, cell.value)))
                font = book.font_list[xf.font_index]
                fmt = book.format_map[xf.format_key].format_str
                al, bd, bg = xf.alignment, xf.border, xf.background
                print("fmt %d %d %d xf=%d format=%s font=%s height=%d weight=%d italic=%d colour=%d halign=%d "
                      "valign=%d wrap=%d pattern=%d fill=%d border=%d,%d,%d,%d"
                      % (s, r, c, cell.xf_index, json.dumps(fmt), json.dumps(font.name), font.height,
                         font.weight, font.italic, font.colour_index, al.hor_align, al.vert_align,
                         al.text_wrapped, bg.fill_pattern, bg.pattern_colour_index, bd.left_line_style,
                         bd.right_line_style, bd.top_line_style, bd.bottom_line_style))
        for (rlo, rhi, clo, chi) in sh.merged_cells:
            print("merge %d %d %d %d %d" % (s, rlo, rhi - 1, clo, chi - 1))
        for c in sorted(sh.colinfo_map):
            ci = sh.colinfo_map[c]
            print("colwidth %d %d %d hidden=%d" % (s, c, ci.width, ci.hidden))
        for r in sorted(sh.rowinfo_map):
            ri = sh.rowinfo_map[r]
            print("rowheight %d %d %d custom=%d hidden=%d"
                  % (s, r, ri.height, ri.height_mismatch, ri.hidden))
    return 0


if __name__ == "__main__":
    sys.exit(main())
