"""Signed builds: `scripts/build --sign` with a throwaway certificate made
here by openssl. Both programs verify with osslsigncode, the installer
embeds the signed uninstaller and installs it under Wine, the password
never reaches a command line, and a wrong password, a missing file or a
refused signature stops the build with a message and leaves no program.

  test_signed_build.py --source DIR --work DIR --driver testdriver.exe

osslsigncode is run through a wrapper that records each command line (and
can refuse one), so the order of the signatures and the absence of the
password are seen from outside. No time-stamp server is reachable here:
`--timestamp` is exercised only as a server that refuses the connection.
"""
import argparse
import hashlib
import os
import shutil
import stat
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "e2e"))
import installation as inst  # noqa: E402
import sandbox  # noqa: E402

ARGS = None
PASSWORD = "Velmora 签名 test-pass"
PROGRAMS = ["qarnUninstall.exe", "VelmoraSetup.exe"]


def make_certificate(folder):
    """A self-signed code-signing certificate and its PFX under PASSWORD."""
    key, cert, pfx = (os.path.join(folder, n) for n in ("key.pem", "cert.pem", "signer.pfx"))
    password_file = os.path.join(folder, "password.txt")
    with open(password_file, "w", encoding="utf-8") as f:
        f.write(PASSWORD + "\n")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-sha256", "-days", "2",
                    "-nodes", "-subj", "/CN=Velmora Test Signing",
                    "-addext", "extendedKeyUsage=codeSigning", "-keyout", key, "-out", cert],
                   check=True, capture_output=True)
    subprocess.run(["openssl", "pkcs12", "-export", "-inkey", key, "-in", cert, "-out", pfx,
                    "-passout", "file:" + password_file], check=True, capture_output=True)
    return cert, pfx, password_file


def make_wrapper(folder):
    """An osslsigncode first in PATH that logs its arguments and refuses to
    sign an image whose name is in $REFUSE_SIGNING, else runs the real one."""
    real = shutil.which("osslsigncode")
    folder = os.path.join(folder, "bin")
    os.makedirs(folder)
    wrapper = os.path.join(folder, "osslsigncode")
    with open(wrapper, "w") as f:
        f.write('#!/bin/bash\n'
                'printf "%s\\n" "$*" >> "$SIGN_LOG"\n'
                'if [ -n "${REFUSE_SIGNING:-}" ] && [[ " $* " == *"$REFUSE_SIGNING"* ]]; then\n'
                '  echo "refused by the test" >&2; exit 1\n'
                'fi\n'
                'exec "REAL" "$@"\n'.replace("REAL", real))
    os.chmod(wrapper, os.stat(wrapper).st_mode | stat.S_IXUSR)
    return folder


