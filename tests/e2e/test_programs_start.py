"""Both programs start under Wine in the sandbox and run to their end with
the expected exit code; a screenshot of the installer is kept."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sandbox  # noqa: E402

ARGS = None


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
