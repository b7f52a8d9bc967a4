#!/usr/bin/python3
"""Builds the sample workbooks shipped in Samples/.

    tools/make_samples.py                 # writes Samples/*.xlsx
    tools/make_samples.py --out DIR       # writes them into DIR
    tools/make_samples.py --check DIR     # exit 0 when DIR holds exactly what this script makes

The output is byte for byte reproducible: fixed document dates, fixed zip entry dates and order.
Bytes are only promised with the openpyxl of Debian 12 (python3-openpyxl), which --check asks for;
with another version it exits 77 (skipped).

openpyxl writes formulas without a result, so each formula here carries the result that this script
works out from the same numbers, and it is written into the cell after saving; readers that do not
recalculate then still show it.
"""

import argparse
import datetime
import io
import os
import re
import sys
import zipfile

try:
    import openpyxl
    from openpyxl.styles import Font
except ImportError:  # --check then skips; building says what to install
    openpyxl = None

OPENPYXL_VERSION = "3.0.9"
DOCUMENT_TIME = datetime.datetime(2021, 8, 31, 12, 0, 0)
ZIP_TIME = (2021, 8, 31, 12, 0, 0)
DATE_FORMAT = "yyyy-mm-dd"
BOLD = Font(bold=True) if openpyxl else None


class Formula:
    """A formula and the result it gives."""

    def __init__(self, text, result):
        self.text = text
        self.result = result


def D(year, month, day):
    return datetime.date(year, month, day)


class Sheet:
    """Writes rows onto one worksheet and remembers the formula results."""

    def __init__(self, book, worksheet):
        self.book = book
        self.ws = worksheet

    def row(self, number, *values, bold=False):
        for column, value in enumerate(values, start=1):
            if value is None:
                continue
            cell = self.ws.cell(row=number, column=column)
            if isinstance(value, Formula):
                cell.value = "=" + value.text
                self.book.results[(self.ws.title, cell.coordinate)] = value.result
            else:
                cell.value = value
            if isinstance(value, datetime.date):
                cell.number_format = DATE_FORMAT
            if bold:
                cell.font = BOLD

    def widths(self, *widths):
        for column, width in enumerate(widths, start=1):
            self.ws.column_dimensions[openpyxl.utils.get_column_letter(column)].width = width


class Book:
    def __init__(self, title):
        self.wb = openpyxl.Workbook()
        self.wb.remove(self.wb.active)
        self.results = {}
        props = self.wb.properties
        props.title = title
        props.creator = "Quorvane"
        props.created = DOCUMENT_TIME
        props.modified = DOCUMENT_TIME

    def sheet(self, title):
        return Sheet(self, self.wb.create_sheet(title))

    def to_bytes(self):
        raw = io.BytesIO()
        self.wb.save(raw)
        return repack(raw.getvalue(), self.sheet_results())

    def sheet_results(self):
        """Formula results by worksheet part name."""
        parts = {}
        for index, ws in enumerate(self.wb.worksheets, start=1):
            part = "xl/worksheets/sheet%d.xml" % index
            parts[part] = {ref: result for (title, ref), result in self.results.items() if title == ws.title}
        return parts


def number_text(value):
    if isinstance(value, int) or float(value).is_integer():
        return str(int(value))
    return repr(float(value))


def with_results(xml, results):
    for ref, result in results.items():
        pattern = re.compile(r'(<c r="%s"[^>]*><f>[^<]*</f>)<v></v>' % ref)
        xml, count = pattern.subn(lambda m: "%s<v>%s</v>" % (m.group(1), number_text(result)), xml)
        if count != 1:
            raise SystemExit("make_samples: no empty formula result at %s" % ref)
    return xml


def repack(data, results):
    """The same package with formula results filled in and fixed entry dates."""
    out = io.BytesIO()
    with zipfile.ZipFile(io.BytesIO(data)) as source, zipfile.ZipFile(out, "w") as target:
        for entry in source.infolist():
            content = source.read(entry.filename)
            if entry.filename in results:
                content = with_results(content.decode("utf-8"), results[entry.filename]).encode("utf-8")
            info = zipfile.ZipInfo(entry.filename, date_time=ZIP_TIME)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 3
            info.external_attr = 0o644 << 16
            target.writestr(info, content)
    return out.getvalue()


