"""Releases from one command: a second build of the same sources with a
higher version, both read back with a PE reader (pefile) and their
manifests with a YAML reader, installed over each other under Wine (an
upgrade and a downgrade, one Apps & features entry throughout); the README's
exit-code table and deployment commands against the manifests; malformed
versions refused before anything is built; and both programs refusing an
account without a user's profile, through the programs' own test seam
(VELMORA_TEST_ACCOUNT_SID), with nothing written.

  test_release.py --source DIR --work DIR --dist DIR --version A.B.C.D
                  --driver testdriver.exe [--cmake-arg=-DNAME=VALUE ...]

The second build's folder stays in WORK between runs, so only the first
run builds everything.
"""
import argparse
import hashlib
import os
import re
import shutil
import subprocess
import sys
import threading
import unittest

import pefile
import yaml

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "e2e"))
import installation as inst  # noqa: E402
import sandbox  # noqa: E402
import test_deploy as deploy  # noqa: E402

ARGS = None
PROGRAMS = ("VelmoraSetup.exe", "qarnUninstall.exe")
ENTRY_KEY = deploy.ENTRY_KEY
PROFILE_CODE = 1253  # ERROR_BAD_USER_PROFILE
SEAM = "VELMORA_TEST_ACCOUNT_SID"


def higher(version):
    """A version above `version`: the third number raised, the fourth 0."""
    a, b, c, _ = (int(p) for p in version.split("."))
    return "%d.%d.%d.0" % ((a, b, c + 1) if c < 65535 else (a, b + 1, 0))


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def version_resource(path):
    """(fixed fields as "A.B.C.D" for file and product, {string: value})."""
    pe = pefile.PE(path)
    try:
        fixed = pe.VS_FIXEDFILEINFO[0]
        def dotted(ms, ls):
            return "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
        strings = {}
        for info in pe.FileInfo[0]:
            if info.Key == b"StringFileInfo":
                for table in info.StringTable:
                    strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
        return (dotted(fixed.FileVersionMS, fixed.FileVersionLS),
                dotted(fixed.ProductVersionMS, fixed.ProductVersionLS), strings, pe.FILE_HEADER.Machine)
    finally:
        pe.close()


def manifests(dist):
    """The three winget manifests of a build, by ManifestType."""
    folder = os.path.join(dist, "winget")
    found = {}
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), encoding="utf-8") as f:
            doc = yaml.safe_load(f)
        found[doc["ManifestType"]] = dict(doc, file=name)
    return found


def readme():
    with open(os.path.join(ARGS.source, "README.md"), encoding="utf-8") as f:
        return f.read()


def readme_section(title):
    text = readme()
    start = text.index("\n## " + title + "\n")
    end = text.find("\n## ", start + 1)
    return text[start:end]


def readme_exit_codes():
    """{code: (Windows name, installer column)} of the exit-code table."""
    codes = {}
    for line in readme_section("Deployment by command line").splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) == 4 and re.fullmatch(r"-?\d+", cells[0]):
            codes[int(cells[0])] = (cells[1].strip("`"), cells[2])
    return codes


def windows_arguments(switches):
    """A switch text split as a Windows program's command line is (quotes
    group and are dropped), which is what winget's command line becomes."""
    args, current, quoted, pending = [], "", False, False
    for c in switches:
        if c == '"':
            quoted, pending = not quoted, True
        elif c == " " and not quoted:
            if current or pending:
                args.append(current)
            current, pending = "", False
        else:
            current += c
    if current or pending:
        args.append(current)
    return args


def entry():
    """The uninstall entry's values as {name: data} (`wine reg query`), or None."""
    values = deploy.entry()
    return None if values is None else {name: data for name, (_, data) in values.items()}


def listed_entries():
    """Lines of `wine uninstaller --list` that name the product."""
    return [line for line in deploy.listed() if "Velmora商城" in line]


def tree(path):
    """Every entry below a folder with its size and time, or None."""
    if not os.path.exists(path):
        return None
    found = {}
    for folder, dirs, files in os.walk(path):
        for name in dirs + files:
            full = os.path.join(folder, name)
            st = os.lstat(full)
            found[os.path.relpath(full, path)] = (st.st_size, st.st_mtime_ns)
    return found


def state(drive):
    """What the programs could change: the install root and its drive's
    top folder (a staging folder would appear there), drive D, the user's
    desktop and Start menu, the install-state value and the uninstall
    entry."""
    return {"root": tree(inst.install_root(drive)), "top": sorted(os.listdir(inst.DRIVE[drive])),
            "drive D": tree(inst.DRIVE["D"]), "desktop": tree(inst.DESKTOP),
            "menu": tree(inst.PROGRAMS), "value": inst.registry_value(), "entry": entry()}


