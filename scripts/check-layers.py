#!/usr/bin/python3
"""Checks the include graph of src/ against the layers of the core.

A file may include files of its own layer and of the layers below it, never of a layer above:
the linker catches most calls that run back up (one static library per layer), but not an
include of a header-only type, so this script guards the headers as well. The core stays free
of Qt. The two hosts (cli, app) sit on top and do not include each other.

Usage: scripts/check-layers.py [SOURCE_ROOT]   (exit status 1 and one line per fault)
"""
import pathlib
import re
import sys

# Bottom to top; keep in step with PELMORA_LAYERS in CMakeLists.txt.
LAYERS = ["platform", "base", "codecs", "imaging", "converters", "analysis", "batch"]
HOSTS = ["cli", "app"]
RANK = {name: i for i, name in enumerate(LAYERS)}
RANK.update({host: len(LAYERS) for host in HOSTS})

# Each outside format library is used by its own adapter only (design: one module per library).
LIBRARY_HOMES = {"webp/": "codecs/webp", "avif/": "codecs/avif", "libheif/": "codecs/heif",
                 "jxl/": "codecs/jxl", "lcms2": "codecs/color"}

QUOTED = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
ANGLED = re.compile(r'^\s*#\s*include\s+<([^>]+)>', re.MULTILINE)


def main() -> int:
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else
                        pathlib.Path(__file__).resolve().parent.parent)
    src = root / "src"
    faults = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        folder = path.relative_to(src).parts[0]
        if folder not in RANK:
            faults.append(f"{path.relative_to(root)}: folder '{folder}' belongs to no layer")
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        for included in QUOTED.findall(text):
            target = included.split("/")[0]
            if "/" not in included:
                continue  # a header beside the file (generated or local)
            if target not in RANK:
                faults.append(f"{path.relative_to(root)}: includes \"{included}\" of no layer")
            elif folder in HOSTS and target in HOSTS and target != folder:
                faults.append(f"{path.relative_to(root)}: host includes the other host "
                              f"(\"{included}\")")
            elif RANK[target] > RANK[folder]:
                faults.append(f"{path.relative_to(root)}: {folder} includes \"{included}\" "
                              f"from the higher layer {target}")
        if folder not in HOSTS:
            for included in ANGLED.findall(text):
                if included.startswith("Q"):
                    faults.append(f"{path.relative_to(root)}: the core includes <{included}>")
        for included in ANGLED.findall(text):
            for prefix, home in LIBRARY_HOMES.items():
                relative = path.relative_to(src).as_posix()
                if included.startswith(prefix) and not relative.startswith(home + "/"):
                    faults.append(f"{path.relative_to(root)}: <{included}> belongs to "
                                  f"src/{home} alone")
    for fault in faults:
        print(fault)
    if faults:
        print(f"check-layers: {len(faults)} fault(s)")
        return 1
    print("check-layers: the include graph follows the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
