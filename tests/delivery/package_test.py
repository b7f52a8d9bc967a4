#!/usr/bin/env python3
"""The Debian package as a user gets it.

    package_test.py build    --build DIR --folder DIR ...   cpack from the build into FOLDER
    package_test.py contents --folder DIR --source DIR --version V
    package_test.py lintian  --folder DIR
    package_test.py install  --folder DIR --source DIR --version V   (root only: apt install and remove)

Exits 0 when the checks hold, 1 with a report of each failure, 77 when the test cannot run here (a
missing tool, or not root for `install`) with the reason."""

import argparse
import fcntl
import glob
import gzip
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree

SKIP = 77
PROGRAM_FOLDER = "/usr/lib/quorvane"
APPSTREAM_ID = "example.brindlecote.quorvane"
NOBODY = 65534

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def skip(reason):
    print("skipped: " + reason)
    sys.exit(SKIP)


def need(*tools):
    for tool in tools:
        if not shutil.which(tool):
            skip(tool + " is not installed (scripts/setup-debian installs it)")


def run(command, **options):
    return subprocess.run(command, capture_output=True, text=True, **options)


def output_of(command, **options):
    result = run(command, **options)
    if result.returncode != 0:
        sys.exit("{} failed ({}):\n{}{}".format(" ".join(command), result.returncode, result.stdout, result.stderr))
    return result.stdout


def the_package(folder):
    debs = glob.glob(os.path.join(folder, "quorvane_*.deb"))
    if not debs:
        skip("no package was made in {} (see package_build)".format(folder))
    if len(debs) != 1:
        sys.exit("expected one package in {}, found {}".format(folder, debs))
    return debs[0]


def sample_names(source):
    return sorted(os.listdir(os.path.join(source, "Samples")))


# --- build -------------------------------------------------------------------------------------

def build(args):
    need("cpack", "dpkg-shlibdeps", "file")
    shutil.rmtree(args.folder, ignore_errors=True)
    os.makedirs(args.folder)
    result = run(["cpack", "--config", os.path.join(args.build, "CPackConfig.cmake"), "-G", "DEB", "-B", args.folder])
    print(result.stdout + result.stderr)
    if result.returncode != 0:
        sys.exit("cpack failed")
    print("made " + the_package(args.folder))


# --- contents ----------------------------------------------------------------------------------

def listing(deb):
    """Path -> (mode, owner, link target) of every entry of the package's data."""
    entries = {}
    for line in output_of(["dpkg-deb", "--contents", deb]).splitlines():
        mode, owner, _size, _date, _time, rest = line.split(None, 5)
        path, _, target = rest.partition(" -> ")
        entries[path[1:].rstrip("/") or "/"] = (mode, owner, target)
    return entries


def expected_files(source):
    share = "/usr/share"
    files = {
        PROGRAM_FOLDER + "/quorvane": "-rwxr-xr-x",
        PROGRAM_FOLDER + "/quorvane-convert": "-rwxr-xr-x",
        PROGRAM_FOLDER + "/HAND-M.CUR": "-rw-r--r--",
        PROGRAM_FOLDER + "/drag.ico": "-rw-r--r--",
        PROGRAM_FOLDER + "/quorvane.png": "-rw-r--r--",
        share + "/applications/quorvane.desktop": "-rw-r--r--",
        share + "/icons/hicolor/32x32/apps/quorvane.png": "-rw-r--r--",
        share + "/icons/hicolor/128x128/apps/quorvane.png": "-rw-r--r--",
        share + "/metainfo/" + APPSTREAM_ID + ".metainfo.xml": "-rw-r--r--",
        share + "/man/man1/quorvane.1.gz": "-rw-r--r--",
        share + "/man/man1/quorvane-convert.1.gz": "-rw-r--r--",
        share + "/bash-completion/completions/quorvane-convert": "-rw-r--r--",
        share + "/doc/quorvane/copyright": "-rw-r--r--",
        share + "/doc/quorvane/changelog.gz": "-rw-r--r--",
    }
    for name in sample_names(source):
        files[PROGRAM_FOLDER + "/Samples/" + name] = "-rw-r--r--"
    return files


EXPECTED_LINKS = {
    "/usr/bin/quorvane": "../lib/quorvane/quorvane",
    "/usr/bin/quorvane-convert": "../lib/quorvane/quorvane-convert",
}


