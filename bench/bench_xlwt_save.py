#!/usr/bin/python3
"""The same product-master workbook as bench_xls_save.cpp written with xlwt, for comparison.
Prints "name: value unit" lines; the files go to $PLOVA_BENCH_OUT (or the temporary folder)."""
import os
import statistics
import tempfile
import time

import xlwt


def save(products, path):
    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("Sheet1")
    bold = xlwt.easyxf("font: bold on")
    money = xlwt.easyxf(num_format_str="#,##0.00")
    sheet.write_merge(0, 0, 0, 7, "MASTER BARANG", bold)
    for c, h in enumerate(["Kode", "Nama", "Satuan", "Harga", "Stok", "Gudang", "Aktif", "Diskon"]):
        sheet.write(2, c, h, bold)
    units = ["PCS", "BOX", "KRT"]
    for i in range(products):
        r = 3 + i
        row = sheet.row(r)
        row.write(0, "BRG-%d" % (100000 + i))
        row.write(1, "Produk nomor %d kemasan sedang" % i)
        row.write(2, units[i % 3])
        row.write(3, 1500.0 + i * 12.75, money)
        row.write(4, i % 500)
        row.write(5, "GD01")
        row.write(6, i % 7 != 0)
        row.write(7, 0.1 * (i % 4))
    for c in range(8):
        sheet.col(c).width = 16 * 256
    book.save(path)


def main():
    out = os.environ.get("PLOVA_BENCH_OUT") or tempfile.gettempdir()
    for products in (10000, 60000):
        path = os.path.join(out, "bench_xlwt_save_%d.xls" % products)
        times = []
        for _ in range(3):
            t0 = time.perf_counter()
            save(products, path)
            times.append((time.perf_counter() - t0) * 1000.0)
        print("xlwt_build_and_save_%d_products_median: %.1f ms" % (products, statistics.median(times)))
        print("xlwt_save_%d_products_file_size: %d bytes" % (products, os.path.getsize(path)))


if __name__ == "__main__":
    main()
