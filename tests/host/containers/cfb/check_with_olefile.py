#!/usr/bin/python3
"""Reads rewritten compound files with olefile and compares each with its original.

Usage: check_with_olefile.py MANIFEST

Each line of MANIFEST, tab separated: the original file, the rewritten one, the path of the
replaced stream (storages joined by "/"), and a file holding the bytes that stream must now hold.
Every entry of the tree must keep its name, type, colour, links, CLSID, state bits and times, and
every other stream its bytes. The rewritten file is opened strictly (each defect olefile knows
of is an error) unless the original has a defect too.

Prints one line per problem and exits 1 when there is any.
"""
import sys

import olefile


def open_file(path, strict):
    if strict:
        return olefile.OleFileIO(path, raise_defects=olefile.DEFECT_INCORRECT)
    return olefile.OleFileIO(path)


def tree(ole):
    return {
        sid: (e.name, e.entry_type, e.color, e.sid_left, e.sid_right, e.sid_child, e.clsid, e.dwUserFlags,
              e.createTime, e.modifyTime)
        for sid, e in enumerate(ole.direntries) if e is not None
    }


def streams(ole):
    return {"/".join(path): path for path in ole.listdir(streams=True, storages=False)}


def check(original_path, rewritten_path, replaced, expected_path):
    problems = []
    try:
        rewritten = open_file(rewritten_path, strict=True)
    except Exception as defect:  # olefile raises OSError and others for defects
        try:
            open_file(original_path, strict=True)
            return [f"not clean where the original is: {defect}"]
        except Exception:
            rewritten = open_file(rewritten_path, strict=False)
    original = open_file(original_path, strict=False)
    if tree(original) != tree(rewritten):
        problems.append("the directory tree differs")
    all_entries = lambda ole: sorted(ole.listdir(streams=True, storages=True))
    if all_entries(original) != all_entries(rewritten):
        problems.append("the entries differ")
    before, after = streams(original), streams(rewritten)
    if replaced not in after:
        problems.append(f"the replaced stream {replaced!r} is missing")
    for name, path in after.items():
        data = rewritten.openstream(path).read()
        if name == replaced:
            with open(expected_path, "rb") as expected:
                if data != expected.read():
                    problems.append(f"the replaced stream {name!r} does not hold the new bytes")
        elif name not in before or original.openstream(before[name]).read() != data:
            problems.append(f"the stream {name!r} changed")
    return problems


def main():
    failed = False
    with open(sys.argv[1], encoding="utf-8") as manifest:
        for line in manifest:
            original, rewritten, replaced, expected = line.rstrip("\n").split("\t")
            for problem in check(original, rewritten, replaced, expected):
                print(f"{rewritten}: {problem}")
                failed = True
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
