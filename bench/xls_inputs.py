"""The bench's inputs as .xls workbooks, made once: LibreOffice saves them as Excel 97-2003.

Usage: <debian-python3> xls_inputs.py INPUTS OUT
INPUTS holds small.xlsx, large.xlsx and many/ from ../shared/bench/make_workbooks.py. An .xls
sheet holds 65,536 rows, so large.xlsx's Measurements (100,000 rows) is first split into
"Measurements" and "Measurements 2" of 50,000 rows each (values and number formats kept; the
Summary sheet as it is). One soffice process, with a profile of its own, converts every file.
"""
import os
import shutil
import subprocess
import sys
import tempfile

import openpyxl
from openpyxl.cell import WriteOnlyCell


def split_large(source, target):
    book = openpyxl.load_workbook(source, read_only=False)
    out = openpyxl.Workbook(write_only=True)
    for sheet in book.worksheets:
        parts = [(sheet.title, 1, sheet.max_row)]
        if sheet.max_row > 65536:
            half = sheet.max_row // 2
            parts = [(sheet.title, 1, half), (sheet.title + ' 2', half + 1, sheet.max_row)]
        for title, first, last in parts:
            written = out.create_sheet(title)
            for row in sheet.iter_rows(min_row=first, max_row=last):
                cells = []
                for cell in row:
                    copy = WriteOnlyCell(written, value=cell.value)
                    copy.number_format = cell.number_format
                    cells.append(copy)
                written.append(cells)
    out.save(target)


def main():
    inputs, out = sys.argv[1:3]
    os.makedirs(os.path.join(out, 'many'), exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        split = os.path.join(work, 'large.xlsx')
        split_large(os.path.join(inputs, 'large.xlsx'), split)
        profile = 'file://' + os.path.join(work, 'profile')
        convert = ['soffice', '-env:UserInstallation=' + profile, '--headless', '--convert-to', 'xls']
        subprocess.run(convert + ['--outdir', out, os.path.join(inputs, 'small.xlsx'), split], check=True,
                       stdout=subprocess.DEVNULL)
        many = sorted(os.path.join(inputs, 'many', name) for name in os.listdir(os.path.join(inputs, 'many')))
        subprocess.run(convert + ['--outdir', os.path.join(out, 'many')] + many, check=True,
                       stdout=subprocess.DEVNULL)


if __name__ == '__main__':
    main()
