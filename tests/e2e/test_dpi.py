"""The installer window on screens of 96, 144 and 192 DPI, in a Wine prefix
and on an X display of this test's own (other tests share the sandbox's
prefix and display, and the DPI is a setting of the whole prefix).

At 96 DPI the window is, pixel for pixel, the committed reference. At 144
and 192 its client area is 1.5 and 2 times the design's, every unit sits
at its scaled place, the install label takes a real pointer press there,
the drive box lists the drives, its text is drawn by a font of the scaled
height, and the QR code is drawn sharp (black and white modules only) and
decodes to the same text as the asset. The three screenshots are kept.

With a high-contrast theme (the contrast probe: the installer's window with
the colours of Windows' "High Contrast Black" set for the session) the
window paints in the theme's colours and its QR code still decodes; that
screenshot is kept too.

    test_dpi.py --installer EXE --driver EXE --contrast-probe EXE --reference PNG --qr PNG --shots DIR
    test_dpi.py ... --write-reference     the 96-DPI window becomes the reference
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
MAIN_SANDBOX = os.environ.get("VELMORA_SANDBOX", os.path.join(ROOT, "build", "sandbox"))
DPI_SANDBOX = os.path.join(ROOT, "build", "dpi-sandbox")
# Everything below runs in the DPI sandbox: the helpers read this at import.
os.environ["VELMORA_SANDBOX"] = DPI_SANDBOX
sys.path.insert(0, HERE)
import sandbox  # noqa: E402

ARGS = None
TITLE = sandbox.INSTALLER_TITLE
BOX_TITLE = "提示："
SUCCEEDED = "恭喜，安装成功！"
# The design's client area: what Wine gives the 392 x 250 window at 96 DPI.
DESIGN_CLIENT = (386, 225)
INSTALL_LABEL = (288, 192, 48, 28)
DRIVE_BOX = (75, 198, 40)
PICTURE = (16, 24, 128, 128)
INSTALL_RED = (128, 0, 0)


def scaled(length, dpi):
    """A design length at DPI, rounded half away from zero as the window does."""
    return (length * dpi + 48) // 96


def scaled_rect(rect, dpi):
    left, top, width, height = rect
    return (scaled(left, dpi), scaled(top, dpi),
            scaled(left + width, dpi) - scaled(left, dpi), scaled(top + height, dpi) - scaled(top, dpi))


class Display:
    """An Xvfb of our own, numbered above the sandbox's range (90 to 130)
    and away from the :0 that other programs assume."""

    def __init__(self):
        for number in range(140, 200):
            if os.path.exists("/tmp/.X11-unix/X%d" % number) or os.path.exists("/tmp/.X%d-lock" % number):
                continue
            self.process = subprocess.Popen(
                ["Xvfb", ":%d" % number, "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.name = ":%d" % number
            if sandbox.wait_until(lambda: self.process.poll() is not None or self.answers(), timeout=10) \
                    and self.process.poll() is None:
                return
            self.stop()
        raise RuntimeError("no display number free for Xvfb")

    def answers(self):
        return subprocess.run(["xdpyinfo"], env=dict(os.environ, DISPLAY=self.name),
                              capture_output=True).returncode == 0

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=10)


def prepare_prefix():
    """A copy of the ready sandbox prefix (faster than making one), with
    its own drives; kept for later runs."""
    ready = os.path.join(DPI_SANDBOX, "prefix", ".velmora-ready")
    if not os.path.exists(ready):
        subprocess.run(["bash", "-c", "source scripts/lib/sandbox.sh && sandbox_ensure"], cwd=ROOT,
                       env=dict(os.environ, VELMORA_SANDBOX=MAIN_SANDBOX), check=True,
                       capture_output=True, timeout=300)
        shutil.rmtree(DPI_SANDBOX, ignore_errors=True)
        os.makedirs(DPI_SANDBOX)
        # Copied under another name first: an interrupted copy is never
        # taken for a ready prefix.
        partial = os.path.join(DPI_SANDBOX, "prefix.partial")
        subprocess.run(["cp", "-a", os.path.join(MAIN_SANDBOX, "prefix"), partial], check=True)
        os.rename(partial, os.path.join(DPI_SANDBOX, "prefix"))
    for letter in "de":
        folder = os.path.join(DPI_SANDBOX, "drive-" + letter)
        os.makedirs(folder, exist_ok=True)
        link = os.path.join(DPI_SANDBOX, "prefix", "dosdevices", letter + ":")
        if os.path.lexists(link):
            os.remove(link)
        os.symlink(folder, link)


def wineserver(*args):
    env = dict(os.environ, WINEPREFIX=os.path.join(DPI_SANDBOX, "prefix"))
    subprocess.run(["wineserver", *args], env=env, capture_output=True, timeout=120)


def wine(*args):
    env = dict(os.environ, DISPLAY=sandbox.display())
    return subprocess.run([sandbox.WINE_EXEC, *args], env=env, capture_output=True, timeout=120)


def set_dpi(dpi):
    """The DPI every program of the prefix sees from its next start; no
    installation recorded, so the installer offers the lowest fixed drive."""
    wine("reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t", "REG_DWORD",
         "/d", str(dpi), "/f")
    wine("reg", "delete", "HKCU\\Velmora商城", "/f")
    wineserver("-k")
    wineserver("-w")


def rgb_pixels(png):
    """(width, height, bytes of RGB) of a picture file."""
    size = subprocess.run(["identify", "-format", "%w %h", png], capture_output=True,
                          check=True, text=True).stdout.split()
    data = subprocess.run(["convert", png, "-depth", "8", "rgb:-"], capture_output=True,
                          check=True).stdout
    return int(size[0]), int(size[1]), data


def crop(shot, rect, out):
    left, top, width, height = rect
    subprocess.run(["convert", shot, "-crop", "%dx%d+%d+%d" % (width, height, left, top),
                    "+repage", out], check=True)
    return out


def decode_qr(png):
    """The texts zbarimg reads in a picture, with a white margin added (the
    picture box's own background is not the white a scanner wants)."""
    with tempfile.TemporaryDirectory() as tmp:
        framed = os.path.join(tmp, "framed.png")
        subprocess.run(["convert", png, "-bordercolor", "white", "-border", "40", framed],
                       check=True)
        done = subprocess.run(["zbarimg", "-q", "--raw", framed], capture_output=True, text=True)
    return done.stdout.split()


class Picture:
    def __init__(self, png):
        self.width, self.height, self.data = rgb_pixels(png)

    def pixel(self, x, y):
        at = (y * self.width + x) * 3
        return tuple(self.data[at:at + 3])

    def rows_where(self, rect, predicate):
        left, top, width, height = rect
        return [y for y in range(top, top + height)
                if any(predicate(self.pixel(x, y)) for x in range(left, left + width))]

    def colours(self, rect):
        left, top, width, height = rect
        return {self.pixel(x, y) for y in range(top, top + height) for x in range(left, left + width)}


def install_red(pixel):
    r, g, b = pixel
    return r > 60 and r > g + 40 and r > b + 40


def ink_height(picture, rect):
    """Rows of the install label's red text (underline included)."""
    rows = picture.rows_where(rect, install_red)
    return rows[-1] - rows[0] + 1 if rows else 0


def fields_of(line):
    text = line.split(" text=", 1)
    pairs = dict(t.split("=", 1) for t in text[0].split(" ") if "=" in t)
    pairs["text"] = sandbox.unescape(text[1]) if len(text) > 1 else ""
    return pairs


def numbers(value):
    return tuple(int(v) for v in value.split(","))


class WindowAtDpi:
    """The installer (or another program showing its window) started from
    D: in the DPI prefix, its window dumped."""

    def __init__(self, test, dpi, program=None):
        self.test, self.dpi = test, dpi
        self.driver = sandbox.Driver(ARGS.driver)
        folder = os.path.join(DPI_SANDBOX, "drive-d", "setup")
        os.makedirs(folder, exist_ok=True)
        exe = os.path.join(folder, "VelmoraSetup.exe")
        shutil.copy(program or ARGS.installer, exe)
        self.process = sandbox.start(exe)
        test.addCleanup(sandbox.stop, self.process)
        code, _ = self.driver.run("wait-window", TITLE, 30000)
        test.assertEqual(code, 0, "the installer window did not appear at %d DPI" % dpi)
        code, out = self.driver.run("dump", TITLE)
        test.assertEqual(code, 0)
        lines = [fields_of(line) for line in out.splitlines()]
        self.window = lines[0]
        self.origin = numbers(self.window["origin"])
        self.units = lines[1:]

    def client_size(self):
        return numbers(self.window["client"])[2:]

    def unit(self, text=None, cls=None):
        for unit in self.units:
            if (text is None or unit["text"] == text) and (cls is None or unit["class"] == cls):
                return unit
        self.test.fail("no unit %r of class %r" % (text, cls))

    def unit_rect(self, unit):
        """A unit's rectangle in the client area."""
        left, top, width, height = numbers(unit["rect"])
        return (left - self.origin[0], top - self.origin[1], width, height)

    def screenshot(self, path):
        """The window's client area as the screen shows it (without a window
        manager Wine draws no caption), once painted: two shots half a
        second apart that agree, and not one colour all over."""
        width, height = self.client_size()
        rect = (self.origin[0], self.origin[1], width, height)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        previous = None
        screen = os.path.splitext(path)[0] + "-screen.png"
        for _ in range(120):
            shot = sandbox.screenshot(screen)
            current = Picture(crop(shot, rect, path))
            if current.data == previous and len(current.colours((0, 0, width, 1 + height // 2))) > 1:
                os.remove(screen)
                return path
            previous = current.data
            time.sleep(0.5)
        self.test.fail("the window was not painted within a minute (the screen: %s)" % screen)

    def press_with_the_pointer(self, x, y):
        env = dict(os.environ, DISPLAY=sandbox.display())
        subprocess.run(["xdotool", "mousemove", str(self.origin[0] + x), str(self.origin[1] + y),
                        "click", "1"], env=env, check=True)

    def close(self):
        self.test.assertEqual(self.driver.run("close", TITLE)[0], 0)
        self.test.assertEqual(sandbox.finish(self.process), 0)


class Dpi(unittest.TestCase):
    display = None

    @classmethod
    def setUpClass(cls):
        prepare_prefix()
        cls.display = Display()
        os.environ["DISPLAY"] = cls.display.name
        # The sandbox's scripts look here when the display in DISPLAY does
        # not answer at once (xdpyinfo fails now and then on a busy
        # machine); without it they would start an Xvfb of their own and
        # the program would show there.
        with open(os.path.join(DPI_SANDBOX, "display"), "w") as f:
            f.write(cls.display.name + "\n")

    @classmethod
    def tearDownClass(cls):
        wineserver("-k")
        wineserver("-w")
        if os.path.exists(os.path.join(DPI_SANDBOX, "display")):
            os.remove(os.path.join(DPI_SANDBOX, "display"))
        # An Xvfb the sandbox's scripts started for this prefix all the same.
        stray = os.path.join(DPI_SANDBOX, "xvfb.pid")
        if os.path.exists(stray):
            with open(stray) as f:
                subprocess.run(["kill", f.read().strip()], capture_output=True)
            os.remove(stray)
        if cls.display:
            cls.display.stop()

    def shot_path(self, dpi):
        return os.path.join(ARGS.shots, "installer-%ddpi.png" % dpi)

    def test_at_96_dpi_the_window_is_the_reference_pixel_for_pixel(self):
        set_dpi(96)
        window = WindowAtDpi(self, 96)
        self.assertEqual(window.client_size(), DESIGN_CLIENT)
        self.assertEqual(numbers(window.window["rect"])[2:], (392, 250))
        shot = window.screenshot(self.shot_path(96))
        window.close()
        if ARGS.write_reference:
            shutil.copy(shot, ARGS.reference)
            return
        got, want = Picture(shot), Picture(ARGS.reference)
        self.assertEqual((got.width, got.height), (want.width, want.height))
        differing = sum(1 for i in range(0, len(got.data), 3) if got.data[i:i + 3] != want.data[i:i + 3])
        self.assertEqual(differing, 0, "pixels that differ from the reference")

    def test_at_144_and_192_dpi_the_layout_text_and_qr_code_are_scaled(self):
        if ARGS.write_reference:
            self.skipTest("writing the reference")
        reference_ink = ink_height(Picture(ARGS.reference), INSTALL_LABEL)
        self.assertGreater(reference_ink, 10)
        asset_text = decode_qr(ARGS.qr)
        self.assertEqual(len(asset_text), 1, "the asset itself does not decode")
        for dpi in (144, 192):
            with self.subTest(dpi=dpi):
                self.check_scaled_window(dpi, reference_ink, asset_text)

    def test_high_contrast_paints_the_themes_colours_and_the_qr_code_still_decodes(self):
        if ARGS.write_reference:
            self.skipTest("writing the reference")
        set_dpi(96)  # a fresh Wine server: the theme's colours go with it afterwards
        self.addCleanup(wineserver, "-k")
        window = WindowAtDpi(self, 96, program=ARGS.contrast_probe)
        shot = window.screenshot(os.path.join(ARGS.shots, "installer-high-contrast.png"))
        picture = Picture(shot)
        self.assertEqual(picture.pixel(4, 4), (0, 0, 0), "the theme's window colour")
        label = picture.colours(INSTALL_LABEL)
        self.assertIn((255, 255, 0), label, "the command in the theme's link colour")
        self.assertFalse(any(install_red(c) for c in label), "the design's dark red stayed")
        hints = picture.colours((160, 72, 192, 24))
        self.assertIn((255, 255, 255), hints, "the hint in the theme's text colour")
        # Black modules on white inside a frame of the theme's text colour,
        # and still a code a scanner reads.
        self.assertEqual(picture.pixel(*PICTURE[:2]), (255, 255, 255))
        with tempfile.TemporaryDirectory() as tmp:
            qr_png = crop(shot, PICTURE, os.path.join(tmp, "qr.png"))
            self.assertEqual(decode_qr(qr_png), decode_qr(ARGS.qr))
        window.close()

    def check_scaled_window(self, dpi, reference_ink, asset_text):
        set_dpi(dpi)
        window = WindowAtDpi(self, dpi)
        self.assertEqual(window.client_size(), (scaled(DESIGN_CLIENT[0], dpi), scaled(DESIGN_CLIENT[1], dpi)))

        label = window.unit("安装")
        label_rect = scaled_rect(INSTALL_LABEL, dpi)
        self.assertEqual(window.unit_rect(label), label_rect)
        self.assertEqual(window.unit_rect(window.unit("安装目录："))[:2], (scaled(11, dpi), scaled(200, dpi)))
        box = window.unit(cls="ComboBox")
        left, top, width, _ = window.unit_rect(box)
        self.assertEqual((left, top, width), scaled_rect(DRIVE_BOX + (20,), dpi)[:3])
        self.assertGreaterEqual(int(box["items"]), 2, "the drive box lists no drives")
        self.assertEqual(box["selected"], "C", "the lowest fixed drive is offered")

        picture = Picture(window.screenshot(self.shot_path(dpi)))
        # The label's text is drawn by a font of the scaled height, not the
        # design's: its ink is about as much taller as the scale (glyph
        # hinting and the underline's place are rounded for each size; text
        # left at the design's height would give 1).
        ink = ink_height(picture, label_rect)
        self.assertAlmostEqual(ink / reference_ink, dpi / 96, delta=0.2,
                               msg="ink %d rows against %d at 96 DPI" % (ink, reference_ink))
        # The QR code: whole modules, black and white only, and it decodes.
        modules = 45
        box_rect = scaled_rect(PICTURE, dpi)
        module_pixels = min(box_rect[2], box_rect[3]) // modules
        side = module_pixels * modules
        qr_rect = (box_rect[0] + (box_rect[2] - side) // 2, box_rect[1] + (box_rect[3] - side) // 2,
                   side, side)
        self.assertEqual(picture.colours(qr_rect), {(0, 0, 0), (255, 255, 255)},
                         "the QR code's modules are smoothed")
        self.assertEqual(picture.colours(box_rect), {(0, 0, 0), (255, 255, 255)},
                         "the margin round the QR code is not its quiet zone's white")
        with tempfile.TemporaryDirectory() as tmp:
            qr_png = crop(self.shot_path(dpi), box_rect, os.path.join(tmp, "qr.png"))
            self.assertEqual(decode_qr(qr_png), asset_text)

        # A press where the scaled label is, outside the design's place of it,
        # runs the install.
        x, y = label_rect[0] + label_rect[2] * 3 // 4, label_rect[1] + label_rect[3] // 2
        self.assertFalse(INSTALL_LABEL[0] <= x < INSTALL_LABEL[0] + INSTALL_LABEL[2] and
                         INSTALL_LABEL[1] <= y < INSTALL_LABEL[1] + INSTALL_LABEL[3])
        self.assertEqual(window.driver.run("choose-drive", TITLE, "D")[0], 0)
        window.press_with_the_pointer(x, y)
        code, fields = window.driver.fields("answer-box", BOX_TITLE, 1, 120000)
        self.assertEqual(code, 0, "no message box after the press")
        self.assertEqual(dict(fields)["text"], SUCCEEDED)
        self.assertEqual(sandbox.finish(window.process, timeout=60), 0)
        self.assertTrue(os.path.isdir(os.path.join(DPI_SANDBOX, "drive-d", "Velmora商城", "QX")))


if __name__ == "__main__":
    sandbox.run_suite(globals(), "installer", "driver", "contrast-probe", "reference", "qr", "shots",
                      flags=("write-reference",))
