"""Reads a workbook before and after conversion with openpyxl, an independent reader, and checks
that the listed cells hold the converted numbers and that everything else is unchanged.

usage: check_with_openpyxl.py BEFORE AFTER CELLS.tsv [DIGITS]   (CELLS: sheet, row, column, number)

DIGITS: compare the converted numbers on that many significant digits, for files that went through
a writer that keeps no more (LibreOffice writes 15).
"""
import datetime
import sys

import openpyxl
from openpyxl.utils.datetime import to_excel


def number(value, epoch):
    if isinstance(value, bool):
        return None
    if isinstance(value, (int, float)):
        return float(value)
    if isinstance(value, (datetime.datetime, datetime.date, datetime.time, datetime.timedelta)):
        return float(to_excel(value, epoch))
    return None


def same(got, want, digits):
    if digits:
        return f"{got:.{digits - 1}e}" == f"{want:.{digits - 1}e}"
    return got == want


def main(before_path, after_path, cells_path, digits=None):
    digits = int(digits) if digits else None
    expected = {}
    with open(cells_path, encoding="utf-8") as cells:
        for line in cells:
            sheet, row, column, value = line.rstrip("\n").split("\t")
            expected[(sheet, int(row), int(column))] = float(value)
    before = openpyxl.load_workbook(before_path)
    after = openpyxl.load_workbook(after_path)
    problems = []
    if before.sheetnames != after.sheetnames:
        problems.append(f"sheets {before.sheetnames} became {after.sheetnames}")
    checked = 0
    for name in before.sheetnames:
        old, new = before[name], after[name]
        if not hasattr(old, "iter_rows"):
            continue
        places = {(c.row, c.column) for r in old.iter_rows() for c in r if c.value is not None}
        places |= {(c.row, c.column) for r in new.iter_rows() for c in r if c.value is not None}
        for row, column in sorted(places):
            a, b = old.cell(row, column), new.cell(row, column)
            where = f"{name}!{b.coordinate}"
            if b.number_format != a.number_format:
                problems.append(f"{where}: format {a.number_format!r} became {b.number_format!r}")
            if (name, row, column) in expected:
                want = expected[(name, row, column)]
                got = number(b.value, after.epoch)
                exact = isinstance(b.value, (int, float))
                if got is None or (not same(got, want, digits) if exact else abs(got - want) > 1e-6 * max(1.0, abs(want))):
                    problems.append(f"{where}: holds {b.value!r}, expected {want!r}")
                checked += 1
            elif a.value != b.value or a.data_type != b.data_type:
                problems.append(f"{where}: {a.value!r} became {b.value!r}")
    missing = [key for key in expected if key[0] not in before.sheetnames]
    if missing:
        problems.append(f"converted cells on unknown sheets: {missing[:3]}")
    for problem in problems[:20]:
        print(problem)
    print(f"{checked} converted cells checked, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:5]))
