"""The notices of what the MinGW-w64 toolchain links into Quillmere.exe.

The program is linked statically, so the compiler's runtime goes in with it: the C runtime's
start-up objects and libraries, winpthreads, libstdc++, libgcc and libssp. The linker's map names
each archive member and object it took; Debian's package database says which package each
came from, and the copyright file that package installs gives the licence. A map that names
no file of the toolchain, a linked file that is neither the program's own, Qt's nor a Debian
package's, a file of a package named nowhere below, or a licence file that is missing stops
the build: nothing goes into the program without its notice.
"""

import os
import re
import subprocess

MINGW = "mingw-w64-x86-64-dev"
GCC = "gcc-mingw-w64-x86-64-posix"
GXX = "g++-mingw-w64-x86-64-posix"
GPL3 = "/usr/share/common-licenses/GPL-3"

# (package, file name pattern, component, what it is, licence). The first match names a file;
# a component's first row describes it, and its package's copyright file gives its texts.
PARTS = [
    (MINGW, r"lib(win)?pthread\.a$", "winpthreads",
     "MinGW-w64's POSIX threads library, under which std::thread runs.",
     "MIT (expat), parts BSD-3-Clause and public domain"),
    (MINGW, r".*", "MinGW-w64 runtime",
     "The C runtime's start-up objects and libraries (crt2.o, libmingw32, libmingwex, "
     "libmsvcrt), the GUID libraries and the import libraries of Windows' own DLLs.",
     "Zope Public License 2.1 (ZPL-2.1), parts public domain and permissive licences"),
    (GCC, r".*", "GCC runtime libraries",
     "The C++ standard library, the compiler's support routines and exception unwinding, "
     "and the check of the stack protector's canaries (libstdc++, libgcc, libgcc_eh, libssp, "
     "crtbegin.o, crtend.o).",
     "GNU General Public License v3 or later with the GCC Runtime Library Exception 3.1"),
    (GXX, r".*", "GCC runtime libraries", None, None),
]


def read_required(path):
    if not os.path.isfile(path):
        raise SystemExit("licence file missing: %s (install the package that has it)" % path)
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read().strip()


def linked_files(map_text):
    """Every file the linker took in: archives by their members, loose object files whole."""
    files = {}
    member_re = re.compile(r"(\S+\.a)\(([^)]+)\)")
    for line in map_text.splitlines():
        for archive, member in member_re.findall(line):
            files.setdefault(archive, set()).add(member)
        if line.startswith("LOAD ") and line.endswith((".o", ".obj")):
            files.setdefault(line[5:].strip(), set())
    return files


def linked_toolchain_files(map_text, own_folders, build_folder):
    """Each archive and object file of the system that the linker took, with its members.
    Every other file must be the program's own or Qt's (a folder of own_folders): a file
    that is neither, relative paths resolved against the build folder the linker ran in,
    stops the build, since nothing may go in without its notice."""
    own = [os.path.realpath(f).rstrip("/") + "/" for f in own_folders]
    files, unknown = {}, []
    for path, members in linked_files(map_text).items():
        real = os.path.realpath(os.path.join(build_folder, path))
        if any(real.startswith(f) for f in own):
            continue
        if not real.startswith("/usr/"):
            unknown.append(path)
            continue
        files.setdefault(real, set()).update(members)
    if unknown:
        raise SystemExit("linked into the program, but neither its own, Qt's nor the system's: "
                         + ", ".join(sorted(unknown)))
    if not files:
        raise SystemExit("the linker map names no file of the toolchain: a static link takes "
                         "in at least its C runtime, so the map is not the program's")
    return files


def owners(paths):
    """The Debian package of each file, from dpkg's database."""
    result = subprocess.run(["dpkg-query", "-S"] + sorted(paths), capture_output=True, text=True)
    owner = {}
    for line in result.stdout.splitlines():
        package, _, path = line.partition(": ")
        for name in package.split(", "):
            owner.setdefault(path, name.split(":")[0])
    missing = sorted(p for p in paths if p not in owner)
    if missing:
        raise SystemExit("linked into the program, but from no Debian package: " + ", ".join(missing))
    return owner


def package_version(package):
    return subprocess.run(["dpkg-query", "-W", "-f=${Version}", package],
                          capture_output=True, text=True, check=True).stdout


def copyright_file(package):
    return "/usr/share/doc/%s/copyright" % package


def dep5_part(text, files_prefix):
    """The paragraphs of a machine-readable copyright file about files below files_prefix,
    with the licence paragraphs they refer to."""
    paragraphs = [p for p in re.split(r"\n\s*\n", text) if p.strip()]
    chosen, licences = [], set()
    for p in paragraphs:
        m = re.match(r"Files:\s*(.*?)\n(?=\S)", p, re.S)
        if not m:
            continue
        names = m.group(1).split()
        if any(n.startswith(files_prefix) and "/tests" not in n for n in names):
            chosen.append(p)
            lic = re.search(r"^License:\s*(\S+)\s*$", p, re.M)
            if lic:
                licences.add(lic.group(1))
    if not chosen:
        raise SystemExit("no paragraph about %s in the copyright file" % files_prefix)
    for p in paragraphs:
        m = re.match(r"License:\s*(\S+)\s*\n", p)
        if m and m.group(1) in licences:
            chosen.append(p)
    return "\n\n".join(chosen)


def licence_texts(package, component):
    text = read_required(copyright_file(package))
    if component == "winpthreads":
        return ["From Debian's %s (%s):\n\n%s" % (package, copyright_file(package),
                                                  dep5_part(text, "mingw-w64-libraries/winpthreads/"))]
    texts = ["From Debian's %s (%s):\n\n%s" % (package, copyright_file(package), text)]
    if package in (GCC, GXX):
        texts.append(read_required(GPL3))
    return texts


def components(map_text, own_folders, build_folder):
    """[(title, description, licence, what went in, [licence texts])] of the toolchain's parts
    in the program, in a fixed order."""
    files = linked_toolchain_files(map_text, own_folders, build_folder)
    owner = owners(files)
    found = {}
    for path in sorted(files):
        package = owner[path]
        for part in PARTS:
            if part[0] == package and re.search(part[1], os.path.basename(path)):
                found.setdefault(part, []).append(os.path.basename(path))
                break
        else:
            raise SystemExit("%s (%s) is linked into the program, but its notice is unknown: "
                             "add it to %s" % (path, package, __file__))
    result, done = [], set()
    for part in PARTS:
        package, _, name, description, licence = part
        if name in done:
            continue
        done.add(name)
        rows = [p for p in PARTS if p[2] == name and p in found]
        if not rows:
            continue
        parts_in = sorted({f for p in rows for f in found[p]})
        packages = sorted({p[0] for p in rows})
        title = "%s %s (Debian's %s)" % (name, package_version(package), ", ".join(packages))
        result.append((title, description, licence, parts_in, licence_texts(package, name)))
    return result
