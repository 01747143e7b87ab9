"""What an installed Kestrin consists of, and the helpers that the install and package
checks share: the list of files below a prefix, running a program, reading pictures with
ImageMagick and the verbs and options of kestrin-cli's usage text."""

import os
import re
import subprocess

EXAMPLES = ("README.md", "coeff0.txt", "two-tones.wav", "scipy-sos.txt", "sox-chain.txt",
            "minidsp-export.txt", "cmsis-coeffs.h")


class Build:
    """The facts of the build under test, as CMake passes them: name=value arguments."""

    def __init__(self, args):
        values = {}
        for arg in args:
            name, _, value = arg.partition("=")
            values[name] = value
        self.build_dir = values["build"]
        self.source_dir = values["source"]
        self.version = values["version"]
        self.programs = [p for p in values["programs"].split(",") if p]
        self.helpers = [h for h in values.get("helpers", "").split(",") if h]
        self.app_id = values.get("app_id", "")
        self.icon_sizes = [int(s) for s in values.get("icon_sizes", "").split(",") if s]
        self.gui = values.get("gui") == "ON"
        self.cli = values["cli"]  # the build tree's kestrin-cli, to compare with
        self.scratch = values.get("scratch", "")


def expected_files(build):
    """Every file an install puts below the prefix, as paths relative to it."""
    files = []
    for program in build.programs:
        files.append(f"bin/{program}")
        files.append(f"share/man/man1/{program}.1.gz")
    files += [f"libexec/kestrin/{helper}" for helper in build.helpers]
    files.append("share/bash-completion/completions/kestrin-cli")
    files += ["share/doc/kestrin/README.md", "share/doc/kestrin/copyright"]
    files += [f"share/doc/kestrin/examples/{name}" for name in EXAMPLES]
    if build.gui:
        files.append(f"share/applications/{build.app_id}.desktop")
        files.append(f"share/metainfo/{build.app_id}.metainfo.xml")
        files += [f"share/icons/hicolor/{n}x{n}/apps/{build.app_id}.png" for n in build.icon_sizes]
        files.append(f"share/icons/hicolor/scalable/apps/{build.app_id}.svg")
    return sorted(files)


def executable_files(build):
    return {f"bin/{p}" for p in build.programs} | {f"libexec/kestrin/{h}" for h in build.helpers}


def files_below(root):
    """Paths of the files (and links) below root, relative to it, sorted."""
    found = []
    for folder, _, names in os.walk(root):
        for name in names:
            found.append(os.path.relpath(os.path.join(folder, name), root))
    return sorted(found)


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, check=False, timeout=120,
                          **kwargs)


def clean_env(extra=None):
    """An environment that knows nothing of the build tree: the system's programs only."""
    env = {"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8", "HOME": os.environ.get("HOME", "/root")}
    for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
        if name in os.environ:
            env[name] = os.environ[name]
    env.update(extra or {})
    return env


def read_rgba(path):
    """A picture file as (width, height, bytes of RGBA), decoded by ImageMagick."""
    size = run(["identify", "-format", "%w %h", path])
    if size.returncode != 0:
        raise ValueError(f"{path}: {size.stderr.strip()}")
    width, height = (int(v) for v in size.stdout.split())
    pixels = subprocess.run(["convert", path, "-depth", "8", "rgba:-"], capture_output=True,
                            check=True, timeout=120).stdout
    if len(pixels) != width * height * 4:
        raise ValueError(f"{path}: {len(pixels)} bytes of pixels for {width}x{height}")
    return width, height, pixels


def usage_verbs(usage):
    """kestrin-cli's usage text as {verb: [options]}: a verb opens each alternative
    (after "kestrin-cli" or " | "), and the options written in it are that verb's."""
    verbs = {}
    for segment in re.split(r"(?:^|\n)\s*(?:usage:\s*)?kestrin-cli\s+|\s\|\s", usage):
        words = segment.split()
        if not words or words[0].startswith("-"):
            continue
        verbs[words[0]] = re.findall(r"(?<![\w-])(--?[a-z][a-z-]*)", " ".join(words[1:]))
    return verbs


def usage_general_options(usage):
    """The options that stand in place of a verb, such as --help."""
    found = []
    for segment in re.split(r"(?:^|\n)\s*(?:usage:\s*)?kestrin-cli\s+|\s\|\s", usage):
        words = segment.split()
        if len(words) == 1 and words[0].startswith("-"):
            found.append(words[0])
    return found


class Failures:
    def __init__(self):
        self.items = []

    def expect(self, cond, what):
        if not cond:
            self.items.append(what)
        return cond

    def report(self):
        for item in self.items:
            print("FAILED:", item)
        return 1 if self.items else 0
