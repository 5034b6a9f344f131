#!/usr/bin/env python3
"""Reads a document file with plistlib alone and prints what it holds as JSON.

The file is a keyed archive: a binary property list whose "$objects" hold
every object once and refer to each other by UID. This resolves the root
dictionary, then each entry's own archive inside "serializedEntries".
"""
import json
import plistlib
import sys


def resolve(objects, value, depth=0):
    if depth > 200:
        raise ValueError("nested too deep")
    if isinstance(value, plistlib.UID):
        return resolve(objects, objects[value.data], depth + 1)
    if isinstance(value, dict):
        if "NS.keys" in value and "NS.objects" in value:
            keys = [resolve(objects, k, depth + 1) for k in value["NS.keys"]]
            vals = [resolve(objects, v, depth + 1) for v in value["NS.objects"]]
            return dict(zip(keys, vals))
        if "NS.objects" in value:
            return [resolve(objects, v, depth + 1) for v in value["NS.objects"]]
        if "NS.time" in value:
            return {"date": value["NS.time"]}
        out = {}
        for k, v in value.items():
            if k == "$class":
                out[k] = resolve(objects, v, depth + 1).get("$classname")
            else:
                out[k] = resolve(objects, v, depth + 1)
        return out
    if value == "$null":
        return None
    return value


def unarchive(data):
    archive = plistlib.loads(data)
    assert archive["$archiver"] == "NSKeyedArchiver", archive.get("$archiver")
    objects = archive["$objects"]
    return resolve(objects, archive["$top"]["root"])


def main(path):
    with open(path, "rb") as f:
        data = f.read()
    root = unarchive(data)
    documentDict = root["documentDict"]
    entries = []
    for element in documentDict["serializedEntries"]:
        entry = unarchive(element)
        entries.append({
            "class": entry.get("$class"),
            "Name": entry.get("Name"),
            "Address": entry.get("Address"),
            "Source": entry.get("Source"),
            "StartsOnNewPage": entry.get("StartsOnNewPage"),
            "HasTable": entry.get("TableObject") is not None,
        })
    print(json.dumps({
        "magic": data[:8].decode("latin-1"),
        "version": root["version"],
        "minorVersion": root["minorVersion"],
        "printInfoKeys": sorted(root["printInfo"].keys()),
        "leftMargin": root["printInfo"].get("NSPrintLeftMargin"),
        "stateKeys": sorted(root["documentState"].keys()),
        "documentDictKeys": sorted(documentDict.keys()),
        "sharedDataBytes": len(documentDict["sharedData"]),
        "entries": entries,
    }, sort_keys=True))


if __name__ == "__main__":
    main(sys.argv[1])