def check_listing(entries, source):
    files = expected_files(source)
    for path, (mode, owner, target) in sorted(entries.items()):
        check(owner == "root/root", "{} belongs to {}".format(path, owner))
        if mode.startswith("d"):
            check(mode == "drwxr-xr-x", "{} is {}".format(path, mode))
            check(any(other.startswith(path.rstrip("/") + "/") for other in files.keys() | EXPECTED_LINKS.keys()),
                  "{} holds nothing of the package".format(path))
        elif mode.startswith("l"):
            check(EXPECTED_LINKS.get(path) == target, "unexpected link {} -> {}".format(path, target))
        else:
            check(files.get(path) == mode, "unexpected file {} ({})".format(path, mode))
    for path in files.keys() | EXPECTED_LINKS.keys():
        check(path in entries, "missing " + path)


def control_fields(deb):
    fields = {}
    name = None
    for line in output_of(["dpkg-deb", "--field", deb]).splitlines():
        if line.startswith(" ") and name:
            fields[name] += "\n" + line
        else:
            name, _, value = line.partition(":")
            fields[name] = value.strip()
    return fields


def depends(fields):
    """Package name -> version constraint ('' for none) of Depends."""
    result = {}
    for item in fields.get("Depends", "").split(","):
        match = re.fullmatch(r"\s*([a-z0-9][a-z0-9+.-]*)\s*(?:\((.*)\))?\s*", item)
        if check(match is not None, "Depends item not understood: " + item):
            result[match.group(1)] = match.group(2) or ""
    return result


def library_paths(binary):
    """Soname -> path of the shared libraries the binary loads, as the dynamic linker finds them."""
    return dict(re.findall(r"^\s*(\S+) => (/\S+)", output_of(["ldd", binary]), re.M))


def owning_package(path):
    candidates = {path, os.path.realpath(path)}
    for candidate in list(candidates):
        if candidate.startswith("/usr/"):
            candidates.add(candidate[4:])
        else:
            candidates.add("/usr" + candidate)
    for candidate in candidates:
        result = run(["dpkg-query", "--search", candidate])
        if result.returncode == 0:
            return result.stdout.split(":")[0].split(",")[0].strip()
    return None


def check_dependencies(fields, tree):
    declared = depends(fields)
    for name in ["libqt6widgets6", "libqt6gui6", "libqt6core6", "libzip4", "libexpat1", "libdeflate0", "libssl3",
                 "libc6", "libstdc++6"]:
        check(name in declared, "Depends lacks " + name)
    # Worked out from the libraries, not listed by hand: every library gets its minimal version.
    for name, constraint in declared.items():
        check(constraint.startswith(">= "), "{} has no version from its library: '{}'".format(name, constraint))
    for program in ["quorvane", "quorvane-convert"]:
        binary = tree + PROGRAM_FOLDER + "/" + program
        known = library_paths(binary)
        dynamic = output_of(["readelf", "--dynamic", binary])
        for soname in re.findall(r"\(NEEDED\)\s+Shared library: \[(.*?)\]", dynamic):
            package = owning_package(known[soname]) if soname in known else None
            check(package in declared, "{} needs {} of package {}, which Depends does not name".format(
                program, soname, package))


def check_desktop_files(tree, version):
    entry = tree + "/usr/share/applications/quorvane.desktop"
    with open(entry, encoding="utf-8") as text:
        values = dict(line.rstrip("\n").split("=", 1) for line in text if "=" in line)
    check(values.get("Exec") == PROGRAM_FOLDER + "/quorvane", "Exec= is " + values.get("Exec", "missing"))
    check(values.get("TryExec") == PROGRAM_FOLDER + "/quorvane", "TryExec= is " + values.get("TryExec", "missing"))
    if shutil.which("desktop-file-validate"):
        result = run(["desktop-file-validate", entry])
        check(result.returncode == 0 and not result.stdout.strip(), "desktop-file-validate: " + result.stdout)
    metainfo = tree + "/usr/share/metainfo/" + APPSTREAM_ID + ".metainfo.xml"
    root = ElementTree.parse(metainfo).getroot()
    check(root.findtext("id") == APPSTREAM_ID, "the metainfo's id is " + str(root.findtext("id")))
    check(root.findtext("launchable") == "quorvane.desktop", "the metainfo launches " + str(root.findtext("launchable")))
    releases = [release.get("version") for release in root.iter("release")]
    check(releases[:1] == [version], "the metainfo's newest release is {}, not {}".format(releases[:1], version))
    if shutil.which("appstreamcli"):
        # --no-net: the home page and the screenshot are on the maker's server, not reachable from here.
        result = run(["appstreamcli", "validate", "--no-net", metainfo])
        check(result.returncode == 0, "appstreamcli validate:\n" + result.stdout + result.stderr)


