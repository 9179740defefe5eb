"""Both programs start under Wine in the sandbox and run to their end with
the expected exit code; a screenshot of the installer is kept. The running
installer has its embedded archive mapped from its file, not copied."""
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sandbox  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__)))), "cmake"))
import page_align_section  # noqa: E402

ARGS = None


def section_in_file(path, name):
    """(file offset, size) of section NAME's data in the image at PATH."""
    with open(path, "rb") as f:
        sections = page_align_section.section_table(f.read(4096))
    if name not in sections:
        raise AssertionError("no section %r" % name)
    _, raw_size, raw_offset, _ = sections[name]
    return raw_offset, raw_size


def file_mappings(path):
    """The (file offset, length) of every mapping of the file at PATH in the
    processes of this machine, read from /proc/*/maps."""
    path = os.path.realpath(path)
    found = []
    for maps in glob.glob("/proc/[0-9]*/maps"):
        try:
            with open(maps) as f:
                lines = f.read().splitlines()
        except OSError:
            continue
        for line in lines:
            fields = line.split(None, 5)
            if len(fields) == 6 and fields[5] == path:
                start, end = (int(x, 16) for x in fields[0].split("-"))
                found.append((int(fields[2], 16), end - start))
    return found


class ProgramsStart(unittest.TestCase):
    def test_installer_shows_its_window_and_ends_with_0_when_closed(self):
        driver = sandbox.Driver(ARGS.driver)
        installer = sandbox.start(ARGS.installer)
        try:
            code, fields = driver.fields("wait-window", sandbox.INSTALLER_TITLE, 20000)
            self.assertEqual(code, 0, "the installer window did not appear")
            window = dict(fields)
            self.assertEqual(window["text"], sandbox.INSTALLER_TITLE)
            sandbox.screenshot(os.path.join(ARGS.shots, "installer-start.png"))
            self.assertEqual(driver.run("close", sandbox.INSTALLER_TITLE)[0], 0)
            self.assertEqual(sandbox.finish(installer), 0)
        finally:
            sandbox.stop(installer)

    def test_installer_maps_its_embedded_archive_from_its_file(self):
        # Wine copies every section whose data does not start on a page of
        # the file into private memory; the archive's section must be mapped.
        offset, size = section_in_file(ARGS.installer, ".blobs")
        driver = sandbox.Driver(ARGS.driver)
        installer = sandbox.start(ARGS.installer)
        try:
            code, _ = driver.fields("wait-window", sandbox.INSTALLER_TITLE, 20000)
            self.assertEqual(code, 0, "the installer window did not appear")
            mappings = file_mappings(ARGS.installer)
            covering = [m for m in mappings if m[0] <= offset and offset + size <= m[0] + m[1]]
            self.assertTrue(covering, "bytes %d-%d of the image are not mapped from it: %r"
                            % (offset, offset + size, mappings))
            self.assertEqual(driver.run("close", sandbox.INSTALLER_TITLE)[0], 0)
            self.assertEqual(sandbox.finish(installer), 0)
        finally:
            sandbox.stop(installer)

    def test_uninstaller_reports_nothing_installed_and_ends_with_0(self):
        # The uninstaller deletes its own file: run a copy in the sandbox.
        folder = tempfile.mkdtemp(prefix="start-", dir=os.path.join(sandbox.SANDBOX, "drive-d"))
        self.addCleanup(shutil.rmtree, folder, True)
        copy = os.path.join(folder, "qarnUninstall.exe")
        shutil.copy(ARGS.uninstaller, copy)
        subprocess.run([sandbox.WINE_EXEC, "reg", "delete", "HKCU\\Velmora商城", "/f"],
                       capture_output=True, env=dict(os.environ, DISPLAY=sandbox.display()))
        uninstaller = sandbox.start(copy)
        self.addCleanup(sandbox.stop, uninstaller)
        code, fields = sandbox.Driver(ARGS.driver).fields("answer-box", "错误：", 1, 20000)
        self.assertEqual(code, 0, "no message box")
        self.assertEqual(dict(fields)["text"], "卸载失败！尚未安装Velmora商城客户端！")
        self.assertEqual(sandbox.finish(uninstaller), 0)


if __name__ == "__main__":
    sandbox.run_suite(globals(), "installer", "uninstaller", "driver", "shots")
