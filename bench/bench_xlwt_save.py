#!/usr/bin/python3
"""The product-master workbook of bench_xls_save.cpp (bench/master_shape.h) written with xlwt: the same
values and the same formats through xlwt's styles, one style object per distinct format as an xlwt user
writes it. Each case runs in a child process of its own, so that its peak memory is its own. Right after
each xlwt case the engine's benchmark runs the same case, and the ratio of the two is printed.

Printed figures, per case (master_10000, master_65535):
  xlwt.<case>.save_seconds   wall time from a new workbook to the saved file
  xlwt.<case>.file_mb        size of the file written (MB = 10^6 bytes)
  xlwt.<case>.peak_mb        peak resident memory of the process that built and saved it
  xls.<case>.xlwt_ratio      xlwt's save_seconds over the engine's, measured one after the other

The engine's benchmark is looked up in $PLOVA_BENCH_BIN (default build/bench/bench, as bench/run builds
it); without it the ratios are left out. Files go to $PLOVA_BENCH_OUT (or the temporary folder) as
xlwt_<case>.xls. Usage: bench_xlwt_save.py [--case NAME]   (--case runs one case in this process)."""
import os
import resource
import subprocess
import sys
import tempfile
import time

ROWS_PER_SHEET = 65535  # the exporter's RowsPerSheet: the last row a product may start on
HEADER_ROW = 7          # 1-based, as in master_shape.h
FIRST_COL = 2
DETAIL_ROWS_PER_SHEET = ROWS_PER_SHEET - HEADER_ROW
CASES = {"master_10000": 10000, "master_65535": DETAIL_ROWS_PER_SHEET}
SHORT_TEXTS = ["100000", "Ak", "PCS", "0", "BOX", "DUS", "T", "Y"]


def master_columns():
    return ["code", "name"] + ["short"] * 10 + ["price"] * 8 + ["int"] * 62


def detail_value(kind, record, col):
    if kind == "code":
        return "PRD%d" % (100000 + record)
    if kind == "name":
        return "Produk nomor %d 250 ML" % record
    if kind == "short":
        return SHORT_TEXTS[(record + col) % 8]
    if kind == "price":
        return ((record * 37 + col * 11) % 100000) / 100.0
    return (record + col) % 24


def stored_width(chars):
    """A width in characters as the engine stores it: 1/256 of a character with the cell padding of a
    7-pixel digit width and 5 pixels."""
    return int((chars * 7 + 5) / 7 * 256)


def styles(xlwt):
    def font(colour):
        f = xlwt.Font()
        f.name = "Arial"
        f.height = 8 * 20
        f.colour_index = colour
        f.charset = xlwt.Font.CHARSET_ANSI_LATIN
        return f

    header = xlwt.XFStyle()
    header.font = font(xlwt.Style.colour_map["white"])
    header.pattern.pattern = xlwt.Pattern.SOLID_PATTERN
    header.pattern.pattern_fore_colour = 57  # the palette colour nearest to 0x808040, as the engine picks it
    b = xlwt.Borders()
    b.left = b.right = b.top = b.bottom = xlwt.Borders.THIN
    b.left_colour = b.right_colour = b.top_colour = b.bottom_colour = xlwt.Style.colour_map["black"]
    header.borders = b
    header.alignment.horz = xlwt.Alignment.HORZ_CENTER
    header.alignment.vert = xlwt.Alignment.VERT_CENTER

    def detail(horz, num_format=None):
        s = xlwt.XFStyle()
        s.font = font(xlwt.Style.colour_map["black"])
        s.alignment.horz = horz
        if num_format:
            s.num_format_str = num_format
        return s

    return {
        "header": header,
        "text": detail(xlwt.Alignment.HORZ_LEFT),
        "number": detail(xlwt.Alignment.HORZ_RIGHT),
        "price": detail(xlwt.Alignment.HORZ_RIGHT, "#,##0.00"),
    }


def save(records, path):
    import xlwt

    st = styles(xlwt)
    cols = master_columns()
    detail_style = [st["text"] if k in ("code", "name", "short") else st["price"] if k == "price" else st["number"]
                    for k in cols]
    book = xlwt.Workbook(encoding="utf-8")
    done = 0
    sheets = 0
    while done < records or sheets == 0:
        sheets += 1
        sheet = book.add_sheet("Sheet%d" % sheets)
        for i, kind in enumerate(cols):
            sheet.col(FIRST_COL - 1 + i).width = stored_width(40 if kind == "name" else 12)
            sheet.write(HEADER_ROW - 1, FIRST_COL - 1 + i, "kolom_%d" % i, st["header"])
        row = HEADER_ROW + 1
        while done < records and row <= ROWS_PER_SHEET:
            record = done + 1
            r = sheet.row(row - 1)
            for i, kind in enumerate(cols):
                r.write(FIRST_COL - 1 + i, detail_value(kind, record, i), detail_style[i])
            done += 1
            row += 1
    book.save(path)


def out_dir():
    return os.environ.get("PLOVA_BENCH_OUT") or tempfile.gettempdir()


def run_case(name):
    path = os.path.join(out_dir(), "xlwt_%s.xls" % name)
    t0 = time.perf_counter()
    save(CASES[name], path)
    secs = time.perf_counter() - t0
    peak_mb = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024 / 1e6
    print("xlwt.%s.save_seconds: %.3f s" % (name, secs))
    print("xlwt.%s.file_mb: %.2f MB" % (name, os.path.getsize(path) / 1e6))
    print("xlwt.%s.peak_mb: %.1f MB" % (name, peak_mb))
    return secs


def figure(lines, name):
    prefix = name + ": "
    for line in lines:
        if line.startswith(prefix):
            return float(line[len(prefix):].split()[0])
    return None


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--case" and sys.argv[2] in CASES:
        run_case(sys.argv[2])
        return 0
    if len(sys.argv) != 1:
        print("usage: bench_xlwt_save.py [--case %s]" % "|".join(CASES), file=sys.stderr)
        return 2
    here = os.path.dirname(os.path.abspath(__file__))
    engine = os.path.join(os.environ.get("PLOVA_BENCH_BIN") or os.path.join(here, "..", "build", "bench", "bench"),
                          "bench_xls_save")
    if not os.access(engine, os.X_OK):
        print("bench_xlwt_save.py: %s not built; ratios left out" % engine, file=sys.stderr)
        engine = None
    for name in CASES:
        got = subprocess.run([sys.executable, os.path.abspath(__file__), "--case", name],
                             check=True, capture_output=True, text=True).stdout
        sys.stdout.write(got)
        sys.stdout.flush()
        if engine:
            run = subprocess.run([engine, name], capture_output=True, text=True)
            if run.returncode != 0:
                print("bench_xlwt_save.py: %s %s failed: %s" % (engine, name, run.stderr.strip()), file=sys.stderr)
                continue
            ours = run.stdout
            xlwt_secs = figure(got.splitlines(), "xlwt.%s.save_seconds" % name)
            our_secs = figure(ours.splitlines(), "xls.%s.save_seconds" % name)
            if xlwt_secs and our_secs:
                print("xls.%s.xlwt_ratio: %.1f x" % (name, xlwt_secs / our_secs))
                sys.stdout.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