class Release(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.first = (ARGS.version, ARGS.dist)
        second_version = higher(ARGS.version)
        build = os.path.join(ARGS.work, "build")
        cls.second = (second_version, os.path.join(ARGS.work, "dist"))
        configure = ["cmake", "--preset", "windows", "-B", build, *ARGS.cmake_arg,
                     "-DVELMORA_VERSION=" + second_version, "-DVELMORA_DIST_DIR=" + cls.second[1]]
        subprocess.run(configure, cwd=ARGS.source, check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", build, "--target", "VelmoraSetup", "qarnUninstall",
                        "release_manifests"], check=True, stdout=subprocess.DEVNULL)
        cls.driver = sandbox.Driver(ARGS.driver)
        cls.logs = os.path.join(ARGS.work, "logs")

    def setUp(self):
        shutil.rmtree(self.logs, ignore_errors=True)
        os.makedirs(self.logs)

    # The programs and what is published beside them.

    def test_both_programs_of_each_build_carry_its_version(self):
        for version, dist in (self.first, self.second):
            for program in PROGRAMS:
                with self.subTest(version=version, program=program):
                    file_version, product_version, strings, _ = \
                        version_resource(os.path.join(dist, program))
                    self.assertEqual((file_version, product_version), (version, version))
                    self.assertEqual(strings.get("FileVersion"), version)
                    self.assertEqual(strings.get("ProductVersion"), version)

    def test_manifests_and_sums_describe_the_programs_built(self):
        table = readme_exit_codes()
        readme_codes = {code for code, (_, installer) in table.items()
                        if code != 0 and installer not in ("—", "")}
        for version, dist in (self.first, self.second):
            with self.subTest(version=version):
                found = manifests(dist)
                self.assertEqual(set(found), {"version", "installer", "defaultLocale"})
                ident = found["version"]["PackageIdentifier"]
                self.assertEqual(found["version"]["file"], ident + ".yaml")
                self.assertEqual(found["installer"]["file"], ident + ".installer.yaml")
                locale = found["version"]["DefaultLocale"]
                self.assertEqual(found["defaultLocale"]["file"], "%s.locale.%s.yaml" % (ident, locale))
                for doc in found.values():
                    self.assertEqual(doc["PackageIdentifier"], ident)
                    self.assertEqual(doc["PackageVersion"], version)
                    self.assertGreaterEqual(tuple(int(p) for p in doc["ManifestVersion"].split(".")),
                                            (1, 6, 0))
                self.assertEqual(found["defaultLocale"]["PackageLocale"], locale)
                for field in ("Publisher", "PackageName", "License", "ShortDescription"):
                    self.assertTrue(found["defaultLocale"].get(field), field)

                installer = found["installer"]
                setup = os.path.join(dist, "VelmoraSetup.exe")
                [package] = installer["Installers"]
                self.assertEqual(package["InstallerSha256"].lower(), sha256(setup))
                self.assertEqual(package["Architecture"], "x86")
                self.assertEqual(version_resource(setup)[3], 0x14C)  # i386
                self.assertTrue(re.match(r"https?://.+", package["InstallerUrl"]))
                self.assertEqual((installer["InstallerType"], installer["Scope"]), ("exe", "user"))
                switches = installer["InstallerSwitches"]
                self.assertEqual(windows_arguments(switches["Silent"]), ["/S"])
                self.assertEqual(windows_arguments(switches["Log"].replace("<LOGPATH>", "C:\\a b")),
                                 ["/LOG=C:\\a b"])
                codes = {c["InstallerReturnCode"]: c["ReturnResponse"]
                         for c in installer["ExpectedReturnCodes"]}
                self.assertEqual(set(codes), readme_codes)
                self.assertEqual(codes[1618], "installInProgress")
                self.assertEqual(codes[PROFILE_CODE], "systemNotSupported")
                [apps] = installer["AppsAndFeaturesEntries"]
                self.assertEqual(apps["DisplayVersion"], version)
                self.assertEqual((found["defaultLocale"]["PackageName"],
                                  found["defaultLocale"]["Publisher"]),
                                 (apps["DisplayName"], apps["Publisher"]))
                self.assertEqual(apps["ProductCode"], installer["ProductCode"])
                self.assertEqual(apps["ProductCode"], ENTRY_KEY.rsplit("\\", 1)[1])

                with open(os.path.join(dist, "SHA256SUMS"), encoding="ascii") as f:
                    sums = {name: digest for digest, name in
                            (line.split("  ", 1) for line in f.read().splitlines())}
                self.assertEqual(sums, {p: sha256(os.path.join(dist, p)) for p in PROGRAMS})
                done = subprocess.run(["sha256sum", "--check", "--strict", "SHA256SUMS"],
                                      cwd=dist, capture_output=True, text=True)
                self.assertEqual(done.returncode, 0, done.stdout + done.stderr)

    def test_readme_deployment_takes_its_commands_from_the_manifest(self):
        installer = manifests(self.first[1])["installer"]
        section = readme_section("Deployment by command line")
        blocks = re.findall(r"```yaml\n(.*?)```", section, re.S)
        self.assertEqual(len(blocks), 1, "one winget block in the deployment section")
        shown = yaml.safe_load(blocks[0])
        for key, value in shown.items():
            with self.subTest(key=key):
                self.assertEqual(value, installer[key])
        for key in ("InstallerType", "Scope", "InstallerSwitches", "ExpectedReturnCodes",
                    "ProductCode"):
            self.assertIn(key, shown)
        # The tools' install commands use the manifest's switches.
        silent, log = installer["InstallerSwitches"]["Silent"], "/LOG="
        commands = re.findall(r"`(VelmoraSetup\.exe [^`]*)`", section)
        self.assertTrue(commands)
        for command in commands:
            self.assertTrue(command.startswith("VelmoraSetup.exe " + silent + " "), command)
            self.assertIn(log, command)
        self.assertEqual(readme_exit_codes().get(PROFILE_CODE, ("",))[0], "ERROR_BAD_USER_PROFILE")

    def test_malformed_versions_are_refused_before_anything_is_built(self):
        out = os.path.join(ARGS.work, "refused")
        for version in ["1.0.3", "1.0.3.0.1", "01.0.3.0", "1.0.65536.0", "1.0.a.0", "",
                        "1.0.3.0 ", "v1.0.3.0"]:
            with self.subTest(version=version):
                shutil.rmtree(out, ignore_errors=True)
                done = subprocess.run([os.path.join(ARGS.source, "scripts", "build"),
                                       "--version", version, "--out", out],
                                      capture_output=True, text=True, timeout=60)
                self.assertNotEqual(done.returncode, 0)
                self.assertIn('the version "%s" is not A.B.C.D' % version, done.stderr)
                self.assertFalse(os.path.exists(out))
        # A configure without the script refuses too, and stops there.
        folder = os.path.join(ARGS.work, "refused-configure")
        shutil.rmtree(folder, ignore_errors=True)
        done = subprocess.run(["cmake", "--preset", "windows", "-B", folder, *ARGS.cmake_arg,
                               "-DVELMORA_VERSION=1.0.70000.0"], cwd=ARGS.source,
                              capture_output=True, text=True, timeout=300)
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("above 65535", done.stderr)
        self.assertFalse(os.path.exists(os.path.join(folder, "build.ninja")))

    # Installed over each other.

    def run_program(self, exe, *args, env=None, timeout_ms=120000):
        """(exit code, windows shown) of a run to its end."""
        saved = dict(os.environ)
        os.environ.update(env or {})
        try:
            code, fields = self.driver.fields("run", timeout_ms, sandbox.winpath(exe), *args,
                                              timeout=timeout_ms / 1000 + 30)
        finally:
            os.environ.clear()
            os.environ.update(saved)
        self.assertEqual(code, 0, "the program did not end in time")
        values = dict(fields)
        return int(values["exit"]), int(values["shown"])

    def install_as_winget_would(self, build, name):
        """A silent install with the manifest's own switches; its log."""
        version, dist = build
        switches = manifests(dist)["installer"]["InstallerSwitches"]
        log = os.path.join(self.logs, name)
        line = switches["Silent"] + " " + switches["Log"].replace("<LOGPATH>", sandbox.winpath(log))
        self.assertEqual(self.run_program(os.path.join(dist, "VelmoraSetup.exe"),
                                          *windows_arguments(line)), (0, 0))
        with open(log, encoding="utf-8") as f:
            return f.read()

    def expect_installed(self, build):
        version, dist = build
        values = entry()
        self.assertIsNotNone(values, "no uninstall entry")
        self.assertEqual(values["DisplayVersion"], version)
        [apps] = manifests(dist)["installer"]["AppsAndFeaturesEntries"]
        self.assertEqual((values["DisplayName"], values["Publisher"]),
                         (apps["DisplayName"], apps["Publisher"]))
        self.assertEqual(listed_entries(), ["%s|||%s" % (apps["ProductCode"], apps["DisplayName"])])
        drive = inst.registry_value()[1]
        with open(os.path.join(inst.install_root(drive), "qarnUninstall.exe"), "rb") as f:
            installed = f.read()
        with open(os.path.join(dist, "qarnUninstall.exe"), "rb") as f:
            self.assertEqual(installed, f.read(), "the uninstaller of another build is installed")
        return drive

    def test_upgrade_and_downgrade_keep_one_entry_with_the_installed_version(self):
        inst.reset()
        inst.wine("reg", "delete", ENTRY_KEY, "/f")
        self.addCleanup(inst.reset)
        self.install_as_winget_would(self.first, "first.log")
        drive = self.expect_installed(self.first)

        text = self.install_as_winget_would(self.second, "upgrade.log")
        self.assertIn("installed before this run: version %s (upgrade to %s)"
                      % (self.first[0], self.second[0]), text)
        self.assertEqual(self.expect_installed(self.second), drive, "the upgrade moved drives")

        text = self.install_as_winget_would(self.first, "downgrade.log")
        self.assertIn("installed before this run: version %s (downgrade to %s)"
                      % (self.second[0], self.first[0]), text)
        self.expect_installed(self.first)

        # winget uninstalls through the entry's quiet command.
        quiet = windows_arguments(entry()["QuietUninstallString"])
        uninstaller = os.path.join(inst.install_root(drive), "qarnUninstall.exe")
        self.assertEqual(quiet, ["%s:\\Velmora商城\\qarnUninstall.exe" % drive, "/S"])
        self.assertEqual(self.run_program(uninstaller, *quiet[1:]), (0, 0))
        self.assertIsNone(entry())
        self.assertEqual(listed_entries(), [])

    # An account without a user's profile.

    def test_profile_less_accounts_are_refused_and_nothing_is_written(self):
        inst.reset()
        inst.wine("reg", "delete", ENTRY_KEY, "/f")
        self.addCleanup(inst.reset)
        self.install_as_winget_would(self.first, "installed.log")
        drive = inst.registry_value()[1]
        setup = os.path.join(self.first[1], "VelmoraSetup.exe")
        uninstaller = os.path.join(inst.install_root(drive), "qarnUninstall.exe")
        before = state(drive)
        cases = [
            # (program, account seen, log line)
            (setup, "S-1-5-18", "running as LocalSystem (S-1-5-18)"),
            (uninstaller, "S-1-5-18", "running as LocalSystem (S-1-5-18)"),
            (setup, "S-1-5-20", "running as NetworkService (S-1-5-20)"),
            (uninstaller, "S-1-5-21-1-2-3-4000",
             "the account S-1-5-21-1-2-3-4000 has no loaded user profile"),
            (setup, "S-1-5-21-1-2-3-4000",
             "the account S-1-5-21-1-2-3-4000 has no loaded user profile"),
        ]
        for program, sid, reason in cases:
            with self.subTest(program=os.path.basename(program), sid=sid, mode="silent"):
                log = os.path.join(self.logs, "refused.log")
                self.assertEqual(self.run_program(program, "/S", "/LOG=" + sandbox.winpath(log),
                                                  env={SEAM: sid}), (PROFILE_CODE, 0))
                with open(log, encoding="utf-8") as f:
                    text = f.read()
                os.remove(log)
                self.assertIn("refused: " + reason, text)
                self.assertIn("as the signed-in user", text)
                self.assertTrue(text.rstrip().endswith("exit code %d" % PROFILE_CODE), text)
                self.assertEqual(state(drive), before)

        for program, words in ((setup, "安装"), (uninstaller, "卸载")):
            with self.subTest(program=os.path.basename(program), mode="interactive"):
                result = {}
                run = threading.Thread(target=lambda: result.update(
                    ran=self.run_program(program, env={SEAM: "S-1-5-18"})))
                run.start()
                code, fields = self.driver.fields("answer-box", "错误：", 1, 60000)
                run.join(90)
                self.assertEqual(code, 0, "no box")
                text = dict(fields).get("text", "")
                self.assertIn("无法为当前帐户" + words, text)
                self.assertIn("系统服务帐户", text)
                self.assertIn("已登录的用户", text)
                self.assertEqual(result.get("ran", (None,))[0], PROFILE_CODE)
                self.assertEqual(state(drive), before)

        # The account the programs really run as still installs.
        self.assertEqual(self.run_program(setup, "/S", env={SEAM: ""}), (0, 0))


def main():
    global ARGS
    ap = argparse.ArgumentParser()
    for name in ("source", "work", "dist", "version", "driver"):
        ap.add_argument("--" + name, required=True)
    ap.add_argument("--cmake-arg", action="append", default=[])
    ARGS, rest = ap.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
