"""The notices of the toolchain's runtime cannot pass empty or leave a linked file unnamed."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "packaging", "windows"))
import toolchain_notices  # noqa: E402

GCC_LIB = "/usr/lib/gcc/x86_64-w64-mingw32/12-posix"
CRT = "/usr/x86_64-w64-mingw32/lib/crt2.o"


class LinkedFiles(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.build = os.path.join(self.folder.name, "build")
        self.qt = os.path.join(self.folder.name, "qt")
        os.makedirs(os.path.join(self.build, "window"))

    def tearDown(self):
        self.folder.cleanup()

    def components(self, *lines):
        return toolchain_notices.components("\n".join(lines) + "\n", [self.qt, self.build],
                                            self.build)

    def test_refused_maps(self):
        own = "LOAD CMakeFiles/Quillmere.dir/Quillmere.cpp.obj"
        cases = [
            ("no toolchain file at all", [own, "window/libwindow.a(MainForm.cpp.obj)"],
             "names no file of the toolchain"),
            ("a relative path outside the build folder", [own, "LOAD ../elsewhere/extra.obj",
                                                         "LOAD " + CRT],
             "../elsewhere/extra.obj"),
            ("a path outside the system's folders", [own, "/opt/cross/lib/libfoo.a(foo.o)",
                                                    "LOAD " + CRT],
             "/opt/cross/lib/libfoo.a"),
            ("a system file of no Debian package", [own, "/usr/local/lib/libbar.a(bar.o)"],
             "/usr/local/lib/libbar.a"),
        ]
        for name, lines, said in cases:
            with self.subTest(name):
                with self.assertRaises(SystemExit) as stop:
                    self.components(*lines)
                self.assertIn(said, str(stop.exception))

    @unittest.skipUnless(os.path.isfile(CRT), "the mingw-w64 toolchain is not installed")
    def test_the_runtime_of_a_static_link_is_named(self):
        titles = [c[0] for c in self.components(
            "LOAD CMakeFiles/Quillmere.dir/Quillmere.cpp.obj",
            "LOAD " + os.path.join(self.qt, "lib/objects-Release/x/y.obj"),
            "LOAD " + CRT,
            GCC_LIB + "/libssp.a(ssp.o)",
            GCC_LIB + "/libstdc++.a(string-inst.o)")]
        self.assertEqual(len(titles), 2, titles)
        self.assertTrue(titles[0].startswith("MinGW-w64 runtime "), titles)
        self.assertTrue(titles[1].startswith("GCC runtime libraries "), titles)


if __name__ == "__main__":
    unittest.main()
