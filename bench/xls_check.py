"""What a conversion did to .xls workbooks, read with xlrd and olefile.

Usage: <debian-python3> xls_check.py FACTOR BEFORE AFTER   (two files, or two folders of them)
Prints, over all files: numbers multiplied by FACTOR (to 1e-12), numbers left as they were,
cells that changed otherwise, and the workbook streams' sizes before and after. Exits 1 when a
cell changed otherwise, or a sheet or cell appeared or went.
"""
import os
import sys

import olefile
import xlrd


def stream_size(path):
    ole = olefile.OleFileIO(path)
    for name in ('Workbook', 'Book'):
        if ole.exists(name):
            return ole.get_size(name)
    return 0


def compare(factor, before, after, counts):
    old, new = xlrd.open_workbook(before), xlrd.open_workbook(after)
    if old.sheet_names() != new.sheet_names():
        counts['other'] += 1
        return
    for a, b in zip(old.sheets(), new.sheets()):
        if (a.nrows, a.ncols) != (b.nrows, b.ncols):
            counts['other'] += 1
        for row in range(min(a.nrows, b.nrows)):
            for column in range(min(a.ncols, b.ncols)):
                x, y = a.cell(row, column), b.cell(row, column)
                if (x.ctype, x.value) == (y.ctype, y.value):
                    counts['same number' if x.ctype == xlrd.XL_CELL_NUMBER else 'same'] += 1
                elif y.ctype == xlrd.XL_CELL_NUMBER and x.ctype in (xlrd.XL_CELL_NUMBER, xlrd.XL_CELL_TEXT):
                    try:  # text that shows a number ("1,000", " 12") is converted on purpose
                        text = x.value.replace(',', '').strip() if x.ctype == xlrd.XL_CELL_TEXT else x.value
                        expected = float(text) * factor
                    except ValueError:
                        expected = None
                    if expected is not None and abs(y.value - expected) <= 1e-12 * max(abs(expected), 1e-300):
                        counts['converted'] += 1
                    else:
                        counts['other'] += 1
                else:
                    counts['other'] += 1
    counts['stream before'] += stream_size(before)
    counts['stream after'] += stream_size(after)


def main():
    factor, before, after = float(sys.argv[1]), sys.argv[2], sys.argv[3]
    counts = dict.fromkeys(['converted', 'same number', 'same', 'other', 'stream before', 'stream after'], 0)
    if os.path.isdir(before):
        for name in sorted(os.listdir(before)):
            compare(factor, os.path.join(before, name), os.path.join(after, name), counts)
    else:
        compare(factor, before, after, counts)
    print('converted %(converted)d, numbers left %(same number)d, other cells as they were %(same)d, '
          'changed otherwise %(other)d; workbook streams %(stream before)d -> %(stream after)d bytes' % counts)
    return 1 if counts['other'] else 0


if __name__ == '__main__':
    sys.exit(main())
