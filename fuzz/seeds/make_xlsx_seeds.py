#!/usr/bin/python3
"""Writes the hand-made workbook seeds of the workbook fuzzers into seeds/xlsx/.

Each seed is small and shows one thing a reader must get through: every kind of cell, the parts
found by relationships, escapes, the 1904 date system, sparse and far cells, unusual prefixes.
Run it after changing it; the output is committed.
"""
import pathlib
import zipfile

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG = "http://schemas.openxmlformats.org/package/2006/relationships"
CT = "http://schemas.openxmlformats.org/package/2006/content-types"
SHEET_TYPE = REL + "/worksheet"
HEAD = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'


def content_types(sheets, extra=""):
    overrides = "".join(
        f'<Override PartName="/xl/worksheets/sheet{i}.xml" '
        'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
        for i in range(1, sheets + 1))
    return (HEAD + f'<Types xmlns="{CT}">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/>'
            '<Override PartName="/xl/workbook.xml" '
            'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
            '<Override PartName="/xl/sharedStrings.xml" '
            'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
            '<Override PartName="/xl/styles.xml" '
            'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>'
            + overrides + extra + '</Types>')


ROOT_RELS = (HEAD + f'<Relationships xmlns="{PKG}">'
             f'<Relationship Id="rId1" Type="{REL}/officeDocument" Target="xl/workbook.xml"/></Relationships>')


def workbook(sheets, active=0, pr="", hidden=()):
    state = ' state="hidden"'
    entries = "".join(f'<sheet name="{name}" sheetId="{i}" r:id="rId{i}"{state if name in hidden else ""}/>'
                      for i, name in enumerate(sheets, 1))
    return (HEAD + f'<workbook xmlns="{MAIN}" xmlns:r="{REL}">{pr}'
            f'<bookViews><workbookView activeTab="{active}"/></bookViews><sheets>{entries}</sheets></workbook>')


def workbook_rels(sheets, target_prefix=""):
    n = len(sheets)
    rels = "".join(f'<Relationship Id="rId{i}" Type="{SHEET_TYPE}" Target="{target_prefix}worksheets/sheet{i}.xml"/>'
                   for i in range(1, n + 1))
    rels += (f'<Relationship Id="rId{n + 1}" Type="{REL}/sharedStrings" Target="{target_prefix}sharedStrings.xml"/>'
             f'<Relationship Id="rId{n + 2}" Type="{REL}/styles" Target="{target_prefix}styles.xml"/>')
    return HEAD + f'<Relationships xmlns="{PKG}">{rels}</Relationships>'


def shared_strings(strings):
    items = "".join(f"<si>{s}</si>" for s in strings)
    return HEAD + f'<sst xmlns="{MAIN}" count="{len(strings)}" uniqueCount="{len(strings)}">{items}</sst>'


STYLES = (HEAD + f'<styleSheet xmlns="{MAIN}"><numFmts count="5">'
          '<numFmt numFmtId="164" formatCode="0.000"/>'
          '<numFmt numFmtId="165" formatCode="yyyy\\-mm\\-dd hh:mm"/>'
          '<numFmt numFmtId="166" formatCode="#,##0.00 &quot;in&quot;;[Red]\\(#,##0.00\\)"/>'
          '<numFmt numFmtId="167" formatCode="# ?/?"/>'
          '<numFmt numFmtId="168" formatCode="[$&#8364;-407]#,##0.00"/></numFmts>'
          '<fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>'
          '<fills count="1"><fill><patternFill patternType="none"/></fill></fills><borders count="1"><border/></borders>'
          '<cellStyleXfs count="1"><xf/></cellStyleXfs><cellXfs count="9">'
          '<xf numFmtId="0"/><xf numFmtId="164"/><xf numFmtId="165"/><xf numFmtId="166"/><xf numFmtId="167"/>'
          '<xf numFmtId="10"/><xf numFmtId="49"/><xf numFmtId="168"/><xf numFmtId="14"/>'
          '</cellXfs></styleSheet>')


def sheet(rows, extra_before="", extra_after=""):
    return HEAD + f'<worksheet xmlns="{MAIN}" xmlns:r="{REL}">{extra_before}<sheetData>{rows}</sheetData>{extra_after}</worksheet>'


