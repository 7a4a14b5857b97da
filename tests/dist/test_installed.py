"""The desktop files of an installed Sicherung, checked with the tools that desktops, software centres, systemd
and man use themselves.

Run by ctest after the install into a scratch prefix: python3 test_installed.py CLASS, with SICHERUNG_PREFIX,
SICHERUNG_SOURCE_DIR and SICHERUNG_VERSION in the environment.
"""
import configparser
import os
import re
import shutil
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ET

PREFIX = os.environ["SICHERUNG_PREFIX"]
SOURCE = os.environ["SICHERUNG_SOURCE_DIR"]
VERSION = os.environ["SICHERUNG_VERSION"]
ICON_SIZES = os.environ["SICHERUNG_ICON_SIZES"].split(",")
PROGRAM = os.path.join(PREFIX, "bin", "sicherung")
APPLICATIONS = os.path.join(PREFIX, "share", "applications")
METAINFO = os.path.join(PREFIX, "share", "metainfo", "sicherung.metainfo.xml")
UNITS = os.path.join(PREFIX, "lib", "systemd", "user")
MAN_PAGE = os.path.join(PREFIX, "share", "man", "man1", "sicherung.1.gz")
XML_LANG = "{http://www.w3.org/XML/1998/namespace}lang"


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, **kwargs)


def ini_section(path, section):
    """One section of a desktop entry or a unit file (both are key=value files with [sections])."""
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str
    parser.read(path, encoding="utf-8")
    return parser[section]


def version_key(text):
    return tuple(int(part) for part in text.split("."))


class DesktopEntry(unittest.TestCase):
    def setUp(self):
        self.path = os.path.join(APPLICATIONS, "sicherung.desktop")
        self.entry = ini_section(self.path, "Desktop Entry")

    def test_is_valid(self):
        result = run(["desktop-file-validate", self.path])
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))

    def test_starts_the_installed_program_with_its_icon(self):
        self.assertEqual(self.entry["Exec"], PROGRAM)
        result = run([self.entry["Exec"], "--version"])
        self.assertEqual((result.returncode, result.stdout.strip()), (0, "Sicherung " + VERSION))
        icons = os.path.join(PREFIX, "share", "icons", "hicolor")
        self.assertTrue(os.path.isfile(os.path.join(icons, "scalable", "apps", self.entry["Icon"] + ".svg")))
        for size in ICON_SIZES:
            folder = "{0}x{0}".format(size)
            self.assertTrue(os.path.isfile(os.path.join(icons, folder, "apps", self.entry["Icon"] + ".png")), folder)


class AppStream(unittest.TestCase):
    def setUp(self):
        self.root = ET.parse(METAINFO).getroot()

    def test_is_valid_with_its_menu_entry(self):
        # The whole tree: the metadata and the menu entry it names. The id is the plain program name, as the
        # project owns no domain name to build a reverse-DNS id from.
        result = run(["appstreamcli", "validate-tree", "--no-net", "--override=cid-desktopapp-is-not-rdns=info",
                      PREFIX])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_summary_and_description_in_english_and_german(self):
        for element in ("summary", "description/p"):
            languages = {node.get(XML_LANG) for node in self.root.findall(element)}
            self.assertEqual(languages, {None, "de"}, element)

    def test_release_notes_cover_this_version(self):
        releases = self.root.findall("releases/release")
        versions = [release.get("version") for release in releases]
        self.assertIn(VERSION, versions)
        self.assertEqual(versions, sorted(versions, key=version_key, reverse=True), "newest first")
        for release in releases:
            self.assertIsNotNone(release.find("description/p"), release.get("version"))

    def test_screenshot_is_the_one_in_the_repository(self):
        image = self.root.find("screenshots/screenshot[@type='default']/image").text
        self.assertRegex(image, r"^https://")
        committed = os.path.join(SOURCE, "dist", "screenshots", os.path.basename(image))
        with open(committed, "rb") as picture:
            self.assertEqual(picture.read(8), b"\x89PNG\r\n\x1a\n", committed)