def lengths():
    book = Book("Bookshelf cut list")
    s = book.sheet("Cut list")
    s.row(1, "Bookshelf cut list", bold=True)
    s.row(2, "All sizes in inches")
    s.row(4, "Part", "Length (in)", "Width (in)", "Thickness (in)", "Pieces", "Cut on", "Board length (in)",
          bold=True)
    parts = [
        ("Side panel", 72, 11.25, 0.75, 2, D(2021, 8, 2)),
        ("Shelf", 34.5, 11.25, 0.75, 5, D(2021, 8, 2)),
        ("Top", 36, 12, 0.75, 1, D(2021, 8, 3)),
        ("Kick plate", 34.5, 3.5, 0.75, 1, D(2021, 8, 3)),
        ("Back panel", 72, 36, 0.25, 1, D(2021, 8, 4)),
    ]
    first = 5
    for i, (name, length, width, thickness, pieces, cut_on) in enumerate(parts):
        r = first + i
        s.row(r, name, length, width, thickness, pieces, cut_on, Formula("B%d*E%d" % (r, r), length * pieces))
    last = first + len(parts) - 1
    total = sum(length * pieces for _, length, _, _, pieces, _ in parts)
    s.row(last + 2, "Total board length (in)", None, None, None, None, None,
          Formula("SUM(G%d:G%d)" % (first, last), total), bold=True)
    s.widths(26, 13, 12, 15, 8, 12, 19)

    notes = book.sheet("Notes")
    notes.row(1, "Wood", "White oak, planed")
    notes.row(2, "Finish", "Two coats of hard wax oil")
    notes.row(3, "Ordered", D(2021, 7, 28))
    notes.widths(12, 28)
    return book


def weights():
    book = Book("Parcel weights")
    s = book.sheet("Parcels")
    s.row(1, "Parcels shipped in August", bold=True)
    s.row(3, "Parcel", "Destination", "Pounds", "Ounces", "Shipped on", "Total (oz)", bold=True)
    parcels = [
        ("P-1041", "Lisbon", 3, 4, D(2021, 8, 9)),
        ("P-1042", "Oslo", 12, 0, D(2021, 8, 9)),
        ("P-1043", "Leeds", 0, 11.5, D(2021, 8, 11)),
        ("P-1044", "Dublin", 7, 8, D(2021, 8, 16)),
        ("P-1045", "Ghent", 25, 2, D(2021, 8, 20)),
    ]
    first = 4
    for i, (parcel, destination, pounds, ounces, shipped) in enumerate(parcels):
        r = first + i
        s.row(r, parcel, destination, pounds, ounces, shipped, Formula("C%d*16+D%d" % (r, r), pounds * 16 + ounces))
    last = first + len(parcels) - 1
    s.widths(10, 14, 9, 9, 12, 11)

    summary = book.sheet("Summary")
    total = sum(pounds * 16 + ounces for _, _, pounds, ounces, _ in parcels)
    summary.row(1, "Total weight (oz)", Formula("SUM(Parcels!F%d:F%d)" % (first, last), total))
    summary.row(2, "Heaviest parcel (lb)", Formula("MAX(Parcels!C%d:C%d)" % (first, last),
                                                   max(p[2] for p in parcels)))
    summary.widths(22, 10)
    return book


