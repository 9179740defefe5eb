"""Writes what a release publishes beside the two programs, from the
programs as built (after signing, for a signed build):

  DIST/SHA256SUMS                               both programs, as sha256sum -c reads it
  DIST/winget/ID.yaml                           winget's multi-file manifest (schema 1.6):
  DIST/winget/ID.installer.yaml                 version, installer and default locale
  DIST/winget/ID.locale.zh-CN.yaml

  release_manifests.py --dist DIR --source DIR --version A.B.C.D
                       --package-identifier ID --installer-url URL

The installer's hash is the file's own; the exit codes come from
flow/exit_codes.h and the Apps & features entry's name, publisher and key
(winget's product code) from flow/uninstall_entry.*, so that what is
published always describes the bytes and the code shipped. The files are
written whole and renamed into place: a reader never sees half of one.
"""
import argparse
import hashlib
import os
import re
import sys

PROGRAMS = ("VelmoraSetup.exe", "qarnUninstall.exe")
INSTALLER = "VelmoraSetup.exe"
MANIFEST_VERSION = "1.6.0"
LOCALE = "zh-CN"
SCHEMA = "https://aka.ms/winget-manifest.{}.%s.schema.json" % MANIFEST_VERSION

# The switches the installer reads (flow/command_line.cpp). /S alone: the
# installer then takes the recorded drive, so an upgrade lands where the
# earlier version is; only a drive, never a folder, can be chosen, so
# winget's --location is declared unsupported.
SILENT = "/S"
LOG = '/LOG="<LOGPATH>"'

# What winget tells its user for each exit code. A code not named here
# (a new one) is published as contactSupport until someone words it better.
RESPONSES = {
    "kExitEarlierInUse": "fileInUse",
    "kExitNoUserProfile": "systemNotSupported",
    "kExitAlreadyRunning": "installInProgress",
    "kExitLogNotWritable": "invalidParameter",
    "kExitInvalidCommandLine": "invalidParameter",
}
DEFAULT_RESPONSE = "contactSupport"


def fail(message):
    sys.exit("release manifests: " + message)


def read_source(source, relative):
    with open(os.path.join(source, relative), encoding="utf-8") as f:
        return f.read()


def exit_codes(source):
    """(name, code) of every failure code the programs end with, in the
    order exit_codes.h declares them; aliases of another code are left out."""
    text = read_source(source, "flow/exit_codes.h")
    codes = [(name, int(value)) for name, value in
             re.findall(r"constexpr int (kExit\w+) = (-?\d+);", text)]
    if not codes:
        fail("no exit codes found in flow/exit_codes.h")
    return [(name, code) for name, code in codes if code != 0]


def cpp_string(source, relative, name):
    """The value of `constexpr char NAME[] = "...";` (adjacent literals joined)."""
    text = read_source(source, relative)
    match = re.search(r"constexpr char %s\[\] =\s*((?:\"(?:[^\"\\]|\\.)*\"\s*)+);" % name, text)
    if not match:
        fail("%s not found in %s" % (name, relative))
    parts = re.findall(r"\"((?:[^\"\\]|\\.)*)\"", match.group(1))
    return "".join(parts).encode("utf-8").decode("unicode_escape").encode("latin-1").decode("utf-8")


def entry(source):
    """The Apps & features entry as the installer writes it."""
    key = cpp_string(source, "flow/uninstall_entry.h", "kUninstallEntryKey")
    return {
        "DisplayName": cpp_string(source, "flow/uninstall_entry.cpp", "kDisplayName"),
        "Publisher": cpp_string(source, "flow/uninstall_entry.cpp", "kPublisher"),
        "ProductCode": key.rsplit("\\", 1)[-1],
    }


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def scalar(value):
    if isinstance(value, int):
        return str(value)
    return "'" + str(value).replace("'", "''") + "'"


