"""Writes corpus_display.tsv: for every cell of the corpus's .ods files, what LibreOffice shows and
the text:p the file stores, for ods_corpus_display_test.cpp to hold the program's text against.

Usage: make_corpus_display.py CORPUS_DIR OUTPUT.tsv
Run it again when the corpus's .ods files change. It needs soffice (libreoffice-calc-nogui); the
test that reads its output does not. LibreOffice writes each sheet as CSV of the text its cells
show (en-US), with a profile of its own in a temporary folder.

Each line: file, sheet, cell (A1), LibreOffice's text, the stored text:p; tabs, newlines and
backslashes in texts written as \\t, \\n and \\\\.
"""
import csv
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zipfile

OFFICE = 'urn:oasis:names:tc:opendocument:xmlns:office:1.0'
TABLE = 'urn:oasis:names:tc:opendocument:xmlns:table:1.0'
TEXT = 'urn:oasis:names:tc:opendocument:xmlns:text:1.0'

# Refused by the program (password-protected; 10^18 repeated cells): nothing to compare.
SKIPPED = {'calamine__pass_protected.ods', 'calamine__issue_594_dos.ods'}
MAX_CELLS = 100000


def q(ns, local):
    return '{%s}%s' % (ns, local)


def column_letters(column):
    letters = ''
    while column:
        column, rest = divmod(column - 1, 26)
        letters = chr(65 + rest) + letters
    return letters


def paragraph_text(element):
    out = element.text or ''
    for child in element:
        if child.tag == q(TEXT, 's'):
            out += ' ' * int(child.get(q(TEXT, 'c'), '1'))
        elif child.tag == q(TEXT, 'tab'):
            out += '\t'
        elif child.tag == q(TEXT, 'line-break'):
            out += '\n'
        elif child.tag != q(OFFICE, 'annotation'):
            out += paragraph_text(child)
        out += child.tail or ''
    return out


def rows_of(table):
    for child in table:
        if child.tag == q(TABLE, 'table-row'):
            yield child
        elif child.tag in (q(TABLE, 'table-rows'), q(TABLE, 'table-header-rows'), q(TABLE, 'table-row-group')):
            yield from rows_of(child)


def stored_texts(path):
    """{sheet: {(row, column): text:p}} for the cells that hold a value or text."""
    with zipfile.ZipFile(path) as package:
        root = ET.fromstring(package.read('content.xml'))
    sheets = {}
    for table in root.iter(q(TABLE, 'table')):
        cells = {}
        row = 1
        for row_element in rows_of(table):
            rows = int(row_element.get(q(TABLE, 'number-rows-repeated'), '1'))
            column = 1
            for cell in row_element:
                if cell.tag not in (q(TABLE, 'table-cell'), q(TABLE, 'covered-table-cell')):
                    continue
                columns = int(cell.get(q(TABLE, 'number-columns-repeated'), '1'))
                paragraphs = [paragraph_text(p) for p in cell if p.tag == q(TEXT, 'p')]
                if paragraphs or cell.get(q(OFFICE, 'value-type')):
                    if rows * columns > MAX_CELLS:
                        raise SystemExit('%s: a run of %d cells' % (path, rows * columns))
                    for r in range(row, row + rows):
                        for c in range(column, column + columns):
                            cells[(r, c)] = '\n'.join(paragraphs)
                column += columns
            row += rows
        sheets[table.get(q(TABLE, 'name'))] = cells
    return sheets


def escaped(text):
    return text.replace('\\', '\\\\').replace('\t', '\\t').replace('\n', '\\n')


def main():
    corpus, output = sys.argv[1], sys.argv[2]
    names = sorted(n for n in os.listdir(corpus) if n.endswith('.ods') and n not in SKIPPED)
    lines = []
    with tempfile.TemporaryDirectory() as work:
        # Comma, double quotes, UTF-8, en-US, every sheet to a file of its own, cells as shown.
        subprocess.run(['soffice', '-env:UserInstallation=file://' + os.path.join(work, 'profile'), '--headless',
                        '--convert-to', 'csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,true,true,false,false,-1',
                        '--outdir', work] + [os.path.join(corpus, n) for n in names],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for name in names:
            stem = name[:-len('.ods')]
            for sheet, stored in stored_texts(os.path.join(corpus, name)).items():
                shown = {}
                with open(os.path.join(work, '%s-%s.csv' % (stem, sheet)), encoding='utf-8', newline='') as f:
                    for r, fields in enumerate(csv.reader(f), 1):
                        for c, field in enumerate(fields, 1):
                            if field:
                                shown[(r, c)] = field
                for r, c in sorted(set(stored) | set(shown)):
                    lines.append('\t'.join([name, sheet, column_letters(c) + str(r), escaped(shown.get((r, c), '')),
                                            escaped(stored.get((r, c), ''))]))
    with open(output, 'w', encoding='utf-8', newline='\n') as f:
        f.write('# file\tsheet\tcell\tLibreOffice shows\tstored text:p (make_corpus_display.py)\n')
        f.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