class UserUnits(unittest.TestCase):
    def setUp(self):
        self.service = ini_section(os.path.join(UNITS, "sicherung@.service"), "Service")

    def test_verify(self):
        if shutil.which("systemd-analyze") is None:
            self.skipTest("systemd-analyze is not installed (Debian package systemd)")
        with tempfile.TemporaryDirectory() as runtime:
            os.chmod(runtime, 0o700)
            # The man search path makes verify find the installed page that Documentation= names.
            env = dict(os.environ, XDG_RUNTIME_DIR=runtime, MANPATH=os.path.join(PREFIX, "share", "man"))
            result = run(["systemd-analyze", "--user", "verify", os.path.join(UNITS, "sicherung@nacht.timer"),
                          os.path.join(UNITS, "sicherung@nacht.service")], env=env)
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))

    def test_runs_a_backup_of_the_profile_named_by_the_instance(self):
        # ExecStart with its specifiers filled in as the user manager would for sicherung@nacht.service of a
        # user with this home folder: the copy-only profile ~/.config/sicherung/nacht.ini backs up one folder.
        with tempfile.TemporaryDirectory() as home:
            config = os.path.join(home, ".config")
            os.makedirs(os.path.join(config, "sicherung"))
            os.makedirs(os.path.join(home, "Dokumente"))
            os.makedirs(os.path.join(home, "Ziel"))  # a missing target would be made, with a warning
            with open(os.path.join(home, "Dokumente", "brief.txt"), "w", encoding="utf-8") as letter:
                letter.write("Hallo\n")
            with open(os.path.join(config, "sicherung", "nacht.ini"), "w", encoding="utf-8") as profile:
                profile.write("[Zip]\nChkReg=1\nAction=0\nZipDir1={0}/Dokumente/\nTargetDir={0}/Ziel/\n".format(home))
            specifiers = {"%h": home, "%E": config, "%i": "nacht"}
            command = re.sub("%[hEi]", lambda found: specifiers[found.group(0)], self.service["ExecStart"]).split()
            self.assertEqual(command[0], PROGRAM)
            # The user manager gives the service the user's home and no XDG folders of its own.
            env = {name: value for name, value in os.environ.items() if not name.startswith("XDG_")}
            env["HOME"] = home
            result = run(command, env=env)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            self.assertTrue(os.path.isfile(os.path.join(home, "Ziel", "Dokumente", "brief.txt")), result.stdout)
            # The run without failure is remembered for the profile in the user's state folder.
            remembered = os.listdir(os.path.join(home, ".local", "state", "sicherung", "erfolg"))
            self.assertEqual([name.rpartition("-")[0] for name in remembered], ["nacht.ini"])


class ManPage(unittest.TestCase):
    def render(self):
        env = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80", MAN_KEEP_FORMATTING="")
        return run(["man", "--warnings=all", "-l", MAN_PAGE], env=env)

    def section(self, text, name):
        match = re.search(r"^{}\n(.*?)(?=^\S)".format(name), text, re.M | re.S)
        self.assertIsNotNone(match, name)
        return match.group(1)

    def test_renders_without_warnings(self):
        result = self.render()
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        for name in ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "FILES", "EXAMPLES", "SEE ALSO"):
            self.section(result.stdout, name)

    def test_documents_every_option_and_exit_status_of_the_program(self):
        page = self.render().stdout
        usage = run([PROGRAM, "--help"])
        self.assertEqual(usage.returncode, 0)
        offered = set(re.findall(r"--[a-z]+", usage.stdout))
        self.assertTrue(offered, usage.stdout)
        options = self.section(page, "OPTIONS")
        for option in offered:
            self.assertRegex(options, r"(?m)(^ +|, ){}\b".format(option), option)
        statuses = re.findall(r"(\d+) [a-zäöü]", usage.stdout.partition("Rückgabewerte:")[2])
        self.assertTrue(statuses, usage.stdout)
        documented = re.findall(r"(?m)^ {7}(\d+) ", self.section(page, "EXIT STATUS"))
        self.assertEqual(sorted(documented, key=int), sorted(statuses, key=int))


if __name__ == "__main__":
    unittest.main()
