#!/usr/bin/env python3
"""Checks the macOS bundle's property list: well formed, with the bundle keys and the wrapper's
SYConfig booleans."""
import plistlib
import sys

with open(sys.argv[1], "rb") as f:
    info = plistlib.load(f, fmt=plistlib.FMT_XML)

errors = []
expected = {
    "CFBundleName": "Vorpelix",
    "CFBundleExecutable": "Vorpelix",
    "CFBundlePackageType": "BNDL",
    "CFBundleInfoDictionaryVersion": "6.0",
}
for key, value in expected.items():
    if info.get(key) != value:
        errors.append(f"{key} is {info.get(key)!r}, wanted {value!r}")
for key in ("CFBundleIdentifier", "CFBundleVersion", "CFBundleShortVersionString"):
    if not isinstance(info.get(key), str) or not info[key]:
        errors.append(f"{key} missing")
if len(info.get("CFBundleSignature", "")) != 4:
    errors.append("CFBundleSignature is not four characters")

config = info.get("SYConfig")
if not isinstance(config, dict):
    errors.append("no SYConfig dictionary")
else:
    for key in ("AutoConvertPresets", "PresetIsFXB", "UpdateNameOnLoad", "CanDoMonoIO"):
        if not isinstance(config.get(key), bool):
            errors.append(f"SYConfig.{key} is not a boolean")
    if "HighResParameters" in config and not isinstance(config["HighResParameters"], bool):
        errors.append("SYConfig.HighResParameters is not a boolean")

for e in errors:
    print("FAIL:", e)
sys.exit(1 if errors else 0)
