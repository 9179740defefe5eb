"""The installer without a mouse: real key presses through the X server
(xdotool) and the window read and operated as a screen reader does it,
through oleacc from another process (the test driver).

Tab reaches "安装" after the drive box, Enter and Space install, Enter on the
drive box does nothing, Esc closes; a second Enter during a held run is
ignored; the screen reader finds a push button named "安装" whose default
action installs, the drive box named by its label with the chosen drive as
its value, and the QR picture with the address it encodes."""
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import installation as inst  # noqa: E402
import sandbox  # noqa: E402
import test_install  # noqa: E402

ARGS = None
SHARES_ARGS_WITH = (test_install,)
TITLE = sandbox.INSTALLER_TITLE
BOX_TITLE = test_install.BOX_TITLE
SUCCEEDED = test_install.SUCCEEDED
FOCUSED = 0x4  # STATE_SYSTEM_FOCUSED
ROLE_PUSHBUTTON, ROLE_COMBOBOX, ROLE_GRAPHIC, ROLE_STATICTEXT = 43, 46, 40, 41


def x_window(title):
    """The X window Wine shows for the top-level window TITLE."""
    env = dict(os.environ, DISPLAY=sandbox.display())
    found = []
    def search():
        done = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % title],
                              env=env, capture_output=True, text=True)
        found[:] = done.stdout.split()
        return found
    sandbox.wait_until(search, timeout=10)
    return found[0] if found else None


def keys(window, *names):
    """Presses keys as a keyboard does: the X input focus on the installer's
    window first (there is no window manager to give it), then one key
    after the other, each down and up."""
    env = dict(os.environ, DISPLAY=sandbox.display())
    subprocess.run(["xdotool", "windowfocus", "--sync", window], env=env, check=True,
                   capture_output=True, timeout=30)
    for name in names:
        subprocess.run(["xdotool", "key", "--delay", "150", name], env=env, check=True,
                       timeout=30)
        time.sleep(0.3)


def read_window(driver):
    """(window, children) as the screen reader reads them: dicts of role,
    state, name, value, description and action."""
    code, out = driver.run("accessible", TITLE)
    if code != 0:
        return None, []
    items = []
    for line in out.splitlines():
        kind, _, rest = line.partition(" ")
        head, _, texts = rest.partition(" name=")
        item = dict(t.split("=", 1) for t in head.split(" ") if "=" in t)
        for part in ("name=" + texts).split("|"):
            key, _, value = part.partition("=")
            item[key] = sandbox.unescape(value)
        item["role"] = int(item["role"])
        item["state"] = int(item["state"], 16)
        items.append((kind, item))
    window = next((i for k, i in items if k == "window"), None)
    return window, [i for k, i in items if k == "child"]


class KeyboardRun(test_install.Installer):
    """The installer driven by the keyboard alone."""

    def __init__(self, test):
        super().__init__(test)
        self.window = x_window(TITLE)
        test.assertIsNotNone(self.window, "no X window for the installer")

    def command_focused(self):
        _, children = read_window(self.driver)
        return any(c["role"] == ROLE_PUSHBUTTON and c["state"] & FOCUSED for c in children)

    def tab_to_install(self):
        keys(self.window, "Tab")
        self.test.assertFalse(self.command_focused(), "Tab went to the command before the drive box")
        keys(self.window, "Tab")
        self.test.assertTrue(sandbox.wait_until(self.command_focused, 5),
                             "two Tabs did not reach the command")

    # A held run is started with Enter, as the keyboard user starts it.
    def press_install(self):
        self.tab_to_install()
        keys(self.window, "Return")


class HeldKeyboardRun(test_install.HeldRun, KeyboardRun):
    """Tab is pressed before the run is held: reading the focus through
    oleacc starts threads of its own in the installer, which must not be
    taken for the run's worker."""

    def press_install(self):
        keys(self.window, "Return")