def volumes():
    book = Book("Tomato soup")
    s = book.sheet("Tomato soup")
    s.row(1, "Tomato soup for eight", bold=True)
    s.row(3, "Ingredient", "Amount (fl oz)", "Note", bold=True)
    ingredients = [
        ("Vegetable stock", 32, "warm"),
        ("Crushed tomatoes", 28, None),
        ("Single cream", 6, "stir in at the end"),
        ("Olive oil", 1.5, None),
        ("Lemon juice", 0.5, "to taste"),
    ]
    first = 4
    for i, (name, amount, note) in enumerate(ingredients):
        s.row(first + i, name, amount, note)
    last = first + len(ingredients) - 1
    s.row(last + 2, "Total", Formula("SUM(B%d:B%d)" % (first, last), sum(i[1] for i in ingredients)), bold=True)
    s.widths(20, 15, 22)

    batches = book.sheet("Batches")
    batches.row(1, "Batch", "Made on", "Quarts", "Cups", bold=True)
    made = [("Trial", D(2021, 8, 14), 2.125), ("Family lunch", D(2021, 8, 21), 4.25),
            ("Street party", D(2021, 8, 28), 8.5)]
    for i, (batch, made_on, quarts) in enumerate(made):
        r = 2 + i
        batches.row(r, batch, made_on, quarts, Formula("C%d*4" % r, quarts * 4))
    batches.widths(14, 12, 8, 8)
    return book


def temperatures():
    book = Book("Greenhouse temperatures")
    s = book.sheet("Greenhouse")
    s.row(1, "Greenhouse readings, August 2021 (\u00b0F)", bold=True)
    s.row(3, "Date", "6 am", "Noon", "6 pm", "Mean", "Note", bold=True)
    readings = [
        (D(2021, 8, 2), 58, 81, 72, None),
        (D(2021, 8, 3), 61.5, 86, 75, "Vents opened"),
        (D(2021, 8, 4), 63, 91.5, 79, "Shade cloth on"),
        (D(2021, 8, 5), 60, 84, 74.5, None),
        (D(2021, 8, 6), 55.5, 72, 66, "Rain"),
        (D(2021, 8, 9), 52, 69.5, 63, "Heater checked"),
        (D(2021, 8, 10), 57, 78, 70, None),
    ]
    first = 4
    for i, (day, morning, noon, evening, note) in enumerate(readings):
        r = first + i
        s.row(r, day, morning, noon, evening, Formula("AVERAGE(B%d:D%d)" % (r, r), (morning + noon + evening) / 3),
              note)
    last = first + len(readings) - 1
    s.row(last + 2, "Highest", None, Formula("MAX(C%d:C%d)" % (first, last), max(r[2] for r in readings)),
          bold=True)
    s.row(last + 3, "Lowest", Formula("MIN(B%d:B%d)" % (first, last), min(r[1] for r in readings)), bold=True)
    s.widths(12, 8, 8, 8, 18, 16)
    return book


SAMPLES = {
    "Cut list in inches.xlsx": lengths,
    "Parcel weights in pounds and ounces.xlsx": weights,
    "Recipe volumes in fluid ounces and quarts.xlsx": volumes,
    "Temperatures in Fahrenheit.xlsx": temperatures,
}


def build():
    return {name: make().to_bytes() for name, make in SAMPLES.items()}


def check(folder):
    if openpyxl is None or openpyxl.__version__ != OPENPYXL_VERSION:
        found = openpyxl.__version__ if openpyxl else "missing"
        print("make_samples: openpyxl %s, not %s: bytes not comparable" % (found, OPENPYXL_VERSION))
        return 77
    built = build()
    present = sorted(n for n in os.listdir(folder) if os.path.isfile(os.path.join(folder, n)))
    if present != sorted(built):
        print("make_samples: %s holds %s, expected %s" % (folder, present, sorted(built)))
        return 1
    for name, data in built.items():
        with open(os.path.join(folder, name), "rb") as f:
            if f.read() != data:
                print("make_samples: %s differs from what this script makes; run tools/make_samples.py" % name)
                return 1
    return 0


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    group = parser.add_mutually_exclusive_group()
    group.add_argument("--out", default=os.path.join(here, "..", "Samples"), help="folder to write into")
    group.add_argument("--check", metavar="DIR", help="compare DIR with what this script makes")
    args = parser.parse_args()
    if args.check:
        return check(args.check)
    if openpyxl is None:
        raise SystemExit("make_samples: needs openpyxl (Debian: python3-openpyxl)")
    os.makedirs(args.out, exist_ok=True)
    for name, data in build().items():
        with open(os.path.join(args.out, name), "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
