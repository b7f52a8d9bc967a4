#!/usr/bin/python3
"""Writes the hand-made spreadsheet seeds of the ods fuzzer into seeds/ods/.

Each seed shows one thing the .ods reader and writer must get through: every value type with the
data styles that show it, repeated rows and cells (in row groups, up to the sheet's last row), the
null date with the active and hidden tables of settings.xml, namespace prefixes other than the usual
ones, and a content.xml large enough to be read in two halves. Run it after changing it; the output
is committed.
"""
import pathlib
import re
import zipfile

HEAD = '<?xml version="1.0" encoding="UTF-8"?>\n'
URIS = {
    "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
    "style": "urn:oasis:names:tc:opendocument:xmlns:style:1.0",
    "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0",
    "table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
    "fo": "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0",
    "number": "urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0",
    "of": "urn:oasis:names:tc:opendocument:xmlns:of:1.2",
    "config": "urn:oasis:names:tc:opendocument:xmlns:config:1.0",
    "dc": "http://purl.org/dc/elements/1.1/",
    "calcext": "urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0",
}
MIMETYPE = "application/vnd.oasis.opendocument.spreadsheet"


def declarations():
    return " ".join(f'xmlns:{name}="{uri}"' for name, uri in URIS.items())


DATA_STYLES = (
    '<number:number-style style:name="N2"><number:number number:decimal-places="2" number:min-decimal-places="2" '
    'number:min-integer-digits="1" number:grouping="true"/><number:text> in</number:text></number:number-style>'
    '<number:number-style style:name="N3P"><number:number number:decimal-places="3" number:min-integer-digits="1"/>'
    '</number:number-style>'
    '<number:number-style style:name="N3"><style:text-properties fo:color="#ff0000"/><number:text>-</number:text>'
    '<number:number number:decimal-places="3" number:min-integer-digits="1"/>'
    '<style:map style:condition="value()&gt;=0" style:apply-style-name="N3P"/></number:number-style>'
    '<number:number-style style:name="N4"><number:scientific-number number:decimal-places="2" '
    'number:min-integer-digits="1" number:min-exponent-digits="2"/></number:number-style>'
    '<number:number-style style:name="N5"><number:fraction number:min-integer-digits="0" '
    'number:min-numerator-digits="1" number:min-denominator-digits="1"/></number:number-style>'
    '<number:number-style style:name="N6"><number:number number:decimal-places="1" number:min-integer-digits="1">'
    '<number:embedded-text number:position="1">-</number:embedded-text></number:number></number:number-style>'
    '<number:percentage-style style:name="P1"><number:number number:decimal-places="1" '
    'number:min-integer-digits="1"/><number:text>%</number:text></number:percentage-style>'
    '<number:currency-style style:name="C1"><number:currency-symbol number:language="en" number:country="US">$'
    '</number:currency-symbol><number:number number:decimal-places="2" number:min-integer-digits="1" '
    'number:grouping="true"/></number:currency-style>'
    '<number:date-style style:name="D1"><number:year number:style="long"/><number:text>-</number:text>'
    '<number:month number:style="long"/><number:text>-</number:text><number:day number:style="long"/>'
    '</number:date-style>'
    '<number:time-style style:name="T1" number:truncate-on-overflow="false"><number:hours/><number:text>:'
    '</number:text><number:minutes number:style="long"/><number:text>:</number:text>'
    '<number:seconds number:style="long" number:decimal-places="2"/></number:time-style>'
    '<number:boolean-style style:name="B1"><number:boolean/></number:boolean-style>'
    '<number:text-style style:name="X1"><number:text>[</number:text><number:text-content/><number:text>]'
    '</number:text></number:text-style>'
)
CELL_STYLES = "".join(
    f'<style:style style:name="ce{name}" style:family="table-cell" style:parent-style-name="Default" '
    f'style:data-style-name="{name}"/>' for name in ("N2", "N3", "N4", "N5", "N6", "P1", "C1", "D1", "T1", "B1", "X1"))


def cell(value_type, value=None, text=None, style=None, extra=""):
    attributes = f' table:style-name="ce{style}"' if style else ""
    if value_type == "date":
        attributes += f' office:value-type="date" office:date-value="{value}"'
    elif value_type == "time":
        attributes += f' office:value-type="time" office:time-value="{value}"'
    elif value_type == "boolean":
        attributes += f' office:value-type="boolean" office:boolean-value="{value}"'
    elif value_type == "string":
        attributes += ' office:value-type="string"'
    elif value_type:
        attributes += f' office:value-type="{value_type}" office:value="{value}"'
        if value_type == "currency":
            attributes += ' office:currency="USD"'
    if value_type:
        attributes += f' calcext:value-type="{value_type}"'
    body = f"<text:p>{text}</text:p>" if text is not None else ""
    return f"<table:table-cell{attributes}{extra}>{body}</table:table-cell>"


