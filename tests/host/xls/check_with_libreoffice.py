"""Reads .xls files before and after conversion with LibreOffice, an independent application.

Usage: check_with_libreoffice.py WORKDIR CASE...
each CASE being ORIGINAL,CONVERTED,CELLS.tsv (CELLS.tsv as for check_with_xlrd.py). One soffice
process converts every file to .xlsx in WORKDIR, with a profile of its own there; openpyxl then
reads the values LibreOffice computed (to 15 significant digits, as it writes them). Every cell that holds a value and no formula must be as
it was, but for the listed cells, which must hold their new numbers. A CASE whose CELLS.tsv has
a line "formula<TAB>sheet<TAB>row<TAB>column<TAB>number" also checks that a formula cell shows
that number: the result recalculated from the converted cells, not the one cached in the file.
"""
import os
import subprocess
import sys

import openpyxl


def same_number(shown, expected):
    # LibreOffice writes numbers into .xlsx with 15 significant digits (83.82000000000001 becomes
    # 83.82); xlrd reads the exact bits.
    return isinstance(shown, (int, float)) and abs(shown - expected) <= 1e-14 * max(abs(expected), 1e-300)


def main():
    work = sys.argv[1]
    cases = [case.split(',') for case in sys.argv[2:]]
    files = []
    for index, (original, converted, _) in enumerate(cases):
        for role, path in (('before', original), ('after', converted)):
            link = os.path.join(work, '%d-%s.xls' % (index, role))
            if not os.path.exists(link):
                os.symlink(os.path.abspath(path), link)
            files.append(link)
    profile = 'file://' + os.path.join(os.path.abspath(work), 'profile')
    subprocess.run(['soffice', '-env:UserInstallation=' + profile, '--headless', '--convert-to', 'xlsx',
                    '--outdir', work] + files, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=600)
    problems = []
    for index, (original, converted, listing) in enumerate(cases):
        expected, formulas = {}, {}
        with open(listing, encoding='utf-8') as cells:
            for line in cells:
                fields = line.rstrip('\n').split('\t')
                if fields[0] == 'formula':
                    formulas[(fields[1], int(fields[2]), int(fields[3]))] = float(fields[4])
                else:
                    expected[(fields[0], int(fields[1]), int(fields[2]))] = float(fields[3])
        read = lambda role, values: openpyxl.load_workbook(os.path.join(work, '%d-%s.xlsx' % (index, role)),
                                                           data_only=values)
        before, after, shapes = read('before', True), read('after', True), read('after', False)
        for sheet in after.worksheets:
            old, shape = before[sheet.title], shapes[sheet.title]
            for row in sheet.iter_rows():
                for cell in row:
                    key = (sheet.title, cell.row, cell.column)
                    text = shape.cell(cell.row, cell.column).value
                    if key in expected:
                        if not same_number(cell.value, expected[key]):
                            problems.append('%s: %s!%s holds %r, not %r' % (converted, sheet.title,
                                                                           cell.coordinate, cell.value,
                                                                           expected[key]))
                    elif key in formulas:
                        if not same_number(cell.value, formulas[key]):
                            problems.append('%s: the formula in %s!%s shows %r, not %r' % (
                                converted, sheet.title, cell.coordinate, cell.value, formulas[key]))
                    elif not (isinstance(text, str) and text.startswith('=')):
                        was = old.cell(cell.row, cell.column).value
                        if was != cell.value:
                            problems.append('%s: %s!%s changed from %r to %r' % (converted, sheet.title,
                                                                                cell.coordinate, was,
                                                                                cell.value))
    for problem in problems[:30]:
        print(problem)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
