#!/usr/bin/env python3
"""Checks that every project include follows the folder layering of docs/ARCHITECTURE.md.

Usage: scripts/check_layers.py [ROOT]   (default: the repository holding this script)

A source file in folder A may include a header of folder B only when B is A itself or the table
below allows A -> B. Exit status 1, with each offending include listed, on any other edge.
"""
import os
import re
import sys

# The core runs one way: files <- images <- scene <- raster <- geometry <- frame; formats fill the
# scene. files/ (paths and the checked open of a file) sits under every folder that reads a file;
# its file_open_windows.cpp is the one core file that includes <windows.h> (angle includes are not
# checked here; CMake builds it only for Windows, file_open_posix.cpp for every other system).
ALLOWED = {
    "files": set(),
    "images": {"files"},
    "scene": {"images", "files"},
    "raster": {"scene", "images"},
    "geometry": {"scene", "images", "raster"},
    "frame": {"scene", "images", "raster", "geometry"},
    "formats": {"scene", "images", "geometry", "files"},
    # Back ends draw the scene; what they need of the shell comes as plain data (DisplayHost). They
    # read check.bmp and show text through files/ (UTF-8 paths, wide strings at the Windows edge).
    "backends": {"scene", "images", "raster", "geometry", "frame", "files"},
    "shell": {"scene", "images", "raster", "geometry", "frame", "formats", "backends", "files"},
    "thumbs": {"scene", "images", "raster", "geometry", "frame", "formats", "backends", "files"},
    "tools": {"scene", "images", "raster", "geometry", "frame", "formats", "files"},
}
# Folders whose files may include anything of the project (they test or measure it).
UNCHECKED = {"tests", "bench", "build", "cmake", "scripts", "data", "docs", "installer", ".git"}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def folder_of(relative):
    return relative.split("/", 1)[0]


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    problems = []
    for directory, subdirectories, names in os.walk(root):
        relative_dir = os.path.relpath(directory, root)
        if relative_dir != "." and folder_of(relative_dir.replace(os.sep, "/")) in UNCHECKED:
            subdirectories[:] = []
            continue
        for name in sorted(names):
            if not name.endswith((".cpp", ".h")):
                continue
            relative = os.path.relpath(os.path.join(directory, name), root).replace(os.sep, "/")
            source = folder_of(relative)
            if "/" not in relative or source not in ALLOWED:
                continue
            with open(os.path.join(directory, name), encoding="utf-8", errors="replace") as file:
                text = file.read()
            for included in INCLUDE.findall(text):
                target = folder_of(included)
                if "/" not in included or target not in ALLOWED or target == source:
                    continue  # a header beside the file, or a library's
                if target not in ALLOWED[source]:
                    problems.append(f"{relative}: includes {included} ({source} -> {target} is not an allowed edge)")
    for problem in problems:
        print(problem)
    if problems:
        print(f"check_layers: {len(problems)} include(s) against the layering")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