class SignedBuild(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = ARGS.work
        shutil.rmtree(cls.work, ignore_errors=True)
        os.makedirs(cls.work)
        cls.cert, cls.pfx, cls.password_file = make_certificate(cls.work)
        cls.bin = make_wrapper(cls.work)
        cls.out = os.path.join(cls.work, "out")
        cls.log = os.path.join(cls.work, "sign.log")
        # The password from the environment here; from a file in the
        # refusal cases, which get as far as signing.
        done = cls.build(["--sign", cls.pfx, "--out", cls.out], password=PASSWORD)
        if done.returncode != 0:
            raise AssertionError("the signed build failed:\n" + done.stderr)
        with open(cls.log, encoding="utf-8") as f:
            cls.signings = [l for l in f.read().splitlines() if l.startswith("sign ")]

    @classmethod
    def build(cls, args, password=None, refuse=None):
        env = dict(os.environ, PATH=cls.bin + os.pathsep + os.environ["PATH"], SIGN_LOG=cls.log)
        env.pop("VELMORA_SIGN_PASSWORD", None)
        if password is not None:
            env["VELMORA_SIGN_PASSWORD"] = password
        if refuse:
            env["REFUSE_SIGNING"] = refuse
        return subprocess.run([os.path.join(ARGS.source, "scripts", "build"), *args], env=env,
                              capture_output=True, text=True, timeout=1200)

    def read(self, name):
        with open(os.path.join(self.out, name), "rb") as f:
            return f.read()

    def test_both_programs_verify_with_sha256(self):
        for name in PROGRAMS:
            with self.subTest(program=name):
                done = subprocess.run(["osslsigncode", "verify", "-CAfile", self.cert,
                                       "-in", os.path.join(self.out, name)],
                                      capture_output=True, text=True)
                self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
                self.assertIn("Signature verification: ok", done.stdout)
                self.assertIn("Message digest algorithm  : SHA256", done.stdout)
                self.assertIn("Subject: /CN=Velmora Test Signing", done.stdout)

    def test_uninstaller_signed_first_and_password_never_on_a_command_line(self):
        lines = self.signings
        self.assertEqual(len(lines), 2, lines)
        self.assertIn("qarnUninstall.exe", lines[0])
        self.assertIn("VelmoraSetup.exe", lines[1])
        for line in lines:
            self.assertNotIn(PASSWORD, line)
            self.assertNotIn(" -pass ", line)
            self.assertIn("-h sha256", line)

    def test_sums_and_manifest_name_the_signed_bytes(self):
        digest = {name: hashlib.sha256(self.read(name)).hexdigest() for name in PROGRAMS}
        with open(os.path.join(self.out, "SHA256SUMS"), encoding="ascii") as f:
            sums = {name: value for value, name in (l.split("  ", 1) for l in f.read().splitlines())}
        self.assertEqual(sums, digest)
        with open(os.path.join(self.out, "winget", "Velmora.Client.installer.yaml"),
                  encoding="utf-8") as f:
            text = f.read()
        self.assertIn("InstallerSha256: '%s'" % digest["VelmoraSetup.exe"].upper(), text)

    def test_installer_embeds_the_signed_uninstaller(self):
        self.assertIn(self.read("qarnUninstall.exe"), self.read("VelmoraSetup.exe"))

    def test_signed_installer_installs_the_signed_uninstaller(self):
        inst.reset()
        self.addCleanup(inst.reset)
        driver = sandbox.Driver(ARGS.driver)
        process = sandbox.start(os.path.join(self.out, "VelmoraSetup.exe"))
        self.addCleanup(sandbox.stop, process)
        self.assertEqual(driver.run("wait-window", sandbox.INSTALLER_TITLE, 30000)[0], 0)
        self.assertEqual(driver.run("choose-drive", sandbox.INSTALLER_TITLE, "D")[0], 0)
        self.assertEqual(driver.run("press", sandbox.INSTALLER_TITLE, 312, 206)[0], 0)
        code, fields = driver.fields("answer-box", "提示：", 1, 120000)
        self.assertEqual(code, 0)
        self.assertEqual(dict(fields).get("text"), "恭喜，安装成功！")
        self.assertEqual(sandbox.finish(process), 0)
        with open(os.path.join(inst.install_root("D"), "qarnUninstall.exe"), "rb") as f:
            self.assertEqual(f.read(), self.read("qarnUninstall.exe"))

    def test_refusals_leave_no_program(self):
        wrong = os.path.join(self.work, "wrong-password.txt")
        with open(wrong, "w") as f:
            f.write("not the password\n")
        not_a_pfx = os.path.join(self.work, "cert-only.pfx")
        shutil.copy(self.cert, not_a_pfx)
        missing = os.path.join(self.work, "missing")
        cases = [
            # (name, arguments, password in the environment, refused image, message)
            ("wrong password in a file", ["--sign-password-file", wrong], None, None,
             "wrong password"),
            ("wrong password in the environment", [], "not the password", None, "wrong password"),
            ("no password at all", [], None, None, "wrong password"),
            ("missing password file", ["--sign-password-file", missing + ".txt"], PASSWORD, None,
             "does not exist"),
            ("missing certificate", ["--sign", missing + ".pfx"], PASSWORD, None,
             "does not exist"),
            ("not a PKCS#12 file", ["--sign", not_a_pfx], PASSWORD, None, "not a PKCS#12"),
            # Nothing listens there: the first signature fails, nothing is kept.
            ("unreachable time-stamp server",
             ["--sign-password-file", self.password_file, "--timestamp", "http://127.0.0.1:9/"],
             None, None, "signing qarnUninstall.exe failed"),
            ("installer signature refused", ["--sign-password-file", self.password_file], None,
             "VelmoraSetup.exe", "signing VelmoraSetup.exe failed"),
        ]
        stage = os.path.join(ARGS.source, "build", "signed", "stage")
        for name, extra, password, refuse, message in cases:
            with self.subTest(case=name):
                out = os.path.join(self.work, "refused")
                shutil.rmtree(out, ignore_errors=True)
                args = ["--sign", self.pfx, *extra, "--out", out]
                done = self.build(args, password=password, refuse=refuse)
                self.assertNotEqual(done.returncode, 0)
                self.assertIn(message, done.stderr)
                self.assertFalse(os.path.exists(out) and os.listdir(out), "programs left in --out")
                left = [n for n in os.listdir(stage)
                        if n.endswith((".exe", ".signing")) or n in ("SHA256SUMS", "winget")] \
                    if os.path.isdir(stage) else []
                self.assertEqual(left, [], "half-signed programs left in the build folder")


def main():
    global ARGS
    ap = argparse.ArgumentParser()
    ap.add_argument("--source", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--driver", required=True)
    ARGS, rest = ap.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
