#!/usr/bin/env python3
"""Packs a folder of preset files (the label-colour schemes of resources/marker_label_sets, the colour
themes of resources/themes) into a ZIP archive that the program embeds and unpacks beside its
settings file.

Every entry carries the folder's name as its prefix ("marker_label_sets/", "themes/"), folders get
entries of their own, and entries are sorted with a fixed time stamp, so the archive is the same byte
for byte on every build.

Usage: make_preset_archive.py <folder of the presets> <archive to write> <file extension>
"""
import os
import sys
import zipfile

FIXED_TIME = (2024, 1, 1, 0, 0, 0)


def main():
    source, target, extension = sys.argv[1], sys.argv[2], sys.argv[3]
    top = os.path.basename(os.path.normpath(source)) + "/"
    entries = []
    for folder, dirs, files in os.walk(source):
        dirs.sort()
        relative = os.path.relpath(folder, source)
        prefix = top if relative == "." else top + relative.replace(os.sep, "/") + "/"
        entries.append((prefix, None))
        for name in sorted(files):
            if name.endswith(extension):
                entries.append((prefix + name, os.path.join(folder, name)))

    os.makedirs(os.path.dirname(os.path.abspath(target)), exist_ok=True)
    temporary = target + ".part"
    with zipfile.ZipFile(temporary, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, path in entries:
            info = zipfile.ZipInfo(name, FIXED_TIME)
            if path is None:
                info.external_attr = (0o40755 << 16) | 0x10
                archive.writestr(info, b"")
            else:
                info.compress_type = zipfile.ZIP_DEFLATED
                info.external_attr = 0o100644 << 16
                with open(path, "rb") as f:
                    archive.writestr(info, f.read())
    os.replace(temporary, target)


if __name__ == "__main__":
    main()