def rendered_manual(page):
    environment = dict(os.environ, MANWIDTH="100", LC_ALL="C.UTF-8", MAN_KEEP_FORMATTING="")
    result = run(["man", "--local-file", "--pager=cat", page], env=environment)
    check(result.returncode == 0 and not result.stderr.strip(), "man -l {}: {}".format(page, result.stderr))
    # Plain text: no overstriking for bold and underline.
    return re.sub(r".\x08", "", result.stdout)


def check_manuals(tree, version):
    man1 = tree + "/usr/share/man/man1/"
    help_text = output_of([tree + PROGRAM_FOLDER + "/quorvane-convert", "--help"])
    page = rendered_manual(man1 + "quorvane-convert.1.gz")
    for heading in ["NAME", "SYNOPSIS", "DESCRIPTION", "EXIT STATUS", "ENVIRONMENT", "EXAMPLES", "SEE ALSO"]:
        check(re.search("^" + heading + "$", page, re.M), "quorvane-convert(1) has no " + heading)
    check("quorvane-convert - convert measurement units inside spreadsheet workbooks" in page,
          "quorvane-convert(1) NAME line")
    check("Quorvane " + version in page, "quorvane-convert(1) does not name version " + version)
    exit_status = page.split("EXIT STATUS", 1)[-1].split("ENVIRONMENT", 1)[0]
    for status in ["0", "1", "2"]:
        check(re.search(r"^\s+" + status + r"\s+\S", exit_status, re.M), "EXIT STATUS lacks " + status)
    for option in sorted(set(re.findall(r"--[a-z][a-z-]*", help_text))):
        check(option in page, "quorvane-convert(1) lacks " + option + " of --help")
    for example in re.findall(r"^  (quorvane-convert .*)$", help_text, re.M):
        check(example in page, "quorvane-convert(1) does not show the example on one line: " + example)

    page = rendered_manual(man1 + "quorvane.1.gz")
    for heading in ["NAME", "SYNOPSIS", "DESCRIPTION", "FILES", "SEE ALSO"]:
        check(re.search("^" + heading + "$", page, re.M), "quorvane(1) has no " + heading)
    for text in ["--help", "--version", "Brindlecote.conf", "Quorvane/Samples", "quorvane-convert(1)"]:
        check(text in page, "quorvane(1) does not mention " + text)


def check_documents(tree, source, version):
    doc = tree + "/usr/share/doc/quorvane/"
    with open(doc + "copyright", encoding="utf-8") as text:
        check(text.readline().strip() == "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/",
              "copyright is not in the machine-readable format")
    with gzip.open(doc + "changelog.gz", "rt", encoding="utf-8") as text:
        first = text.readline()
    check(first.startswith("quorvane ({}) ".format(version)), "changelog starts with " + first)
    completion = tree + "/usr/share/bash-completion/completions/quorvane-convert"
    with open(completion, "rb") as packaged, open(source + "/src/cli/quorvane-convert.bash", "rb") as written:
        check(packaged.read() == written.read(), "the packaged completion is not src/cli/quorvane-convert.bash")
    for name in sample_names(source):
        with open(tree + PROGRAM_FOLDER + "/Samples/" + name, "rb") as packaged, \
                open(source + "/Samples/" + name, "rb") as committed:
            check(packaged.read() == committed.read(), "the packaged sample differs: " + name)


def contents(args):
    need("dpkg-deb", "readelf", "ldd", "man")
    deb = the_package(args.folder)
    fields = control_fields(deb)
    expected = {"Package": "quorvane", "Version": args.version, "Section": "utils", "Priority": "optional",
                "Maintainer": "Brindlecote <support@brindlecote.example>",
                "Homepage": "https://www.brindlecote.example/quorvane",
                "Architecture": output_of(["dpkg", "--print-architecture"]).strip()}
    for name, value in expected.items():
        check(fields.get(name) == value, "{}: {} (expected {})".format(name, fields.get(name), value))
    description = fields.get("Description", "").split("\n")
    check(description[0] == "convert measurement units inside spreadsheet workbooks" and len(description) > 3,
          "Description: " + fields.get("Description", ""))
    check_listing(listing(deb), args.source)
    with tempfile.TemporaryDirectory() as tree:
        output_of(["dpkg-deb", "--extract", deb, tree])
        check_dependencies(fields, tree)
        check_desktop_files(tree, args.version)
        check_manuals(tree, args.version)
        check_documents(tree, args.source, args.version)