def content(tables, prefixes=None, null_date=None):
    settings = ""
    if null_date:
        settings = (f'<table:calculation-settings><table:null-date table:date-value="{null_date}"/>'
                    "</table:calculation-settings>")
    body = "".join(tables)
    xml = (HEAD + f'<office:document-content {declarations()} office:version="1.3"><office:automatic-styles>'
           '<style:style style:name="ta1" style:family="table"><style:table-properties table:display="true"/>'
           '</style:style><style:style style:name="ta2" style:family="table"><style:table-properties '
           'table:display="false"/></style:style>' + DATA_STYLES + CELL_STYLES +
           f"</office:automatic-styles><office:body><office:spreadsheet>{settings}{body}"
           "</office:spreadsheet></office:body></office:document-content>")
    for name, prefix in (prefixes or {}).items():
        xml = re.sub(rf"(?<=[<\s/]){name}:", f"{prefix}:", xml).replace(f'xmlns:{name}="', f'xmlns:{prefix}="')
    return xml


def table(name, rows, style="ta1", columns='<table:table-column table:number-columns-repeated="1024"/>'):
    return f'<table:table table:name="{name}" table:style-name="{style}">{columns}{rows}</table:table>'


def row(*cells, repeat=1, extra=""):
    attributes = f' table:number-rows-repeated="{repeat}"' if repeat > 1 else ""
    return f"<table:table-row{attributes}{extra}>{''.join(cells)}</table:table-row>"


def empty(count=1):
    return f'<table:table-cell table:number-columns-repeated="{count}"/>' if count > 1 else "<table:table-cell/>"


STYLES = (HEAD + f'<office:document-styles {declarations()} office:version="1.3"><office:styles>'
          '<style:default-style style:family="table-cell"/>'
          '<style:style style:name="Default" style:family="table-cell"/></office:styles></office:document-styles>')
MANIFEST = (HEAD + '<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" '
            f'manifest:version="1.3"><manifest:file-entry manifest:full-path="/" manifest:media-type="{MIMETYPE}"/>'
            '<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>'
            '<manifest:file-entry manifest:full-path="styles.xml" manifest:media-type="text/xml"/>'
            '<manifest:file-entry manifest:full-path="settings.xml" manifest:media-type="text/xml"/>'
            "</manifest:manifest>")


def settings(active):
    return (HEAD + f'<office:document-settings {declarations()} office:version="1.3"><office:settings>'
            '<config:config-item-set config:name="ooo:view-settings"><config:config-item-map-indexed '
            'config:name="Views"><config:config-item-map-entry><config:config-item config:name="ActiveTable" '
            f'config:type="string">{active}</config:config-item></config:config-item-map-entry>'
            "</config:config-item-map-indexed></config:config-item-set></office:settings></office:document-settings>")


def write(path, content_xml, active="Sheet1", styles_xml=STYLES):
    with zipfile.ZipFile(path, "w") as package:
        for name, data, method in (("mimetype", MIMETYPE, zipfile.ZIP_STORED),
                                   ("content.xml", content_xml, zipfile.ZIP_DEFLATED),
                                   ("styles.xml", styles_xml, zipfile.ZIP_DEFLATED),
                                   ("settings.xml", settings(active), zipfile.ZIP_DEFLATED),
                                   ("META-INF/manifest.xml", MANIFEST, zipfile.ZIP_DEFLATED)):
            info = zipfile.ZipInfo(name, (2024, 1, 1, 0, 0, 0))
            info.compress_type = method
            package.writestr(info, data)


