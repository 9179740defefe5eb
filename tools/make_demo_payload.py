#!/usr/bin/env python3
"""Builds the demo client archive that stands in for the vendor's payload.

Usage: make_demo_payload.py --client DEMOCLIENT.EXE --source-dir DIR --out ZIP

The tree has the vendor archive's layout and every entry the installer
names directly; the four client programs are copies of the demo client,
which runs until it is ended. Two runs give identical bytes.
"""
import argparse
import io
import math
import os
import struct
import sys
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ziplib  # noqa: E402

ICONFIG = (
    "[ICONFIG]\r\n"
    "VERSION=7.2.0\r\n"
    "ORDER=C:\\Program Files\\VelmoraTrade\\LiveUpdate.exe\r\n"
    "SKIN=classic\r\n"
    "BASEPATH=C:\\VelmoraQX\\\r\n"
    "REFRESH=3\r\n"
    "ALERT=C:\\VelmoraQX\\USERS\\ALERT.WAV\r\n"
    "FONTSIZE=12\r\n"
    "\r\n"
    "[SERVER]\r\n"
    "HOST1=quote1.example.invalid\r\n"
    "PORT1=7709\r\n"
    "BASEPATH=unchanged\r\n"
).encode("ascii")


def beep_wav(frequency, milliseconds):
    """A small real PCM WAV file: 8 kHz, mono, 16 bit."""
    rate = 8000
    frames = b"".join(
        struct.pack("<h", int(8000 * math.sin(2 * math.pi * frequency * i / rate)))
        for i in range(rate * milliseconds // 1000))
    buf = io.BytesIO()
    with wave.open(buf, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(frames)
    return buf.getvalue()


def text_file(title, lines):
    return ("\r\n".join([title, "=" * len(title)] + lines) + "\r\n").encode("ascii")


def demo_entries(client, source_dir):
    read = lambda rel: open(os.path.join(source_dir, rel), "rb").read()
    icon = read("assets/app.ico")
    picture = read("assets/qr.png")
    client_source = read("tools/democlient/democlient.c")
    D = lambda name: ziplib.Entry(name)
    F = lambda name, data, method=8: ziplib.Entry(name, data, method)
    lang = lambda tag: text_file("Velmora Trade strings (%s)" % tag,
                                 ["LOGIN=Login", "QUIT=Quit", "ORDER=Order"] * 20)
    return [
        D("Trade/"),
        F("Trade/TradeClient.exe", client),
        F("Trade/LoginWindow.exe", client),
        F("Trade/TradeClient.ini", text_file("[TRADE]", ["SERVER=trade.example.invalid"])),
        D("Trade/en-US/"),
        F("Trade/en-US/strings.txt", lang("en-US")),
        D("Trade/zh-CN/"),
        F("Trade/zh-CN/strings.txt", lang("zh-CN")),
        D("Trade/zh-TW/"),
        F("Trade/zh-TW/strings.txt", lang("zh-TW")),
        D("Trade/data/"),
        D("Trade/data/Sounds/"),
        F("Trade/data/Sounds/order.wav", beep_wav(880, 150), 0),
        F("Trade/data/Sounds/deal.wav", beep_wav(660, 200)),
        D("Trade/logs/"),
        D("Trade/LiveUpdate-trade/"),
        F("Trade/LiveUpdate-trade/LiveUpdate.exe", client),
        F("Trade/LiveUpdate-trade/update.cfg", text_file("[UPDATE]", ["CHANNEL=stable"])),
        D("QX/"),
        F("QX/iorbqarn.exe", client),
        F("QX/orb2000.ico", icon, 0),
        F("QX/ICONFIG.ini", ICONFIG),
        F("QX/logo.png", picture, 0),
        D("QX/ASM/"),
        D("QX/BLOCK/"),
        F("QX/BLOCK/block.dat", bytes(range(256)) * 16),
        D("QX/CONFIG/"),
        D("QX/DATA/"),
        D("QX/DLL/"),
        D("QX/HTM/"),
        F("QX/HTM/readme.htm", b"<html><body>Velmora QX</body></html>\r\n"),
        D("QX/SERVER/"),
        D("QX/SYS/"),
        F("QX/SYS/democlient.c", client_source),
        D("QX/USERS/"),
        F("QX/USERS/alert.WAV", beep_wav(1000, 250)),
    ]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--client", required=True)
    ap.add_argument("--source-dir", required=True)
    ap.add_argument("--out", required=True)
    args = ap.parse_args()
    with open(args.client, "rb") as f:
        client = f.read()
    blob = ziplib.build_zip(demo_entries(client, args.source_dir))
    tmp = args.out + ".tmp"
    with open(tmp, "wb") as f:
        f.write(blob)
    os.replace(tmp, args.out)


if __name__ == "__main__":
    main()