# --- lintian -----------------------------------------------------------------------------------

def lintian(args):
    need("lintian")
    # Errors and warnings fail; the info and pedantic tags left are explained in the README.
    result = run(["lintian", "--fail-on", "error,warning", "--display-info", "--pedantic",
                  the_package(args.folder)])
    print(result.stdout + result.stderr)
    check(result.returncode == 0, "lintian reports errors or warnings")
    hardening = sorted(set(re.findall(r": (hardening-[\w-]+)", result.stdout)))
    check(not hardening, "the programs miss Debian's hardening flags: " + ", ".join(hardening))


# --- install -----------------------------------------------------------------------------------

def as_nobody(command, home, platform="offscreen", **options):
    environment = {"PATH": "/usr/bin:/bin", "HOME": home, "LC_ALL": "C.UTF-8"}
    if platform:
        environment["QT_QPA_PLATFORM"] = platform
    return ["setpriv", "--reuid={}".format(NOBODY), "--regid={}".format(NOBODY), "--clear-groups", "--"] + command, \
        dict(options, env=environment, cwd=home)


def installed_files():
    result = run(["dpkg-query", "--listfiles", "quorvane"])
    return result.stdout.split("\n") if result.returncode == 0 else []


def apt(*arguments):
    environment = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    return run(["apt-get", "--yes", "--quiet", "-o", "DPkg::Lock::Timeout=300"] + list(arguments), env=environment)


def processes_named(name, session):
    """The ids of the processes of the session whose command is name."""
    found = []
    for entry in os.listdir("/proc"):
        try:
            with open("/proc/{}/stat".format(entry)) as text:
                stat = text.read()
        except (OSError, ValueError):
            continue
        command = stat[stat.index("(") + 1:stat.rindex(")")]
        fields = stat[stat.rindex(")") + 2:].split()
        if command == name and int(fields[3]) == session:
            found.append(int(entry))
    return found


def start_the_menu_entry(home):
    """Runs the desktop entry's command as an ordinary user until its first start is recorded: on a
    virtual X display where xvfb-run is installed, so the platform plugin must come with Depends."""
    with open("/usr/share/applications/quorvane.desktop", encoding="utf-8") as text:
        command = [line.strip().split("=", 1)[1] for line in text if line.startswith("Exec=")]
    if not check(command == [PROGRAM_FOLDER + "/quorvane"], "Exec= of the installed entry: {}".format(command)):
        return
    platform = "offscreen"
    if shutil.which("xvfb-run"):
        command = ["xvfb-run", "--auto-servernum", "--server-args=-screen 0 1024x768x24"] + command
        platform = None
    settings = os.path.join(home, ".config/Brindlecote.conf")
    command, options = as_nobody(command, home, platform)
    window = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True,
                              **options)
    deadline = time.time() + 30
    recorded = False
    while time.time() < deadline and window.poll() is None and not recorded:
        time.sleep(0.1)
        recorded = os.path.exists(settings) and "Snapshot=" in open(settings, encoding="utf-8", errors="replace").read()
    # Ending the window lets xvfb-run end its display and clean up.
    for pid in processes_named("quorvane", window.pid):
        os.kill(pid, signal.SIGTERM)
    try:
        output = window.communicate(timeout=30)[0]
    except subprocess.TimeoutExpired:
        os.killpg(window.pid, signal.SIGKILL)
        output = window.communicate()[0]
    check(recorded, "the window recorded no first start within 30 s: " + output.decode(errors="replace"))