EVERY_KIND = table("Sheet1", "".join([
    row(cell("float", "12", "12"), cell("float", "2.5", "2.50 in", "N2"), cell("float", "-4", "-4.000", "N3"),
        cell("float", "12345", "1.23E+04", "N4"), cell("float", "0.5", "1/2", "N5"), cell("float", "1234", "1-234", "N6")),
    row(cell("percentage", "0.25", "25.0%", "P1"), cell("currency", "3", "$3.00", "C1"),
        cell("date", "2024-02-29", "2024-02-29", "D1"), cell("date", "2024-02-29T12:30:00", "29.02.24"),
        cell("time", "PT10H10M10.123456S", "10:10:10.12", "T1"), cell("time", "-P1DT2H", "-26:00:00", "T1")),
    row(cell("boolean", "true", "TRUE", "B1"), cell("string", text='0042<text:s text:c="2"/>x<text:tab/>'
                                                 '<text:line-break/><text:span>y</text:span>', style="X1"),
        cell("string", extra=' office:string-value="12.5"', text="ignored"), cell(None, text="1,5"),
        '<table:table-cell table:formula="of:=1/0" office:value-type="float" office:value="7" '
        'calcext:value-type="error"><text:p>#DIV/0!</text:p></table:table-cell>',
        cell("float", "24", "24", extra=' table:formula="of:=[.A1]*2"')),
    row(cell("float", "9", "9", extra=' table:number-columns-spanned="2" table:number-rows-spanned="2"'),
        '<table:covered-table-cell office:value-type="float" office:value="5" calcext:value-type="float">'
        "<text:p>5</text:p></table:covered-table-cell>",
        cell("float", "6", "6", extra=' table:formula="of:=MMULT([.A1:.B2];[.A1:.B2])" '
                                      'table:number-matrix-columns-spanned="2" table:number-matrix-rows-spanned="2"'),
        cell("float", "7", "7"),
        '<table:table-cell office:value-type="float" office:value="8" calcext:value-type="float">'
        '<office:annotation><dc:creator>A</dc:creator><text:p>note</text:p></office:annotation>'
        "<text:p>8</text:p></table:table-cell>"),
    row('<table:covered-table-cell table:number-columns-repeated="2"/>', cell("float", "6", "6"), cell("float", "7", "7")),
    row(empty(), repeat=1048571),
]))

REPEATS = table("Runs", "".join([
    row(cell("float", "2", "2", extra=' table:number-columns-repeated="4"'), empty(1020), repeat=3),
    '<table:table-row-group><table:table-header-rows>' +
    row(cell("string", text="head"), cell("float", "1.5", "1.50 in", "N2", ' table:number-columns-repeated="2"')) +
    "</table:table-header-rows>" +
    row(empty(3), cell("float", "3", "3"), extra=' table:default-cell-style-name="ceN2"') + "</table:table-row-group>",
    row(empty(), repeat=1048560),
    row(cell("float", "1", "1"), empty(16382), cell("float", "4", "4")),
    row(empty(), repeat=10),
]), columns='<table:table-column table:number-columns-repeated="2" table:default-cell-style-name="ceP1"/>'
             '<table:table-column table:number-columns-repeated="16382"/>')

NULL_DATE = content([
    table("Hidden", row(cell("float", "1", "1")), style="ta2"),
    table("Sheet1", row(cell("date", "2024-01-01", "2024-01-01", "D1"), cell("float", "45000", "45000", "D1"),
                        cell("time", "PT36H", "36:00:00", "T1"))),
    table("Empty", ""),
], null_date="1904-01-01")

PREFIXED = content([EVERY_KIND], prefixes={"table": "t", "office": "o", "text": "p"})


def large_rows():
    """Just over the size from which content.xml is read in two halves side by side."""
    rows = []
    for r in range(1, 8501):
        cells = [cell("float", f"{r}.5", f"{r}.50 in", "N2" if r % 2 else None), cell("string", text=f"s{r}"),
                 cell("date", "2024-02-29", "2024-02-29", "D1")]
        if r % 10 == 0:
            cells.append(cell("float", str(2 * r), str(2 * r), extra=f' table:formula="of:=[.A{r}]*2"'))
        if r % 7 == 0:
            cells.append(cell("float", "3", "3", extra=' table:number-columns-repeated="3"'))
        rows.append(row(*cells, repeat=2 if r % 100 == 0 else 1))
    rows.append(row(empty(1024), repeat=1000))
    return content([table("Sheet1", "".join(rows)), table("Second", row(cell("float", "1", "1")))])


if __name__ == "__main__":
    out = pathlib.Path(__file__).resolve().parent / "ods"
    out.mkdir(exist_ok=True)
    write(out / "every_kind.ods", content([EVERY_KIND]))
    write(out / "repeats.ods", content([REPEATS]), active="Runs")
    write(out / "null_date_and_active.ods", NULL_DATE)
    write(out / "prefixes.ods", PREFIXED)
    write(out / "large_rows.ods", large_rows())
