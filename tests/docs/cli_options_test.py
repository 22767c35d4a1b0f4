#!/usr/bin/python3
"""Keeps docs/cli.md true to the program: for every command of `pelmora-cli --help`, the options
its `--help` prints must be the options docs/cli.md documents for it, and the other way round.

docs/cli.md documents an option as the first cell of a table row ("| `--quality N` | ... |") in a
section whose heading names the command in backquotes ("## `analyze`"); a heading may name several
("## Options of `analyze` and `batch`"). Options mentioned in running text do not count.

Usage: cli_options_test.py PELMORA_CLI DOCS_CLI_MD
"""
import os
import re
import subprocess
import sys
import tempfile

OPTION = re.compile(r"(?<![\w-])--[a-z0-9][a-z0-9-]*")
HEADING = re.compile(r"^(#{1,6})\s+(.*)$")


def help_text(program, *words):
    # A settings folder of its own, so that the run reads and writes nothing of the user's.
    with tempfile.TemporaryDirectory() as home:
        env = dict(os.environ, PELMORA_HOME=home)
        done = subprocess.run([program, *words, "--help"], capture_output=True, text=True, env=env)
    if done.returncode != 0:
        sys.exit(f"'{' '.join([program, *words, '--help'])}' exited with {done.returncode}")
    return done.stdout


def commands(program):
    text = help_text(program)
    block = text.split("Commands:", 1)[1] if "Commands:" in text else ""
    names = []
    for line in block.splitlines():
        if not line.startswith("  "):
            if names:
                break
            continue
        names.append(line.split()[0])
    if not names:
        sys.exit("pelmora-cli --help lists no commands")
    return names


def documented_options(markdown, names):
    found = {name: set() for name in names}
    current = []
    in_code = False
    for line in markdown.splitlines():
        if line.lstrip().startswith("```"):
            in_code = not in_code
            continue
        if in_code:
            continue
        heading = HEADING.match(line)
        if heading:
            named = re.findall(r"`([^`]+)`", heading.group(2))
            current = [name for name in named if name in found]
            continue
        if not current or not line.lstrip().startswith("|"):
            continue
        cells = line.strip().strip("|").split("|")
        options = set(OPTION.findall(cells[0]))
        for name in current:
            found[name] |= options
    return found


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    program, markdown_path = sys.argv[1], sys.argv[2]
    with open(markdown_path, encoding="utf-8") as f:
        markdown = f.read()
    names = commands(program)
    documented = documented_options(markdown, names)
    problems = []
    for name in names:
        printed = set(OPTION.findall(help_text(program, name)))
        missing = sorted(printed - documented[name])
        extra = sorted(documented[name] - printed)
        if missing:
            problems.append(f"{name}: --help prints, docs/cli.md lacks: {' '.join(missing)}")
        if extra:
            problems.append(f"{name}: docs/cli.md documents, --help lacks: {' '.join(extra)}")
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print(f"docs/cli.md matches --help for {len(names)} commands: {' '.join(names)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
