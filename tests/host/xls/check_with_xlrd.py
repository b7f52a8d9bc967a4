"""Reads an .xls file before and after conversion with xlrd and olefile, independent readers.

Usage: check_with_xlrd.py ORIGINAL CONVERTED CELLS.tsv
CELLS.tsv lists the converted cells: sheet, row, column (1-based), the new number as text.
Exits 1 and says what differs when anything but the listed cells' values changed, or a
listed cell does not hold its number; every stream but the workbook stream must be as it was,
and the compound file's directory (names, types, CLSIDs, times) must be the same.
"""
import sys

import olefile
import xlrd


def directory(ole):
    entries = []
    for entry in ole.direntries:
        if entry is None:
            continue
        entries.append((entry.name, entry.entry_type, entry.clsid, entry.createTime, entry.modifyTime,
                        entry.dwUserFlags))
    return entries


def main():
    original, converted, listing = sys.argv[1:4]
    expected = {}
    with open(listing, encoding='utf-8') as cells:
        for line in cells:
            sheet, row, column, value = line.rstrip('\n').split('\t')
            expected[(sheet, int(row) - 1, int(column) - 1)] = float(value)
    problems = []

    before, after = olefile.OleFileIO(original), olefile.OleFileIO(converted)
    if directory(before) != directory(after):
        problems.append('the compound file directory changed')
    for path in before.listdir(streams=True, storages=False):
        name = '/'.join(path)
        if name.lower() in ('workbook', 'book'):
            continue
        if before.openstream(path).read() != after.openstream(path).read():
            problems.append('stream %s changed' % name)

    old, new = xlrd.open_workbook(original), xlrd.open_workbook(converted)
    if old.sheet_names() != new.sheet_names():
        problems.append('sheets differ: %r %r' % (old.sheet_names(), new.sheet_names()))
    seen = set()
    for sheet_old, sheet_new in zip(old.sheets(), new.sheets()):
        rows = max(sheet_old.nrows, sheet_new.nrows)
        for row in range(rows):
            columns = max(sheet_old.row_len(row) if row < sheet_old.nrows else 0,
                          sheet_new.row_len(row) if row < sheet_new.nrows else 0)
            for column in range(columns):
                def cell(sheet):
                    if row < sheet.nrows and column < sheet.row_len(row):
                        c = sheet.cell(row, column)
                        return c.ctype, c.value
                    return xlrd.XL_CELL_EMPTY, ''
                was, now = cell(sheet_old), cell(sheet_new)
                key = (sheet_new.name, row, column)
                if key in expected:
                    seen.add(key)
                    number = now[0] in (xlrd.XL_CELL_NUMBER, xlrd.XL_CELL_DATE)
                    if not number or now[1] != expected[key]:
                        problems.append('%s!R%dC%d holds %r, not %r' % (key[0], row + 1, column + 1, now,
                                                                        expected[key]))
                elif was != now:
                    problems.append('%s!R%dC%d changed from %r to %r' % (key[0], row + 1, column + 1, was, now))
    for key in set(expected) - seen:
        problems.append('%s!R%dC%d was not found' % (key[0], key[1] + 1, key[2] + 1))
    for problem in problems[:20]:
        print(problem)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
