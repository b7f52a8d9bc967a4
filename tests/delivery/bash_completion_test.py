#!/usr/bin/env python3
"""Tab completion of quorvane-convert in a real interactive bash (on a terminal, through readline):

    bash_completion_test.py COMPLETION_FILE BIN_FOLDER

Each case types a command line with Tabs, then runs it as printf '[%s]' ... so that the words the
shell made of the completed line show, quoting and all. Exits 77 when bash-completion is missing."""

import os
import pty
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time

BASH_COMPLETION = "/usr/share/bash-completion/bash_completion"
PROMPT = "READY> "

# What is typed ("\t" is Tab), and the words of the line it completes to.
CASES = [
    # Labels: as far as they agree, then to the end; backslashes without a quote, inside one if
    # opened; any letter case.
    ("-c Inch\t", ["-c", "Inch To "]),
    ("-c Inch\tC\t", ["-c", "Inch To Centimeter"]),
    ('-c "inch to c\t', ["-c", "Inch To Centimeter"]),
    ("-c 'pound t\tK\t", ["-c", "Pound To Kilogram"]),
    ("--conversion=Gall\t", ["--conversion=Gallon To Liter"]),
    ("-c Fahr\t", ["-c", "Fahrenheit To Celcius"]),
    # Scopes.
    ("-s a\t", ["-s", "active-sheet"]),
    ("--scope=w\t", ["--scope=workbook"]),
    # Options, a long one that takes a value ending at its '='.
    ("--dr\t", ["--dry-run"]),
    ("--conv\t", ["--conversion="]),
    ("-c 0 --ou\tou\t", ["-c", "0", "--output-dir=out/"]),
    # Operands: workbooks of any spreadsheet extension, in either letter case, and folders.
    ("-c 0 pl\t", ["-c", "0", "plans.xlsx"]),
    ("-c 0 Bo\t", ["-c", "0", "Book 1.xlsb"]),
    ("-c 0 rep\t", ["-c", "0", "report.ods"]),
    ("-c 0 Ol\t", ["-c", "0", "Old.XLS"]),
    ("-c 0 -r ou\t", ["-c", "0", "-r", "out/"]),
    # After -o only folders.
    ("-c 0 -o pl\t", ["-c", "0", "-o", "pl"]),
    # Batches: any file as a list of names, the formats one after another, --null.
    ("-c 0 --files-from names\t", ["-c", "0", "--files-from", "names.txt"]),
    ("-c 0 --files-from=names\t", ["-c", "0", "--files-from=names.txt"]),
    ("-c 0 --nu\t", ["-c", "0", "--null"]),
    ("-c 0 -r --extension od\t", ["-c", "0", "-r", "--extension", "ods"]),
    ("-c 0 -r --extension=xl*,o\tt\t", ["-c", "0", "-r", "--extension=xl*,ots"]),
    ("-c 0 Fo\t", ["-c", "0", "Form.ots"]),
]
FILES = ["plans.xlsx", "plans.txt", "Book 1.xlsb", "report.ods", "report.pdf", "Old.XLS", "Old.txt", "names.txt",
         "Form.ots"]
FOLDERS = ["out"]


class Session:
    """An interactive bash on a terminal of its own."""

    def __init__(self, completion, bin_folder, cwd):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(cwd)
            environment = {"PATH": bin_folder + ":/usr/bin:/bin", "HOME": cwd, "TERM": "dumb",
                           "INPUTRC": "/dev/null", "PS1": PROMPT, "LC_ALL": "C.UTF-8"}
            os.execve("/bin/bash", ["bash", "--noprofile", "--norc", "-i"], environment)
        self.output = ""
        self.type("source {}; source '{}'\n".format(BASH_COMPLETION, completion.replace("'", "'\\''")))
        self.wait_for(lambda text: text.endswith(PROMPT))

    def type(self, keys):
        os.write(self.fd, keys.encode())

    def wait_for(self, done, seconds=20):
        deadline = time.time() + seconds
        while not done(self.output) and time.time() < deadline:
            ready, _, _ = select.select([self.fd], [], [], 0.1)
            if ready:
                self.output += os.read(self.fd, 65536).decode(errors="replace")
        return done(self.output)

    def complete(self, keys):
        """The words of the completed line, and everything the terminal showed meanwhile."""
        self.output = ""
        # Home, then print each word of the line in brackets.
        self.type("quorvane-convert " + keys + "\x01printf '[%s]' \x05\n")
        finished = self.wait_for(lambda text: re.search(r"\]" + re.escape(PROMPT) + "$", text))
        if not finished:
            self.type("\x03")  # an unclosed quote waits for more; give up on this line
            self.wait_for(lambda text: text.endswith(PROMPT), 5)
            return None, self.output
        words = re.search(r"((?:\[[^\]\r\n]*\])+)" + re.escape(PROMPT) + "$", self.output).group(1)
        return re.findall(r"\[([^\]\r\n]*)\]", words), self.output

    def close(self):
        self.type("exit\n")
        os.waitpid(self.pid, 0)


def labels_from_completion(completion, bin_folder):
    script = "source {}; source \"$1\"; _quorvane_convert_labels quorvane-convert".format(BASH_COMPLETION)
    environment = {"PATH": bin_folder + ":/usr/bin:/bin", "LC_ALL": "C.UTF-8"}
    result = subprocess.run(["bash", "-c", script, "bash", completion], capture_output=True, text=True,
                            env=environment)
    return result.stdout.splitlines()


def main():
    completion, bin_folder = sys.argv[1], sys.argv[2]
    if not os.path.exists(BASH_COMPLETION):
        print("skipped: bash-completion is not installed (scripts/setup-debian installs it)")
        sys.exit(77)
    failures = []

    # Every label the completion offers is one the program takes, and it offers them all.
    labels = labels_from_completion(completion, bin_folder)
    program = shutil.which("quorvane-convert", path=bin_folder)
    listed = subprocess.run([program, "--list"], capture_output=True, text=True).stdout.splitlines()
    if len(labels) != len(listed) or len(set(labels)) != len(labels):
        failures.append("the completion offers {} labels, --list shows {}".format(len(labels), len(listed)))
    for label in labels:
        taken = subprocess.run([program, "-c", label, "--dry-run", "/nonexistent/book.xlsx"], capture_output=True)
        if taken.returncode != 1:
            failures.append("quorvane-convert does not take the label '{}'".format(label))

    with tempfile.TemporaryDirectory() as folder:
        for name in FILES:
            open(os.path.join(folder, name), "w").close()
        for name in FOLDERS:
            os.mkdir(os.path.join(folder, name))
        session = Session(completion, bin_folder, folder)
        for keys, expected in CASES:
            words, shown = session.complete(keys)
            if words != ["quorvane-convert"] + expected:
                failures.append("{!r} gave {} instead of {}; the terminal showed {!r}".format(
                    keys, words, ["quorvane-convert"] + expected, shown))
        # Tab twice after -s lists the scope words.
        words, shown = session.complete("-s \t\t")
        if words != ["quorvane-convert", "-s"] or not re.search(r"active-sheet +workbook", shown):
            failures.append("'-s <Tab><Tab>' listed {!r}".format(shown))
        session.close()

    for failure in failures:
        print("FAILED: " + failure)
    print("{} cases, {} failed".format(len(CASES) + 1 + len(labels), len(failures)))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
