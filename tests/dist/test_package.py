"""The Debian package: built by cpack from the build folder, unpacked with dpkg-deb, its layout and control file
checked. Run by ctest with SICHERUNG_BUILD_DIR, SICHERUNG_VERSION and SICHERUNG_ICON_SIZES in the environment.
"""
import os
import shutil
import subprocess
import tempfile
import unittest

BUILD = os.environ["SICHERUNG_BUILD_DIR"]
VERSION = os.environ["SICHERUNG_VERSION"]


def run(args, **kwargs):
    result = subprocess.run(args, capture_output=True, text=True, **kwargs)
    if result.returncode != 0:
        raise AssertionError("{} failed ({}):\n{}{}".format(args, result.returncode, result.stdout, result.stderr))
    return result.stdout


class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="deb-check-", dir=BUILD)
        run(["cpack", "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", cls.work])
        arch = run(["dpkg", "--print-architecture"]).strip()
        cls.arch = arch
        cls.deb = os.path.join(cls.work, "sicherung_{}_{}.deb".format(VERSION, arch))
        cls.root = os.path.join(cls.work, "root")
        run(["dpkg-deb", "--extract", cls.deb, cls.root])

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def field(self, name):
        return run(["dpkg-deb", "--field", self.deb, name]).strip()

    def test_control_file(self):
        self.assertEqual(self.field("Package"), "sicherung")
        self.assertEqual(self.field("Version"), VERSION)
        self.assertEqual(self.field("Architecture"), self.arch)
        self.assertRegex(self.field("Maintainer"), r"^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$")
        description = self.field("Description").splitlines()
        self.assertTrue(description[0].strip(), "summary line")
        body = "\n".join(description[1:])
        self.assertIn("The user interface is in German.", body)
        self.assertIn("Sicherung sichert bis zu vier Ordner", body)

    def test_dependencies_come_from_the_binaries(self):
        depends = [item.split()[0] for item in self.field("Depends").split(", ")]
        for library in ("libc6", "libstdc++6", "libqt6core6", "libqt6gui6", "libqt6widgets6", "libdeflate0"):
            self.assertIn(library, depends)

    def test_layout(self):
        expected = ["usr/bin/sicherung", "usr/bin/robocopy", "usr/bin/Cmd.exe", "usr/bin/WinRar.exe",
                    "usr/share/doc/sicherung/README.md",
                    "usr/share/applications/sicherung.desktop",
                    "usr/share/metainfo/sicherung.metainfo.xml",
                    "usr/share/icons/hicolor/scalable/apps/sicherung.svg",
                    "usr/lib/systemd/user/sicherung@.service",
                    "usr/lib/systemd/user/sicherung@.timer",
                    "usr/share/man/man1/sicherung.1.gz"]
        expected += ["usr/share/icons/hicolor/{0}x{0}/apps/sicherung.png".format(size)
                     for size in os.environ["SICHERUNG_ICON_SIZES"].split(",")]
        found = []
        for folder, _, files in os.walk(self.root):
            found += [os.path.relpath(os.path.join(folder, name), self.root) for name in files]
        self.assertEqual(sorted(found), sorted(expected))
        for program in ("sicherung", "robocopy", "Cmd.exe", "WinRar.exe"):
            self.assertTrue(os.access(os.path.join(self.root, "usr", "bin", program), os.X_OK), program)

    def test_menu_entry_and_service_start_the_packaged_program(self):
        with open(os.path.join(self.root, "usr/share/applications/sicherung.desktop"), encoding="utf-8") as entry:
            self.assertIn("\nExec=/usr/bin/sicherung\n", entry.read())
        with open(os.path.join(self.root, "usr/lib/systemd/user/sicherung@.service"), encoding="utf-8") as unit:
            self.assertIn("\nExecStart=/usr/bin/sicherung --run ", unit.read())

    def test_text_files_name_no_path_of_the_build(self):
        for folder, _, files in os.walk(self.root):
            for name in files:
                with open(os.path.join(folder, name), "rb") as data:
                    content = data.read()
                if not content.startswith(b"\x7fELF"):
                    self.assertFalse(BUILD.encode() in content, name)

if __name__ == "__main__":
    unittest.main()
