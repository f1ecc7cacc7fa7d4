#!/usr/bin/env python3
"""Checks the software-centre metadata and the desktop entry, and that they agree.

Usage: check_metadata.py ASSETS_DIR DOCS_DIR

Both files pass their validators (appstreamcli validate --no-net, desktop-file-validate). The
metainfo's id is the desktop file's name, its launchable is that desktop file, its icon, its
categories and the programs it provides are those of the entry, and every screenshot has its
local copy in DOCS_DIR.
"""
import configparser
import os
import subprocess
import sys
import xml.etree.ElementTree as ElementTree


def main():
    assets, docs = sys.argv[1:3]
    metainfo_dir = os.path.join(assets, "metainfo")
    [metainfo_name] = [name for name in os.listdir(metainfo_dir) if name.endswith(".metainfo.xml")]
    metainfo = os.path.join(metainfo_dir, metainfo_name)
    [desktop_name] = [name for name in os.listdir(assets) if name.endswith(".desktop")]
    desktop = os.path.join(assets, desktop_name)
    faults = []
    for command in (["appstreamcli", "validate", "--no-net", metainfo], ["desktop-file-validate", desktop]):
        result = subprocess.run(command, capture_output=True, text=True)
        print(result.stdout + result.stderr, end="")
        if result.returncode != 0:
            faults.append(f"{command[0]} fails")

    component = ElementTree.parse(metainfo).getroot()
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(desktop, encoding="utf-8")
    entry = entry["Desktop Entry"]
    component_id = component.findtext("id")
    if metainfo_name != f"{component_id}.metainfo.xml":
        faults.append(f"the metainfo file {metainfo_name} is not named after its id {component_id}")
    if desktop_name != f"{component_id}.desktop":
        faults.append(f"the desktop file {desktop_name} is not named after the id {component_id}")
    launchables = [node.text for node in component.findall("launchable[@type='desktop-id']")]
    if launchables != [desktop_name]:
        faults.append(f"the launchable is {launchables}, not {desktop_name}")
    if component.findtext("icon[@type='stock']") != entry["Icon"]:
        faults.append(f"the icons differ: {component.findtext('icon')} and {entry['Icon']}")
    categories = {node.text for node in component.findall("categories/category")}
    if categories != set(filter(None, entry["Categories"].split(";"))):
        faults.append(f"the categories differ: {sorted(categories)} and {entry['Categories']}")
    binaries = {node.text for node in component.findall("provides/binary")}
    if entry["Exec"].split()[0] not in binaries:
        faults.append(f"the entry starts {entry['Exec']}, which the metainfo does not provide")
    for image in component.findall("screenshots/screenshot/image"):
        local = os.path.join(docs, os.path.basename(image.text))
        if not os.path.isfile(local):
            faults.append(f"the screenshot {image.text} has no local copy {local}")
    for fault in faults:
        print(f"FAIL {fault}")
    sys.exit(1 if faults else 0)


main()
