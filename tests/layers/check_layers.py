#!/usr/bin/env python3
"""Fails on any include in src/ that runs upward or sideways between layers.

Each folder may include its own headers and those of the layers below it:
  app, cli -> fade (with its engines), preview, samples -> tools, mp3, filelist -> core
An engine's folder (any folder in fade/) is seen only by fade itself.
"""
import pathlib
import re
import sys

BELOW = {
    "core": set(),
    "mp3": {"core"},
    "filelist": {"core"},
    "tools": {"core"},
    "fade": {"core", "mp3", "tools", "filelist"},
    "preview": {"core", "mp3", "tools"},
    "samples": {"core", "filelist"},
    "app": {"core", "mp3", "tools", "filelist", "fade", "preview", "samples"},
    "cli": {"core", "mp3", "tools", "filelist", "fade", "samples"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def problems(src):
    found = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        layer = path.relative_to(src).parts[0]
        if layer not in BELOW:
            continue
        for included in INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")):
            parts = included.split("/")
            if len(parts) < 2:
                continue  # a header of the same folder
            target = parts[0]
            where = f"{path.relative_to(src)}: {included}"
            if target not in BELOW:
                continue
            if target != layer and target not in BELOW[layer]:
                found.append(f"{where} runs from {layer} to {target}")
            elif target == "fade" and len(parts) > 2 and layer != "fade":
                found.append(f"{where}: only the fade library sees an engine's own headers")
    return found


def main():
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parents[2] / "src")
    found = problems(src)
    for line in found:
        print(line)
    if not (src / "core").is_dir():
        print(f"{src}: no core folder")
        return 1
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
