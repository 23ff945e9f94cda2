"""Runs every code block of one Markdown page as written, against a build,
and checks the page's relative links: ctest runs it once per page of the
repository's top folder and of docs/ (tests/CMakeLists.txt, label docs),
so that a snippet that stops working fails the suite.

    run_page.py PAGE --source DIR --build DIR --scratch DIR
                [--python EXE] [--octave EXE] [--cc EXE] [--cflags FLAGS]

A fenced block says its language, and the language says how it runs:

  sh, bash     bash -e -o pipefail, the block as one script
  console      a transcript: each `$ ` line runs (as sh, with the build's
               bin folder on PATH, where the tool is), and what it prints,
               stdout and stderr together, must be the lines below it
  python       the build's interpreter, with the build's python folder on
               PYTHONPATH
  matlab       octave-cli, with the build's octave folder on the path and
               pkg's prefix and lists in the scratch folder (pkg install
               installs nothing outside it); a leading `>> ` is dropped
  c            a whole program, compiled against the build's C library
               and run
  text         not code: output, a layout, a synopsis

A block in any other language, or in none, fails the page: say `text` for
what is not code. The blocks of a page run in its order, in one scratch
folder that looks like the repository (a link to each of its top-level
entries, `build` linking the build), so that a block finds the files an
earlier one wrote; its CMake files are left out, so that no block
configures or builds the tree from there. Two substitutions are made in shell commands: a leading
`scripts/bipedkin` runs the build's tool instead (the test does not build),
and `python3` is the build's interpreter. `/opt/bipedkin`, where the docs
install the C library, is a folder of the scratch folder.

An HTML comment on the lines just before a block (blank lines between are
allowed) changes what is done with it:

  <!-- not run: REASON -->        the block is not run; REASON says why
  <!-- saved as FILE -->          the block is written to FILE in the
                                  scratch folder, for a later block to use,
                                  and not run by itself
  <!-- output of the block above -->
                                  (before a text block) the text must be
                                  what the previous block printed on stdout

Every relative link of the page (and its #anchor, a heading of the page
linked) must exist. The report names every block with what was done.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

BLOCK_TIMEOUT = 600  # seconds


class Block:
    def __init__(self, language, lines, line, notes):
        self.language = language
        self.lines = lines
        self.line = line  # of the opening fence, 1-based
        self.notes = notes  # the HTML comments just before it

    def text(self):
        return "\n".join(self.lines) + "\n"

    def note(self, pattern):
        for n in self.notes:
            m = re.fullmatch(pattern, n, re.S)
            if m:
                return m
        return None


def parse(markdown):
    """The fenced blocks of a page, each with the comments just before it."""
    lines = markdown.split("\n")
    blocks, notes, i = [], [], 0
    while i < len(lines):
        line = lines[i]
        fence = re.match(r"^(\s*)(```+|~~~+)\s*([^\s`]*)\s*$", line)
        if fence:
            indent, marks, language = fence.groups()
            start = i + 1
            body = []
            i += 1
            while i < len(lines) and not lines[i].strip().startswith(marks):
                text = lines[i]
                body.append(text[len(indent):] if text.startswith(indent) else text.lstrip())
                i += 1
            blocks.append(Block(language, body, start, notes))
            notes = []
        elif line.strip().startswith("<!--"):
            comment = [line]
            while "-->" not in lines[i] and i + 1 < len(lines):
                i += 1
                comment.append(lines[i])
            text = " ".join(c.strip() for c in comment)
            notes.append(re.sub(r"^<!--\s*|\s*-->$", "", text))
        elif line.strip():
            notes = []
        i += 1
    return blocks


def slug(heading):
    """A heading's anchor, as GitHub makes it: lower case, punctuation left
    out, spaces made hyphens."""
    return re.sub(r"[^\w\- ]", "", heading.strip().lower()).replace(" ", "-")


def anchors(page):
    found, inside = set(), False
    for line in page.read_text().split("\n"):
        if re.match(r"^\s*(```|~~~)", line):
            inside = not inside
        elif not inside and line.startswith("#"):
            found.add(slug(line.lstrip("#")))
    return found


def link_problems(page, source):
    problems = []
    text = page.read_text()
    text = re.sub(r"```.*?```", "", text, flags=re.S)
    for target in re.findall(r"\]\(([^)\s]+)\)", text):
        if re.match(r"^[a-z]+:", target):
            continue
        path, _, anchor = target.partition("#")
        linked = (page.parent / path).resolve() if path else page.resolve()
        if not linked.exists():
            problems.append(f"a link to {target}: no {linked}")
        elif not linked.is_relative_to(source.resolve()):
            problems.append(f"a link to {target}: outside the repository")
        elif anchor and linked.suffix == ".md" and anchor not in anchors(linked):
            problems.append(f"a link to {target}: {path or page.name} has no heading #{anchor}")
    return problems


class Runner:
    def __init__(self, args):
        self.source = Path(args.source).resolve()
        self.build = Path(args.build).resolve()
        self.scratch = Path(args.scratch).resolve()
        self.python = args.python
        self.octave = args.octave
        self.cc = args.cc
        self.cflags = args.cflags.split()
        self.env = dict(os.environ, PYTHONDONTWRITEBYTECODE="1")
        self.env["PYTHONPATH"] = os.pathsep.join([str(self.build / "python")] +
                                                 [p for p in [os.environ.get("PYTHONPATH")] if p])

    def prepare(self):
        if self.scratch.exists():
            shutil.rmtree(self.scratch)
        self.scratch.mkdir(parents=True)
        for entry in self.source.iterdir():
            if entry.name in (".git", "build", "CMakeLists.txt", "CMakePresets.json"):
                continue
            (self.scratch / entry.name).symlink_to(entry)
        (self.scratch / "build").symlink_to(self.build)

    def shell_text(self, text):
        text = re.sub(r"(^|[\s;&|(])scripts/bipedkin\b", r"\1build/bin/bipedkin", text, flags=re.M)
        if self.python:
            text = re.sub(r"(?<![/\w.-])python3(?![\w.-])", self.python, text)
        return text.replace("/opt/bipedkin", str(self.scratch / "opt" / "bipedkin"))

    def run(self, command, what):
        r = subprocess.run(command, cwd=self.scratch, env=self.env, capture_output=True, text=True,
                           timeout=BLOCK_TIMEOUT)
        if r.returncode != 0:
            raise RuntimeError(f"{what} exited with status {r.returncode}\n"
                               f"--- stdout\n{r.stdout}--- stderr\n{r.stderr}")
        return r.stdout

    def sh(self, block):
        return self.run(["bash", "-e", "-o", "pipefail", "-c", self.shell_text(block.text())], "the script")

    def console(self, block):
        env = dict(self.env, PATH=str(self.build / "bin") + os.pathsep + self.env.get("PATH", ""))
        steps, current = [], None
        for line in block.lines:
            if line.startswith("$ "):
                current = [line[2:], []]
                steps.append(current)
            elif current is None:
                raise RuntimeError("a console block starts with a `$ ` command")
            else:
                current[1].append(line)
        for command, expected in steps:
            r = subprocess.run(["bash", "-c", self.shell_text(command) + " 2>&1"], cwd=self.scratch, env=env,
                               capture_output=True, text=True, timeout=BLOCK_TIMEOUT)
            shown = "\n".join(expected).rstrip("\n")
            if r.stdout.rstrip("\n") != shown:
                raise RuntimeError(f"`{command}` printed\n{r.stdout}where the page shows\n{shown}\n")
        return ""

    def python_block(self, block):
        if not self.python:
            return None
        script = self.scratch / f"block_{block.line}.py"
        script.write_text(block.text())
        return self.run([self.python, script.name], "python")

    def matlab(self, block):
        if not self.octave:
            return None
        octave_dir = self.build / "octave"
        pkg = self.scratch / "octave-packages"
        pkg.mkdir(exist_ok=True)
        prelude = [
            f"addpath('{octave_dir}');",
            "more off;",
            f"pkg('prefix', '{pkg}/share', '{pkg}/lib');",
            f"pkg('local_list', '{pkg}/local_packages');",
            f"pkg('global_list', '{pkg}/global_packages');",
        ]
        body = [line[3:] if line.startswith(">> ") else line for line in block.lines]
        script = self.scratch / f"docs_block_{block.line}.m"
        script.write_text("\n".join(prelude + body) + "\n")
        return self.run([self.octave, "--no-history", "--norc", "--quiet", "--no-gui", script.name], "octave-cli")

    def c(self, block):
        source = self.scratch / f"block_{block.line}.c"
        source.write_text(block.text())
        program = self.scratch / f"block_{block.line}"
        self.run([self.cc, *self.cflags, "-std=c11", "-Wall", "-Wextra", "-Werror",
                  f"-I{self.source / 'lib' / 'include'}", source.name, "-o", program.name,
                  f"-L{self.build / 'bin'}", "-lbipedkin", f"-Wl,-rpath,{self.build / 'bin'}"], "the compiler")
        return self.run([str(program)], "the program")


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("page")
    p.add_argument("--source", required=True)
    p.add_argument("--build", required=True)
    p.add_argument("--scratch", required=True)
    p.add_argument("--python", default="")
    p.add_argument("--octave", default="")
    p.add_argument("--cc", default="cc")
    p.add_argument("--cflags", default="")
    args = p.parse_args()
    page = Path(args.page).resolve()
    runner = Runner(args)
    name = page.relative_to(runner.source) if page.is_relative_to(runner.source) else page

    failures = [f"{name}: {problem}" for problem in link_problems(page, runner.source)]
    runner.prepare()
    run = {"sh": runner.sh, "bash": runner.sh, "console": runner.console, "python": runner.python_block,
           "matlab": runner.matlab, "c": runner.c}
    previous = None  # what the last block that ran printed
    for block in parse(page.read_text()):
        where = f"{name}:{block.line} {block.language or '(no language)'}"
        reason = block.note(r"not run:\s*(.+)")
        saved = block.note(r"saved as\s+(\S+)")
        try:
            if reason:
                print(f"{where}: not run ({reason.group(1).strip()})")
            elif block.language == "text":
                if block.note(r"output of the block above"):
                    if previous is None:
                        raise RuntimeError("no block just above ran, whose output this would be")
                    shown = [line.rstrip() for line in block.lines]
                    printed = [line.rstrip() for line in previous.rstrip("\n").split("\n")]
                    if printed != shown:
                        raise RuntimeError("the block above printed\n" + "\n".join(printed) +
                                           "\nwhere the page shows\n" + "\n".join(shown))
                    print(f"{where}: the output of the block above, as shown")
            elif block.language not in run:
                raise RuntimeError("a block in no language the test runs: say text if it is not code, "
                                   "or mark it <!-- not run: REASON -->")
            elif saved:
                (runner.scratch / saved.group(1)).write_text(block.text())
                print(f"{where}: saved as {saved.group(1)}")
            else:
                previous = run[block.language](block)
                print(f"{where}: " + ("ran" if previous is not None else
                                      f"SKIPPED (this build has nothing to run {block.language} with)"))
                continue
        except RuntimeError as e:
            failures.append(f"{where}: {e}")
            print(f"{where}: FAILED")
        except subprocess.TimeoutExpired:
            failures.append(f"{where}: still running after {BLOCK_TIMEOUT} s")
            print(f"{where}: FAILED")
        previous = None
    for f in failures:
        print("FAIL " + f, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
