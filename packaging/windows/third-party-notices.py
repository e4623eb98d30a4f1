#!/usr/bin/env python3
"""Writes the third-party notices of Quillmere.exe.

The linker's map of Quillmere.exe says which members of the static Qt's libraries went into
the program. The record kept beside that Qt when it was built (scripts/build-qt-windows.sh)
says which source files each member was compiled from and which data files each library was
built from, and holds the source's attribution files (qt_attribution.json) and licence
texts. A component of an attribution file is listed, in its own words, when one of the files
it covers was compiled into a linked member or is a data file of a linked library, so the
list may name a component of which little went in. Wine's tablet headers are listed when
Qt's wintab files went in; the MinGW-w64 runtime is named from the same map
(toolchain_notices.py).

It fails when the map names no Qt library, when a licence file an attribution names is
missing, when Qt's own licence texts are missing, and when toolchain_notices.py refuses the
map (no file of the toolchain in it, or a file it cannot attribute).

Usage: third-party-notices.py <record folder> <linker map> <build folder> <output file>
                              <home page> <source archive name> [--list]
  <build folder>  where the linker ran: the map's relative paths are the program's own files
  --list          also print the components, one per line
"""

import gzip
import json
import os
import re
import sys
import textwrap
from collections import defaultdict

import toolchain_notices

CODE = re.compile(r"\.(c|cc|cpp|cxx|h|hh|hpp|hxx|inc|S)$")