def check_as_ordinary_user(source):
    home = tempfile.mkdtemp(prefix="quorvane-user-")
    try:
        os.chown(home, NOBODY, NOBODY)
        os.chmod(home, 0o700)
        start_the_menu_entry(home)
        copies = os.path.join(home, ".local/share/Quorvane/Samples")
        names = sorted(os.listdir(copies)) if os.path.isdir(copies) else []
        check(names == sample_names(source), "the user's copies of the samples: {}".format(names))
        for name in names:
            check(os.stat(os.path.join(copies, name)).st_uid == NOBODY, name + " is not the user's own")

        sample = os.path.join(copies, "Cut list in inches.xlsx")
        installed = PROGRAM_FOLDER + "/Samples/Cut list in inches.xlsx"
        before = open(installed, "rb").read()
        command, options = as_nobody(["quorvane-convert", "-c", "Inch To Centimeter", sample], home)
        result = run(command, **options)
        check(result.returncode == 0, "converting the user's copy: " + result.stdout + result.stderr)
        check(open(sample, "rb").read() != before, "the user's copy was not converted")
        command, options = as_nobody(["quorvane-convert", "-c", "Inch To Centimeter", installed], home)
        result = run(command, **options)
        check(result.returncode == 1 and open(installed, "rb").read() == before,
              "the installed sample is not refused to the user: " + result.stdout + result.stderr)
        return home
    except BaseException:
        shutil.rmtree(home, ignore_errors=True)
        raise


def check_installed(version):
    result = run(["quorvane-convert", "--version"], env={"PATH": "/usr/bin:/bin"})
    check(result.stdout == "quorvane-convert (Quorvane) {}\n".format(version), "quorvane-convert --version: " +
          result.stdout + result.stderr)
    result = run(["quorvane", "--version"], env={"PATH": "/usr/bin:/bin"})
    check(result.stdout == "quorvane (Quorvane) {}\n".format(version), "quorvane --version: " + result.stdout)
    result = run(["man", "--where", "quorvane-convert"])
    check(result.stdout.strip() == "/usr/share/man/man1/quorvane-convert.1.gz", "man -w: " + result.stdout)
    result = run(["man", "--pager=cat", "quorvane-convert"], env=dict(os.environ, MANWIDTH="100"))
    check(result.returncode == 0 and "EXIT STATUS" in result.stdout, "man quorvane-convert: " + result.stderr)


def install(args):
    if os.geteuid() != 0:
        skip("installing with apt needs root; CI runs this test as root")
    need("apt-get", "dpkg-query", "setpriv", "man")
    # One install at a time on this machine, whichever build tree asks.
    lock = open(os.path.join(tempfile.gettempdir(), "quorvane-package-test.lock"), "w")
    fcntl.flock(lock, fcntl.LOCK_EX)
    if run(["dpkg-query", "--show", "--showformat=${Status}", "quorvane"]).stdout.endswith(" installed"):
        skip("a quorvane package is installed on this machine; the test would replace and remove it")
    deb = os.path.abspath(the_package(args.folder))
    home = None
    try:
        # Without recommends: what Depends names must be enough for both programs.
        result = apt("install", "--no-install-recommends", deb)
        if not check(result.returncode == 0, "apt-get install:\n" + result.stdout + result.stderr):
            return
        packaged = [path for path in installed_files() if path and path != "/."]
        check_installed(args.version)
        home = check_as_ordinary_user(args.source)
    finally:
        result = apt("remove", "quorvane")
        check(result.returncode == 0, "apt-get remove:\n" + result.stdout + result.stderr)
    status = run(["dpkg-query", "--show", "--showformat=${Status}", "quorvane"]).stdout
    check(not status.endswith(" installed") and "config-files" not in status, "after removal the package is " + status)
    # Left behind: only folders of other packages (such as /usr/share/man/man1).
    for path in packaged:
        if os.path.lexists(path):
            check(os.path.isdir(path) and not os.path.islink(path) and owning_package(path) is not None,
                  "left behind: " + path)
    for folder in [PROGRAM_FOLDER, "/usr/share/doc/quorvane"]:
        check(not os.path.lexists(folder), "left behind: " + folder)
    if home:
        copies = os.path.join(home, ".local/share/Quorvane/Samples")
        check(sorted(os.listdir(copies)) == sample_names(args.source), "the user's own copies went with the package")
        shutil.rmtree(home, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("command", choices=["build", "contents", "lintian", "install"])
    parser.add_argument("--build")
    parser.add_argument("--folder", required=True)
    parser.add_argument("--source")
    parser.add_argument("--version")
    args = parser.parse_args()
    {"build": build, "contents": contents, "lintian": lintian, "install": install}[args.command](args)
    for failure in failures:
        print("FAILED: " + failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
