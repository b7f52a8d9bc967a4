#!/usr/bin/python3
"""Writes the hand-made compound file seeds of cfb_fuzzer into seeds/cfb/.

Each seed is small and shows what a reader must get through: regular and mini streams, a storage
with its own tree, both sector sizes, chains that run backwards, a slot outside the tree and spare
slots. Every seed is read back with olefile before it is written. Run it after changing it; the
output is committed.
"""
import io
import pathlib
import struct

import olefile

END, FREE, FAT_SECTOR, NO_STREAM = 0xFFFFFFFE, 0xFFFFFFFF, 0xFFFFFFFD, 0xFFFFFFFF
ROOT, STORAGE, STREAM = 5, 1, 2


def data(length, seed):
    state = seed
    out = bytearray()
    for _ in range(length):
        state = (state * 1103515245 + 12345) & 0xFFFFFFFF
        out.append(state >> 24)
    return bytes(out)


def ceil_div(value, unit):
    return (value + unit - 1) // unit


def sort_key(name):
    return (len(name), name.upper())


def balance(nodes, kids, links):
    """Links the sorted kids into a balanced tree; returns its top."""
    if not kids:
        return NO_STREAM
    middle = len(kids) // 2
    top = kids[middle]
    links[top][0] = balance(nodes, kids[:middle], links)
    links[top][1] = balance(nodes, kids[middle + 1:], links)
    return top


def build(nodes, version=3, spare=0, backwards=False):
    """nodes: (name, type, parent, bytes, linked); nodes[0] is the root."""
    size = 512 if version == 3 else 4096
    links = [[NO_STREAM, NO_STREAM, NO_STREAM] for _ in nodes]
    for storage, node in enumerate(nodes):
        if node[1] != STREAM:
            kids = sorted((i for i, n in enumerate(nodes) if i and n[2] == storage and n[4]),
                          key=lambda i: sort_key(nodes[i][0]))
            links[storage][2] = balance(nodes, kids, links)

    mini, mini_fat, start = bytearray(), [], [END] * len(nodes)
    for i, (_, kind, _, body, _) in enumerate(nodes):
        if i and kind == STREAM and 0 < len(body) < 4096:
            start[i] = len(mini) // 64
            count = ceil_div(len(body), 64)
            mini_fat += [start[i] + k + 1 if k + 1 < count else END for k in range(count)]
            mini += body + bytes(count * 64 - len(body))
    slots = ceil_div(len(nodes) + spare, size // 128) * (size // 128)
    regular = [i for i, n in enumerate(nodes) if i and n[1] == STREAM and len(n[3]) >= 4096]
    counts = [ceil_div(slots * 128, size), ceil_div(len(mini_fat) * 4, size), ceil_div(len(mini), size)]
    counts += [ceil_div(len(nodes[i][3]), size) for i in regular]
    fat_sectors = 1
    while fat_sectors * size // 4 < sum(counts) + fat_sectors:
        fat_sectors += 1

    fat = [FAT_SECTOR] * fat_sectors
    sectors = {}
    firsts = []
    for part, count in enumerate(counts):
        first = len(fat)
        order = list(range(first, first + count))
        if backwards and part >= 3:
            order.reverse()
        fat += [FREE] * count
        for k, sector in enumerate(order):
            fat[sector] = order[k + 1] if k + 1 < count else END
        firsts.append(order[0] if count else END)
        sectors[part] = order
    fat += [FREE] * (fat_sectors * size // 4 - len(fat))
    for part, i in enumerate(regular, start=3):
        start[i] = firsts[part]

    directory = bytearray()
    for slot in range(slots):
        if slot >= len(nodes):
            directory += bytes(68) + struct.pack("<III", NO_STREAM, NO_STREAM, NO_STREAM) + bytes(48)
            continue
        name, kind, _, body, _ = nodes[slot]
        encoded = name.encode("utf-16-le")
        first, length = (firsts[2], len(mini)) if kind == ROOT else (start[slot], len(body))
        directory += (encoded + bytes(64 - len(encoded)) + struct.pack("<HBB", len(encoded) + 2, kind, 1) +
                      struct.pack("<III", *links[slot]) + bytes(16) + struct.pack("<IQQIQ", 0, 0, 0, first, length))
    parts = [directory, struct.pack(f"<{len(mini_fat)}I", *mini_fat), mini]
    parts += [nodes[i][3] for i in regular]

    header = bytearray(b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + bytes(16))
    header += struct.pack("<HHHHH6xIIIIIIIII", 0x3E, version, 0xFFFE, 9 if version == 3 else 12, 6,
                          0 if version == 3 else counts[0], fat_sectors, firsts[0], 0, 4096,
                          firsts[1] if counts[1] else END, counts[1], END, 0)
    header += struct.pack("<109I", *[k if k < fat_sectors else FREE for k in range(109)])
    out = bytearray(header + bytes(size - 512) + bytes(size * (fat_sectors + sum(counts))))
    for k in range(fat_sectors):
        out[size * (k + 1):size * (k + 2)] = struct.pack(f"<{size // 4}I", *fat[k * size // 4:(k + 1) * size // 4])
    for part, body in enumerate(parts):
        for k, sector in enumerate(sectors[part]):
            piece = body[k * size:(k + 1) * size]
            out[size * (sector + 1):size * (sector + 1) + len(piece)] = piece
    return bytes(out)


def check(name, file, nodes):
    ole = olefile.OleFileIO(io.BytesIO(file), raise_defects=olefile.DEFECT_INCORRECT)
    paths = {"/".join(p): p for p in ole.listdir()}
    for i, (entry, kind, parent, body, linked) in enumerate(nodes):
        if i and kind == STREAM and linked:
            path = entry if parent == 0 else nodes[parent][0] + "/" + entry
            assert ole.openstream(paths[path]).read() == body, (name, path)


def main():
    folder = pathlib.Path(__file__).parent / "cfb"
    folder.mkdir(exist_ok=True)
    book = [("Root Entry", ROOT, 0, b"", True), ("Workbook", STREAM, 0, data(5000, 1), True),
            ("\x05SummaryInformation", STREAM, 0, data(300, 2), True), ("Store", STORAGE, 0, b"", True),
            ("Inner", STREAM, 3, data(4096, 3), True), ("Tiny", STREAM, 3, data(10, 4), True),
            ("Empty", STREAM, 0, b"", True)]
    seeds = {
        "version3.cfb": (book, dict()),
        "version4.cfb": (book[:3], dict(version=4)),
        "backwards_and_spare.cfb": (book + [("Orphan", STREAM, 0, data(700, 5), False)],
                                    dict(spare=5, backwards=True)),
    }
    for name, (nodes, options) in seeds.items():
        file = build(nodes, **options)
        check(name, file, nodes)
        (folder / name).write_bytes(file)


if __name__ == "__main__":
    main()