def read_text(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def origin(record):
    info = {}
    for line in read_text(os.path.join(record, "origin.txt")).splitlines():
        key, _, value = line.partition(" ")
        info[key] = value
    return info


def parse_query(record):
    """Each library of the build with the object files it was made of (ninja -t query)."""
    objects = defaultdict(list)
    target, in_inputs = None, False
    with gzip.open(os.path.join(record, "archives.txt.gz"), "rt") as f:
        for line in f:
            line = line.rstrip("\n")
            if line and not line.startswith(" "):
                target, in_inputs = line.rstrip(":"), False
            elif line.startswith("  input:"):
                in_inputs = True
            elif line.startswith("  outputs:"):
                in_inputs = False
            elif in_inputs and line.startswith("    ") and not line.strip().startswith("|"):
                objects[target].append(line.strip())
    return objects


def parse_deps(record, source, build):
    """Each object file with the source files it was compiled from, relative to the source."""
    deps = defaultdict(set)
    current = None
    prefix = source.rstrip("/") + "/"
    with gzip.open(os.path.join(record, "deps.txt.gz"), "rt") as f:
        for line in f:
            if not line.strip():
                current = None
            elif not line.startswith(" "):
                current = line.split(":", 1)[0]
            elif current:
                path = line.strip()
                if not os.path.isabs(path):
                    path = os.path.normpath(os.path.join(build, path))
                if path.startswith(prefix):
                    deps[current].add(path[len(prefix):])
    return deps


def parse_inputs(record, source):
    """Each library with the data files (not code) it was built from, relative to the source."""
    inputs = defaultdict(set)
    prefix = source.rstrip("/") + "/"
    current = None
    with gzip.open(os.path.join(record, "inputs.txt.gz"), "rt") as f:
        for line in f:
            line = line.strip()
            if line.startswith("== "):
                current = line[3:]
            elif current and line.startswith(prefix) and not CODE.search(line):
                inputs[current].add(line[len(prefix):])
    return inputs


def linked_parts(map_file, qt_dir):
    """The Qt libraries and members, and the loose Qt objects, the linker took."""
    members, objects = set(), set()
    qt_prefix = qt_dir.rstrip("/") + "/"
    member_re = re.compile(r"(\S+\.a)\(([^)]+)\)")
    for line in read_text(map_file).splitlines():
        for archive, member in member_re.findall(line):
            archive = os.path.normpath(archive)
            if archive.startswith(qt_prefix):
                members.add((os.path.relpath(archive, qt_prefix), member))
        if line.startswith("LOAD "):
            path = os.path.normpath(line[5:].strip())
            if path.startswith(qt_prefix) and path.endswith(".obj"):
                objects.add(os.path.relpath(path, qt_prefix))
    return members, objects


def used_files(record, map_file, qt_dir):
    info = origin(record)
    source, build = info["source"], info["build"]
    query = parse_query(record)
    deps = parse_deps(record, source, build)
    inputs = parse_inputs(record, source)
    members, loose = linked_parts(map_file, qt_dir)

    # The build's libraries by the name they are installed under.
    by_name = defaultdict(list)
    for archive in query:
        by_name[os.path.basename(archive)].append(archive)
    files, libraries = set(), set()
    for installed, member in members:
        name = os.path.basename(installed)
        libraries.add(name)
        for archive in by_name.get(name, []):
            for obj in query[archive]:
                if os.path.basename(obj) == member:
                    files |= deps.get(obj, set())
            files |= inputs.get(archive, set())
    # Installed as objects-<config>/<target>/<path>, built as CMakeFiles/<target>.dir/<path>.
    for path in loose:
        parts = path.split("/")
        if len(parts) < 4 or not parts[1].startswith("objects-"):
            continue
        libraries.add(parts[2])
        suffix = "CMakeFiles/%s.dir/%s" % (parts[2], "/".join(parts[3:]))
        for obj, sources in deps.items():
            if obj.endswith(suffix):
                files |= sources
    return files, sorted(libraries)


def as_list(value):
    if value is None:
        return []
    if isinstance(value, list):
        return value
    return [value]


def attributions(record):
    """Every entry of every qt_attribution.json, with the folder it sits in."""
    root = os.path.join(record, "source")
    for folder, _, names in os.walk(root):
        if "qt_attribution.json" not in names:
            continue
        with open(os.path.join(folder, "qt_attribution.json"), encoding="utf-8") as f:
            data = json.load(f, strict=False)  # some hold tabs inside strings
        for entry in as_list(data):
            yield os.path.relpath(folder, root), entry


def covers(folder, entry, files):
    base = os.path.normpath(os.path.join(folder, entry.get("Path", ".")))
    listed = entry.get("Files")
    if listed:
        names = listed.split() if isinstance(listed, str) else listed
        wanted = {os.path.normpath(os.path.join(base, name)) for name in names}
        return any(f in wanted for f in files)
    prefix = "" if base == "." else base + "/"
    return any(f.startswith(prefix) for f in files)


def licence_texts(record, folder, entry):
    texts = []
    for name in as_list(entry.get("LicenseFile")) + as_list(entry.get("LicenseFiles")):
        path = os.path.join(record, "source", folder, name)
        if not os.path.isfile(path):
            raise SystemExit("licence file missing: %s (named by %s)" %
                             (path, os.path.join(folder, "qt_attribution.json")))
        texts.append(read_text(path).strip())
    return texts


RULE = "-" * 78


def section(title, lines, texts):
    out = [RULE, title, ""]
    out += [line for line in lines if line]
    for text in texts:
        out += ["", text]
    return "\n".join(out) + "\n\n"


def wine_section(record, files):
    wine = os.path.join(record, "wine")
    headers = sorted(n for n in os.listdir(wine) if n.endswith(".h"))
    if not any(f == "src/3rdparty/wintab/" + h for h in headers for f in files):
        return None, None
    version = origin(record)["wine"].split(" ")[1]
    notices = []
    for header in headers:
        text = read_text(os.path.join(wine, header))
        comment = re.match(r"\s*/\*(.*?)\*/", text, re.S)
        if comment:
            lines = [re.sub(r"^\s*\* ?", "", l) for l in comment.group(1).strip().splitlines()]
            notices.append("%s:\n%s" % (header, "\n".join(lines).strip()))
    name = "Wine's tablet headers (%s)" % ", ".join(headers)
    return name, section("%s, from Wine %s" % (name, version),
                         ["Used by Qt's Windows platform plugin for pen tablets.",
                          "Homepage: https://www.winehq.org/",
                          "License: GNU Lesser General Public License v2.1 or later (LGPL-2.1-or-later)"],
                         notices + [read_text(os.path.join(wine, "COPYING.LIB")).strip()])


def licence_text(record, *names):
    root = os.path.join(record, "source")
    for name in names:
        if os.path.isfile(os.path.join(root, name)):
            return read_text(os.path.join(root, name)).strip()
    raise SystemExit("none of %s in the recorded Qt source" % ", ".join(names))


def qt_licences(record):
    """The LGPLv3 and, since it supplements it, the GNU GPLv3."""
    return [licence_text(record, "LICENSES/LGPL-3.0-only.txt", "LICENSE.LGPL3"),
            licence_text(record, "LICENSES/GPL-3.0-only.txt", "LICENSE.GPL3")]


def main(argv):
    if len(argv) < 7:
        raise SystemExit(__doc__)
    record, map_file, build_folder, output, home_page, source_archive = argv[1:7]
    qt_dir = os.path.dirname(os.path.dirname(os.path.abspath(record)))
    files, parts = used_files(record, map_file, qt_dir)
    # libQt6Core.a and its objects Core_resources_1 are one library, Qt6Core; plugins as named.
    libraries = sorted({re.sub(r"^lib(.*)\.a$", r"\1", re.sub(r"_resources_\d+$", "", p)) for p in parts})
    libraries = sorted({("Qt6" + l if l in ("Core", "Gui", "Widgets") else l) for l in libraries}
                       - {"QWindowsIntegrationPlugin"}, key=lambda l: (not l.startswith("Qt6"), l))
    if not libraries:
        raise SystemExit("the linker map names no Qt library: " + map_file)
    qt_package, qt_source_version = origin(record)["qt"].split(" ")
    qt_version = qt_source_version.split("+")[0]

    components, bodies = [], []
    seen = set()
    for folder, entry in sorted(attributions(record), key=lambda e: e[1].get("Name", "").lower()):
        if not covers(folder, entry, files):
            continue
        key = (entry.get("Name"), entry.get("Version"))
        if key in seen:
            continue
        seen.add(key)
        name = entry.get("Name", entry.get("Id", folder))
        title = name + (" " + entry["Version"] if entry.get("Version") else "")
        components.append(title)
        licence = entry.get("License", "")
        if entry.get("LicenseId"):
            licence += " (%s)" % entry["LicenseId"]
        bodies.append(section(title, [
            entry.get("Description", ""),
            "Part of: Qt " + entry["QDocModule"] if entry.get("QDocModule") else "",
            "Homepage: " + entry["Homepage"] if entry.get("Homepage") else "",
            "License: " + licence if licence else "",
            "",
            "\n".join(as_list(entry.get("Copyright"))),
        ], licence_texts(record, folder, entry)))
    wine_name, wine_body = wine_section(record, files)
    if wine_name:
        components.append(wine_name)
        bodies.append(wine_body)
    for title, description, licence, parts_in, texts in toolchain_notices.components(
            read_text(map_file), [qt_dir, build_folder], build_folder):
        components.append(title)
        bodies.append(section(title, [description, "In the program: " + ", ".join(parts_in),
                                      "License: " + licence], texts))

    head = [
        "Third-party notices for Quillmere.exe",
        "",
        "Quillmere is free software under the MIT licence (License.txt). Quillmere.exe",
        "contains the Qt toolkit, version %s (Debian's source package %s %s)," %
        (qt_version, qt_package, qt_source_version),
    ] + textwrap.wrap(
        "linked statically, under the GNU Lesser General Public License version 3, the "
        "runtime of the MinGW-w64 compilers it was built with, and the components listed "
        "below, each under its own licence. The Qt libraries and plugins in the program: "
        "%s." % ", ".join(libraries), 78) + [""] + textwrap.wrap(
        "Qt's source and relinking: %s, published beside this release at %s, holds "
        "Quillmere's source, Qt's source exactly as it was built into this program "
        "(Debian's original tarball with Debian's patches applied), the Wine headers it "
        "used, and the scripts that build them. The LGPL lets you run Quillmere with a Qt "
        "you changed: its README.txt says how to build that Qt and link Quillmere.exe "
        "against it on Debian 12." % (source_archive, home_page), 78) + [
        "",
        "Components:",
    ] + ["  - " + c for c in components]
    text = "\n".join(head) + "\n\n"
    text += section("Qt %s (Qt Core, Qt Gui, Qt Widgets and their Windows plugins)" % qt_version,
                    ["Homepage: https://www.qt.io/",
                     "License: GNU Lesser General Public License v3.0 (LGPL-3.0-only), which",
                     "supplements the GNU General Public License v3.0: both texts follow.",
                     "Copyright (C) The Qt Company Ltd. and other contributors."],
                    qt_licences(record))
    text += "".join(bodies)
    with open(output, "w", encoding="utf-8", newline="\r\n") as f:
        f.write(text)
    if "--list" in argv:
        print("\n".join(components))


if __name__ == "__main__":
    main(sys.argv)