class Keyboard(unittest.TestCase):
    def setUp(self):
        inst.reset()

    def finish_with_success(self, run):
        box = run.answer()
        self.assertEqual(box["text"], SUCCEEDED)
        self.assertEqual(run.finish(), 0)
        self.assertEqual(inst.registry_value(), ("REG_SZ", "D"))
        self.assertTrue(os.path.isdir(os.path.join(inst.install_root("D"), "QX")))

    def test_tab_then_enter_installs(self):
        run = KeyboardRun(self)
        run.choose("D")
        run.press_install()
        self.finish_with_success(run)

    def test_tab_then_space_installs_on_a_fresh_root(self):
        self.assertFalse(os.path.exists(inst.install_root("D")))
        run = KeyboardRun(self)
        run.choose("D")
        run.tab_to_install()
        keys(run.window, "space")
        self.finish_with_success(run)

    def test_arrows_choose_a_drive_enter_there_does_nothing_and_escape_closes(self):
        run = KeyboardRun(self)
        run.choose("C")
        keys(run.window, "Tab", "Down")
        _, children = read_window(run.driver)
        box = next(c for c in children if c["role"] == ROLE_COMBOBOX)
        self.assertTrue(box["value"].startswith("D:"), "Down did not choose the next drive")
        keys(run.window, "Return")
        self.assertNotEqual(run.driver.run("answer-box", BOX_TITLE, 1, 3000)[0], 0,
                            "Enter on the drive box ran the install")
        self.assertIsNone(run.process.poll())
        keys(run.window, "Escape")
        self.assertEqual(run.finish(), 0)
        self.assertFalse(os.path.exists(inst.install_root("D")))
        self.assertIsNone(inst.registry_value())

    def test_a_second_enter_during_a_held_run_is_ignored(self):
        run = HeldKeyboardRun(self)
        run.choose("D")
        run.tab_to_install()
        run.press_install_and_hold()
        keys(run.window, "Return")
        self.assertNotEqual(run.driver.run("answer-box", BOX_TITLE, 1, 3000)[0], 0,
                            "a run ended while the first one was held")
        run.release()
        self.finish_with_success(run)
        # Only one run: no second box follows.
        self.assertNotEqual(run.driver.run("answer-box", BOX_TITLE, 1, 2000)[0], 0)


class ScreenReader(unittest.TestCase):
    def setUp(self):
        inst.reset()

    def test_the_reader_finds_named_units_and_the_default_action_installs(self):
        run = test_install.Installer(self)
        run.choose("D")
        window, children = read_window(run.driver)
        self.assertIsNotNone(window, "the window gave no accessible object")
        self.assertEqual(window["name"], TITLE)
        self.assertEqual([(c["role"], c["name"]) for c in children], [
            (ROLE_GRAPHIC, "安卓客户端下载二维码"),
            (ROLE_STATICTEXT, "安卓端请扫描左侧二维码下载安装！"),
            (ROLE_STATICTEXT, "iOS请在App Store中搜索“Velmora”安装！"),
            (ROLE_STATICTEXT, "安装目录："),
            (ROLE_COMBOBOX, "安装目录："),
            (ROLE_STATICTEXT, "\\Velmora商城"),
            (ROLE_PUSHBUTTON, "安装"),
        ])
        by_role = {c["role"]: c for c in children}
        self.assertTrue(by_role[ROLE_COMBOBOX]["value"].startswith("D: （硬盘）"))
        # The address a blind user can type is the one the picture encodes.
        asset = subprocess.run(["zbarimg", "-q", "--raw", os.path.join(
            sandbox.ROOT, "assets", "qr.png")], capture_output=True, text=True).stdout.strip()
        self.assertEqual(by_role[ROLE_GRAPHIC]["description"], asset)
        self.assertNotEqual(by_role[ROLE_PUSHBUTTON]["action"], "")

        code, _ = run.driver.run("do-default", TITLE, "安装")
        self.assertEqual(code, 0, "the default action was refused")
        box = run.answer()
        self.assertEqual(box["text"], SUCCEEDED)
        self.assertEqual(run.finish(), 0)
        self.assertEqual(inst.registry_value(), ("REG_SZ", "D"))


if __name__ == "__main__":
    sandbox.run_suite(globals(), "installer", "uninstaller", "payload", "driver")