def to_yaml(value, indent=0):
    """Block YAML of dicts, lists, strings and integers; strings always
    single-quoted, so no value is ever read as another type."""
    pad = " " * indent
    lines = []
    if isinstance(value, dict):
        for key, item in value.items():
            if isinstance(item, (dict, list)):
                lines.append("%s%s:" % (pad, key))
                lines += to_yaml(item, indent + 2)
            else:
                lines.append("%s%s: %s" % (pad, key, scalar(item)))
    else:
        for item in value:
            if isinstance(item, dict):
                inner = to_yaml(item, indent + 2)
                lines.append(pad + "- " + inner[0].lstrip())
                lines += inner[1:]
            else:
                lines.append("%s- %s" % (pad, scalar(item)))
    return lines


def document(kind, fields):
    head = ["# yaml-language-server: $schema=" + SCHEMA.format(kind),
            "# Written by the build from the programs it made; not edited by hand.", ""]
    return "\n".join(head + to_yaml(fields)) + "\n"


def manifests(args, installer_hash):
    ident = {"PackageIdentifier": args.package_identifier, "PackageVersion": args.version}
    apps_entry = dict(entry(args.source))
    apps_entry["DisplayVersion"] = args.version
    apps_entry["InstallerType"] = "exe"
    apps_entry = {k: apps_entry[k] for k in
                  ("DisplayName", "Publisher", "DisplayVersion", "ProductCode", "InstallerType")}
    installer = dict(ident)
    installer.update({
        "InstallerLocale": LOCALE,
        "Platform": ["Windows.Desktop"],
        "InstallerType": "exe",
        "Scope": "user",
        "InstallModes": ["interactive", "silent", "silentWithProgress"],
        "InstallerSwitches": {"Silent": SILENT, "SilentWithProgress": SILENT, "Log": LOG},
        "ExpectedReturnCodes": [
            {"InstallerReturnCode": code, "ReturnResponse": RESPONSES.get(name, DEFAULT_RESPONSE)}
            for name, code in exit_codes(args.source)],
        "UpgradeBehavior": "install",
        "UnsupportedArguments": ["location"],
        "ProductCode": apps_entry["ProductCode"],
        "AppsAndFeaturesEntries": [apps_entry],
        "Installers": [{
            "Architecture": "x86",
            "InstallerUrl": args.installer_url,
            "InstallerSha256": installer_hash.upper(),
        }],
        "ManifestType": "installer",
        "ManifestVersion": MANIFEST_VERSION,
    })
    locale = dict(ident)
    locale.update({
        "PackageLocale": LOCALE,
        "Publisher": apps_entry["Publisher"],
        "PackageName": apps_entry["DisplayName"],
        "License": "Proprietary",
        "ShortDescription": "Velmora商城客户端安装程序",
        "ManifestType": "defaultLocale",
        "ManifestVersion": MANIFEST_VERSION,
    })
    version = dict(ident)
    version.update({"DefaultLocale": LOCALE, "ManifestType": "version",
                    "ManifestVersion": MANIFEST_VERSION})
    pid = args.package_identifier
    return {
        pid + ".yaml": document("version", version),
        pid + ".installer.yaml": document("installer", installer),
        "%s.locale.%s.yaml" % (pid, LOCALE): document("defaultLocale", locale),
    }


def write_whole(path, text):
    part = os.path.join(os.path.dirname(path), "." + os.path.basename(path) + ".part")
    with open(part, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    os.replace(part, path)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--dist", required=True)
    ap.add_argument("--source", required=True)
    ap.add_argument("--version", required=True)
    ap.add_argument("--package-identifier", required=True)
    ap.add_argument("--installer-url", required=True)
    args = ap.parse_args()

    hashes = {}
    for program in PROGRAMS:
        path = os.path.join(args.dist, program)
        if not os.path.isfile(path):
            fail("%s is missing" % path)
        hashes[program] = sha256(path)
    winget = os.path.join(args.dist, "winget")
    os.makedirs(winget, exist_ok=True)
    written = manifests(args, hashes[INSTALLER])
    for name, text in written.items():
        write_whole(os.path.join(winget, name), text)
    # A manifest of an earlier identifier would be published with this one.
    for name in os.listdir(winget):
        if name.endswith(".yaml") and name not in written:
            os.remove(os.path.join(winget, name))
    write_whole(os.path.join(args.dist, "SHA256SUMS"),
                "".join("%s  %s\n" % (hashes[p], p) for p in sorted(PROGRAMS)))


if __name__ == "__main__":
    main()