def package(name, parts):
    path = pathlib.Path(__file__).parent / "xlsx" / name
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for part, text in parts:
            info = zipfile.ZipInfo(part, date_time=(2021, 8, 31, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, text.encode("utf-8") if isinstance(text, str) else text)


def book(name, sheets, strings, active=0, pr="", hidden=(), target_prefix="", extra_parts=(), extra_types=""):
    parts = [("[Content_Types].xml", content_types(len(sheets), extra_types)), ("_rels/.rels", ROOT_RELS),
             ("xl/workbook.xml", workbook([s[0] for s in sheets], active, pr, hidden)),
             ("xl/_rels/workbook.xml.rels", workbook_rels(sheets, target_prefix)),
             ("xl/sharedStrings.xml", shared_strings(strings)), ("xl/styles.xml", STYLES)]
    parts += [(f"xl/worksheets/sheet{i}.xml", body) for i, (_, body) in enumerate(sheets, 1)]
    package(name, parts + list(extra_parts))


def main():
    every_kind = sheet(
        '<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1"><v>10</v></c><c r="C1" s="1"><v>2.5</v></c>'
        '<c r="D1" t="b"><v>1</v></c><c r="E1" t="e"><v>#N/A</v></c><c r="F1" t="inlineStr"><is><t>12</t></is></c>'
        '<c r="G1" t="str"><f>"4"&amp;"2"</f><v>42</v></c><c r="H1"><f>B1*2</f><v>20</v></c></row>'
        '<row r="2"><c r="A2" s="2"><v>45000.75</v></c><c r="B2" s="3"><v>-1234.5</v></c><c r="C2" s="4"><v>0.75</v></c>'
        '<c r="D2" s="5"><v>0.125</v></c><c r="E2" s="6"><v>7</v></c><c r="F2" s="7"><v>99.5</v></c>'
        '<c r="G2" t="s"><v>1</v></c><c r="H2" s="8"><v>60</v></c></row>',
        '<dimension ref="A1:H2"/><sheetViews><sheetView workbookViewId="0"/></sheetViews>',
        '<mergeCells count="1"><mergeCell ref="A3:B3"/></mergeCells>')
    book("every_kind.xlsx", [("Lengths", every_kind)], ["<t>Length</t>", "<t xml:space=\"preserve\"> 0042 </t>"])

    first = sheet('<row r="1"><c r="A1"><v>1</v></c></row>')
    second = sheet('<row r="2"><c r="B2"><v>2</v></c><c r="C2"><v>3</v></c></row>')
    hidden = sheet('<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1"><v>4</v></c></row>')
    book("active_and_hidden.xlsx", [("First", first), ("Second &amp; more", second), ("Hidden", hidden)], ["<t>x</t>"],
         active=1, hidden=("Hidden",))

    dates = sheet('<row r="1"><c r="A1" s="2"><v>0</v></c><c r="B1" s="8"><v>1462</v></c>'
                  '<c r="C1" s="2"><v>-1</v></c><c r="D1"><v>3</v></c></row>')
    book("date1904.xlsx", [("Dates", dates)], [], pr='<workbookPr date1904="1"/>')

    escapes = sheet('<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" t="s"><v>2</v></c>'
                    '<c r="D1" t="inlineStr"><is><r><t>1</t></r><r><rPr><b/></rPr><t>5</t></r></is></c></row>')
    book("escapes.xlsx", [("Text", escapes)],
         ["<t>a_x000D_b_x0009_c &amp; &#x263A;</t>", "<r><t>1</t></r><r><rPr><i/></rPr><t>0</t></r>",
          "<t>_x005F_x0041_ _xD800_</t>"])

    sparse = sheet('<row><c><v>1</v></c><c><v>2</v></c></row><row r="5" spans="1:3"><c r="C5"><v>3</v></c></row>'
                   '<row r="1048576"><c r="XFD1048576"><v>4</v></c></row>',
                   '<dimension ref="A1:XFD1048576"/>')
    book("sparse_and_far.xlsx", [("Far", sparse)], [])

    prefixed = ('<?xml version="1.0"?>\n'
                f'<x:worksheet xmlns:x="{MAIN}"><x:sheetData><x:row r="1"><x:c r="A1"><x:v>2.54</x:v></x:c>'
                '<x:c r="B1" t="s"><x:v>0</x:v></x:c></x:row></x:sheetData></x:worksheet>')
    book("prefixes_and_absolute_targets.xlsx", [("Prefixed", prefixed)], ["<t>in</t>"], target_prefix="/xl/")

    macro = sheet('<row r="1"><c r="A1"><v>12</v></c></row>')
    book("macro.xlsm", [("Sheet1", macro)], [],
         extra_parts=[("xl/vbaProject.bin", bytes(range(256)) * 4)],
         extra_types='<Default Extension="bin" ContentType="application/vnd.ms-office.vbaProject"/>')


if __name__ == "__main__":
    main()
