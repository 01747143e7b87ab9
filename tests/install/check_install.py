"""A real `cmake --install` of the build into scratch prefixes, and what the installed
files must be. The first argument says which part to check:

  setup       installs the build into SCRATCH/usr-local and SCRATCH/home/.local
  files       every file in place with its mode, nothing else, and both trees the same
              bytes, so nothing installed names its prefix
  programs    the installed programs run from the prefix alone and give the build's results
  desktop     desktop entry, AppStream metadata and icons, with the system's validators
  manual      the manual pages: clean under groff, found by man, every verb and option
  completion  bash completion as bash-completion loads it from the prefix
  cleanup     removes SCRATCH

The other arguments are name=value facts of the build (see layout.Build)."""

import gzip
import json
import os
import re
import shutil
import stat
import sys
import tempfile
import xml.etree.ElementTree as ET

import layout
from layout import Failures, run


def prefixes(build):
    return (os.path.join(build.scratch, "usr-local"),
            os.path.join(build.scratch, "home", ".local"))


def home_of(build):
    return os.path.join(build.scratch, "home")


def setup(build, f):
    shutil.rmtree(build.scratch, ignore_errors=True)
    for prefix in prefixes(build):
        p = run(["cmake", "--install", build.build_dir, "--prefix", prefix])
        f.expect(p.returncode == 0, f"cmake --install --prefix {prefix}: {p.stdout}{p.stderr}")


def check_files(build, f):
    first, second = prefixes(build)
    expected = layout.expected_files(build)
    got = layout.files_below(first)
    f.expect(got == expected, "installed files:\n  missing " +
             repr(sorted(set(expected) - set(got))) + "\n  not expected " +
             repr(sorted(set(got) - set(expected))))
    f.expect(layout.files_below(second) == got, "the two prefixes hold different files")
    executables = layout.executable_files(build)
    for rel in got:
        path = os.path.join(first, rel)
        mode = stat.S_IMODE(os.lstat(path).st_mode)
        f.expect(not os.path.islink(path), f"{rel} is a link")
        want = 0o755 if rel in executables else 0o644
        f.expect(mode == want, f"{rel}: mode {mode:o}, not {want:o}")
        other = os.path.join(second, rel)
        if os.path.exists(other):
            with open(path, "rb") as a, open(other, "rb") as b:
                f.expect(a.read() == b.read(),
                         f"{rel} differs between prefixes: it names where it was installed")
    # Nothing installed may lead back into the build or source tree.
    for rel in sorted(executables):
        path = os.path.join(first, rel)
        dynamic = run(["readelf", "-d", path])
        f.expect(dynamic.returncode == 0, f"readelf {rel}: {dynamic.stderr}")
        for line in dynamic.stdout.splitlines():
            if "RPATH" in line or "RUNPATH" in line:
                f.expect(build.build_dir not in line and build.source_dir not in line,
                         f"{rel} has a run path into the build: {line.strip()}")
                f.expect("$ORIGIN" in line, f"{rel} has a run path that is not relative: "
                         f"{line.strip()}")


def check_programs(build, f):
    """Runs the installed programs from the second prefix in a folder of their own, with an
    environment that knows nothing of the build, and compares with the build tree's."""
    prefix = prefixes(build)[1]
    bindir = os.path.join(prefix, "bin")
    examples = os.path.join(prefix, "share", "doc", "kestrin", "examples")
    coeff = os.path.join(examples, "coeff0.txt")
    wave = os.path.join(examples, "two-tones.wav")
    env = layout.clean_env({"PATH": bindir + ":/usr/bin:/bin", "HOME": home_of(build),
                            "QT_QPA_PLATFORM": "offscreen"})
    with tempfile.TemporaryDirectory() as work:
        def installed(*args):
            return run(list(args), cwd=work, env=env)

        def built(*args):
            return run([build.cli] + list(args)[1:], cwd=work, env=env)

        p = installed("kestrin-cli", "--version")
        f.expect(p.returncode == 0 and p.stdout == f"kestrin-cli {build.version}\n",
                 f"installed kestrin-cli --version: {p.returncode} {p.stdout!r} {p.stderr!r}")
        for verb in ("stages", "response"):
            p, q = installed("kestrin-cli", verb, coeff), built("kestrin-cli", verb, coeff)
            f.expect(p.returncode == 0 and p.stdout and p.stdout == q.stdout,
                     f"installed kestrin-cli {verb} on the bundled example: {p.returncode} "
                     f"{p.stderr!r}")
        p = installed("kestrin-cli", "info", wave)
        f.expect(p.returncode == 0 and "channels=1\n" in p.stdout,
                 f"installed kestrin-cli info: {p.returncode} {p.stdout!r} {p.stderr!r}")
        p = installed("kestrin-cli", "filter", coeff, wave, "installed.wav")
        q = built("kestrin-cli", "filter", coeff, wave, "built.wav")
        if f.expect(p.returncode == 0 and q.returncode == 0,
                    f"kestrin-cli filter: {p.stderr!r} {q.stderr!r}"):
            with open(os.path.join(work, "installed.wav"), "rb") as a, \
                    open(os.path.join(work, "built.wav"), "rb") as b:
                f.expect(a.read() == b.read(), "installed kestrin-cli filter writes other bytes")

        if not build.gui:
            return
        # The picture takes the system's fonts and Qt's plugins: the same pixels as the
        # build tree's program draws.
        args = ("waves", "--coeff", coeff, "--wave", wave)
        p = installed("kestrin-cli", "draw", *args, "-o", "installed.png")
        q = built("kestrin-cli", "draw", *args, "-o", "built.png")
        if f.expect(p.returncode == 0 and q.returncode == 0,
                    f"kestrin-cli draw: {p.stderr!r} {q.stderr!r}"):
            a = layout.read_rgba(os.path.join(work, "installed.png"))
            b = layout.read_rgba(os.path.join(work, "built.png"))
            f.expect(a[:2] == (720, 560) and a == b,
                     "installed kestrin-cli draw gives another picture")
        p = installed("kestrin", "--version")
        f.expect(p.returncode == 0 and p.stdout == f"kestrin {build.version}\n",
                 f"installed kestrin --version: {p.returncode} {p.stdout!r} {p.stderr!r}")
        p = installed("kestrin", "--help")
        f.expect(p.returncode == 0 and p.stdout.startswith("usage: kestrin"),
                 f"installed kestrin --help: {p.returncode} {p.stdout!r}")


def desktop_entry(path):
    entries = {}
    with open(path, encoding="utf-8") as file:
        for line in file:
            line = line.rstrip("\n")
            if "=" in line and not line.startswith("#"):
                key, _, value = line.partition("=")
                entries[key] = value
    return entries


# The 16 colours of the program's own images, as palette indices 0-f.
PALETTE16 = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
             (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
             (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]


def program_image(source_dir, name):
    """One of the program's own 16-colour images, as the window gets it, in RGBA."""
    with open(os.path.join(source_dir, "res", "KestrinImages.inc"), encoding="utf-8") as file:
        text = file.read()
    block = re.search(name + r' =\n((?:\s*"[^"]*"\n)+)\s*;', text)
    rows = re.findall(r'"([^"]*)"', block.group(1))
    pixels = bytearray()
    for row in rows:
        for c in row:
            pixels += bytes(4) if c == "T" else bytes(PALETTE16[int(c, 16)] + (255,))
    return len(row), len(rows), bytes(pixels)


def averaged(width, pixels, n):
    """The picture averaged down to n x n, premultiplied RGBA floats per pixel."""
    out = []
    scale = width / n
    for y in range(n):
        for x in range(n):
            acc = [0.0] * 4
            y0, y1, x0, x1 = y * scale, (y + 1) * scale, x * scale, (x + 1) * scale
            for yy in range(int(y0), -int(-y1 // 1)):
                for xx in range(int(x0), -int(-x1 // 1)):
                    weight = (min(xx + 1, x1) - max(xx, x0)) * (min(yy + 1, y1) - max(yy, y0))
                    o = (yy * width + xx) * 4
                    alpha = pixels[o + 3]
                    for i in range(3):
                        acc[i] += pixels[o + i] * alpha / 255 * weight
                    acc[3] += alpha * weight
            out.append([a / (scale * scale) for a in acc])
    return out


def mean_difference(a, b):
    """Mean absolute difference of two lists of RGBA pixels, 0 (same) to 1."""
    return sum(abs(x - y) for pa, pb in zip(a, b) for x, y in zip(pa, pb)) / (len(a) * 4 * 255)


def check_icons(build, f, prefix):
    theme = os.path.join(prefix, "share", "icons", "hicolor")
    large = program_image(build.source_dir, "kIcon128Large")
    small = program_image(build.source_dir, "kIcon128Small")
    reference = averaged(32, large[2], 32)
    pictures = {}
    for n in build.icon_sizes:
        path = os.path.join(theme, f"{n}x{n}", "apps", f"{build.app_id}.png")
        kind = run(["file", "-b", path]).stdout
        f.expect(kind.startswith(f"PNG image data, {n} x {n}, 8-bit/color RGBA"),
                 f"{n}x{n} icon is {kind.strip()!r}")
        pictures[n] = layout.read_rgba(path)
    # Where the program has the picture itself, the theme has exactly it.
    for n, own in ((16, small), (32, large)):
        if n in pictures:
            f.expect(pictures[n] == own, f"{n}x{n} icon is not the program's icon 128")
    # The other sizes draw the same design smoothly: averaged down to 32 pixels they differ
    # from the program's icon by a few per cent, at the edges that fall between pixels (a
    # mirrored chart differs by 13 %, icon 129 by 30 %).
    for n, (width, _, pixels) in sorted(pictures.items()):
        if n > 32:
            d = mean_difference(averaged(width, pixels, 32), reference)
            f.expect(d < 0.08, f"{n}x{n} icon differs from icon 128 by {d:.1%}")
    # The scalable icon, drawn by another renderer, is the 256-pixel one.
    svg = os.path.join(theme, "scalable", "apps", f"{build.app_id}.svg")
    f.expect(ET.parse(svg).getroot().tag == "{http://www.w3.org/2000/svg}svg",
             "the scalable icon is not an SVG picture")
    with tempfile.TemporaryDirectory() as work:
        drawn = os.path.join(work, "svg.png")
        p = run(["rsvg-convert", "-w", "256", "-h", "256", "-o", drawn, svg])
        if f.expect(p.returncode == 0, f"rsvg-convert: {p.stderr}") and 256 in pictures:
            a, b = layout.read_rgba(drawn)[2], pictures[256][2]
            premultiplied = [[[p[i] * p[3] / 255 for i in range(3)] + [p[3]]
                              for p in (x[j:j + 4] for j in range(0, len(x), 4))]
                             for x in (a, b)]
            d = mean_difference(*premultiplied)
            f.expect(d < 0.01, f"the scalable icon differs from the 256-pixel one by {d:.1%}")


def check_desktop(build, f):
    if not build.gui:
        return
    prefix = prefixes(build)[0]
    share = os.path.join(prefix, "share")
    desktop = os.path.join(share, "applications", f"{build.app_id}.desktop")
    p = run(["desktop-file-validate", desktop])
    f.expect(p.returncode == 0 and not p.stdout and not p.stderr,
             f"desktop-file-validate: {p.stdout}{p.stderr}")
    entry = desktop_entry(desktop)
    f.expect(entry.get("Type") == "Application", "desktop entry: Type")
    f.expect(entry.get("Exec", "").split()[0] in build.programs,
             f"desktop entry runs {entry.get('Exec')!r}, which is not installed")
    f.expect(entry.get("Icon") == build.app_id, f"desktop entry: Icon={entry.get('Icon')}")
    f.expect(entry.get("Terminal") == "false", "desktop entry: Terminal")
    f.expect(entry.get("Categories", "").endswith(";") and entry.get("Categories") != ";",
             "desktop entry: Categories")
    for key in ("Name", "Comment", "GenericName"):
        f.expect(entry.get(key, "").isascii() and entry.get(key), f"desktop entry: {key}")
        f.expect(f"{key}[ja]" in entry, f"desktop entry: {key}[ja]")
    for key in ("Comment[ja]", "GenericName[ja]"):
        f.expect(any("\u3040" <= c <= "\u9fff" for c in entry.get(key, "")),
                 f"desktop entry: {key} is not Japanese")

    metainfo = os.path.join(share, "metainfo", f"{build.app_id}.metainfo.xml")
    p = run(["appstreamcli", "validate", "--no-net", metainfo])
    issues = [line for line in p.stdout.splitlines() if re.match(r"[EWI]:", line)]
    f.expect(p.returncode == 0 and not issues, f"appstreamcli validate: {p.stdout}{p.stderr}")
    p = run(["appstreamcli", "validate-tree", "--no-net", prefix])
    f.expect(p.returncode == 0, f"appstreamcli validate-tree: {p.stdout}{p.stderr}")

    root = ET.parse(metainfo).getroot()
    lang = "{http://www.w3.org/XML/1998/namespace}lang"
    f.expect(root.get("type") == "desktop-application", "metainfo: component type")
    f.expect(root.findtext("id") == build.app_id, "metainfo: id")
    launchable = root.find("launchable")
    f.expect(launchable is not None and launchable.get("type") == "desktop-id" and
             launchable.text == os.path.basename(desktop), "metainfo: launchable")
    f.expect(sorted(b.text for b in root.iterfind("provides/binary")) == sorted(build.programs),
             "metainfo: the binaries provided are not the programs installed")
    licence = root.findtext("project_license") or ""
    f.expect(licence and licence in open(os.path.join(share, "doc", "kestrin", "copyright"),
                                         encoding="utf-8").read(),
             f"metainfo: licence {licence!r} is not the one in the copyright file")
    for tag in ("summary", "description/p"):
        texts = {e.get(lang, "en"): "".join(e.itertext()) for e in root.iterfind(tag)}
        f.expect(texts.get("en"), f"metainfo: {tag} in English")
        f.expect(any("\u3040" <= c <= "\u9fff" for c in texts.get("ja", "")),
                 f"metainfo: {tag} in Japanese")
    releases = [r.get("version") for r in root.iterfind("releases/release")]
    f.expect(releases[:1] == [build.version], f"metainfo: releases {releases}")

    check_icons(build, f, prefix)


def manual_page(prefix, program):
    with gzip.open(os.path.join(prefix, "share", "man", "man1", f"{program}.1.gz"), "rt",
                   encoding="utf-8") as file:
        return file.read()


def check_manual(build, f):
    prefix = prefixes(build)[1]
    env = layout.clean_env({"PATH": os.path.join(prefix, "bin") + ":/usr/bin:/bin",
                            "HOME": home_of(build)})
    for program in build.programs:
        page = manual_page(prefix, program)
        f.expect(page.isascii(), f"{program}(1) holds characters that are not ASCII")
        p = run(["groff", "-ww", "-z", "-man"], input=page)
        f.expect(p.returncode == 0 and not p.stdout and not p.stderr,
                 f"groff -ww -z -man {program}(1): {p.stderr}")
        p = run(["man", "-w", program], env=env)
        f.expect(p.stdout.strip() == os.path.join(prefix, "share", "man", "man1",
                                                  f"{program}.1.gz"),
                 f"man -w {program} with the prefix's bin in PATH: {p.stdout!r} {p.stderr!r}")
        p = run(["man", program], env=dict(env, MANWIDTH="80"))
        f.expect(p.returncode == 0 and "EXIT STATUS" in p.stdout,
                 f"man {program}: {p.returncode} {p.stderr!r}")
        title = re.search(r'^\.TH (\S+) 1 (\S+) "Kestrin ([^"]+)"', page, re.M)
        f.expect(title and title.group(1).replace("\\-", "-") == program.upper() and
                 title.group(3) == build.version, f"{program}(1) title line")
        sections = re.findall(r"^\.SH (.+)$", page, re.M)
        for section in ("NAME", "SYNOPSIS", "DESCRIPTION", "EXIT STATUS", "SEE ALSO"):
            f.expect(section in sections, f"{program}(1) has no {section}")
        status = page[page.find(".SH EXIT STATUS"):]
        status = status[:status.find("\n.SH", 1)]
        codes = re.findall(r"^\.B (\d+)$", status, re.M)
        f.expect("0" in codes and "1" in codes, f"{program}(1) exit statuses {codes}")

    if "kestrin-cli" not in build.programs:
        return
    # Every verb and option of the usage text is described, the exit statuses all four.
    page = manual_page(prefix, "kestrin-cli")
    usage = run([os.path.join(prefix, "bin", "kestrin-cli"), "--help"], env=env).stdout
    verbs = layout.usage_verbs(usage)
    f.expect(verbs, f"no verb found in the usage {usage!r}")
    headings = [h.split()[0].replace("\\fI", "") for h in re.findall(r"^\.SS (.+)$", page, re.M)]
    for verb, options in verbs.items():
        f.expect(verb in headings, f"kestrin-cli(1) does not describe the verb {verb}")
        section = page[page.find(f".SS {verb}"):]
        section = section[:section.find("\n.SS", 1)]
        for option in options:
            f.expect(option.replace("-", "\\-") in section,
                     f"kestrin-cli(1) does not describe {verb} {option}")
    for option in layout.usage_general_options(usage):
        f.expect(option.replace("-", "\\-") in headings or
                 f".SS {option.replace('-', chr(92) + '-')}" in page,
                 f"kestrin-cli(1) does not describe {option}")
    status = page[page.find(".SH EXIT STATUS"):]
    f.expect(re.findall(r"^\.B (\d+)$", status[:status.find("\n.SH", 1)], re.M) ==
             ["0", "1", "2", "3"], "kestrin-cli(1) exit statuses 0, 1, 2 and 3")

    def verb_section(verb):
        section = page[page.find(f".SS {verb}"):]
        return section[:section.find("\n.SS", 1)]

    # The values that the usage lists for convert's formats and draw's modes, and every
    # field that check --json prints, each in bold in its verb's section.
    def bold(word, section):
        return re.search(r"^\.B[IR]* " + re.escape(word.replace("-", "\\-")) + r"(\s|$)",
                         section, re.M) is not None

    formats = re.search(r"\(FMT: ([a-z -]+)\)", usage)
    if f.expect(formats, f"no formats in the usage {usage!r}"):
        for name in formats.group(1).split():
            f.expect(bold(name, verb_section("convert")),
                     f"kestrin-cli(1) does not describe the format {name} under convert")
    modes = re.search(r"kestrin-cli draw ([a-z|]+)", usage)
    if "draw" in verbs and f.expect(modes, f"no display modes in the usage {usage!r}"):
        for mode in modes.group(1).split("|"):
            f.expect(bold(mode, verb_section("draw")),
                     f"kestrin-cli(1) does not describe the mode draw {mode}")
    coeff = os.path.join(prefix, "share", "doc", "kestrin", "examples", "coeff0.txt")
    p = run([os.path.join(prefix, "bin", "kestrin-cli"), "check", coeff, "--json"], env=env)
    if f.expect(p.returncode == 0, f"installed kestrin-cli check --json: {p.stderr!r}"):
        fields = set()

        def collect(value):
            if isinstance(value, dict):
                fields.update(value)
                for item in value.values():
                    collect(item)
            elif isinstance(value, list):
                for item in value:
                    collect(item)

        collect(json.loads(p.stdout))
        for field in sorted(fields):
            f.expect(bold(field, verb_section("check")),
                     f"kestrin-cli(1) does not describe the field {field} of check --json")


COMPLETE = r'''
source /usr/share/bash-completion/bash_completion
complete -r kestrin-cli 2>/dev/null
__load_completion kestrin-cli || { echo "not loaded"; exit 1; }
complete -p kestrin-cli
offer() {
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="${COMP_WORDS[*]}"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    local rule=($(complete -p kestrin-cli))
    "${rule[2]}" kestrin-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    printf '%s\n' "== $*" "${COMPREPLY[@]}"
}
'''


def completions(script, env, cwd):
    """Runs the offer lines of script in bash; returns the `complete -p` line and
    {command line: sorted offers}."""
    p = run(["bash", "--norc", "--noprofile", "-c", COMPLETE + script], env=env, cwd=cwd)
    lines = p.stdout.splitlines()
    rule = lines[0] if lines else p.stderr
    offers, current = {}, None
    for line in lines[1:]:
        if line.startswith("== "):
            current = line[3:].rstrip()
            offers[current] = []
        elif current is not None:
            offers[current].append(line)
    return rule, {k: sorted(v) for k, v in offers.items()}


def check_completion(build, f):
    usage = run([build.cli, "--help"]).stdout
    verbs = layout.usage_verbs(usage)
    general = layout.usage_general_options(usage)
    draw_modes = ["coefficients", "freqz", "impulse", "poles", "response", "spectrum", "step",
                  "wave", "waves"]
    with tempfile.TemporaryDirectory() as work:
        for name in ("c.txt", "w.wav", "p.png", "s.svg", "d.pdf", "other.dat"):
            open(os.path.join(work, name), "w").close()
        os.mkdir(os.path.join(work, "folder"))
        offers = [
            ("kestrin-cli ''", sorted(list(verbs) + general + ["-h"])),
            ("kestrin-cli st", ["stages"]),
            ("kestrin-cli stages ''", ["c.txt", "folder"]),
            ("kestrin-cli response ''", ["c.txt", "folder"]),
            ("kestrin-cli stages c.txt ''", []),
            ("kestrin-cli info ''", ["folder", "w.wav"]),
            ("kestrin-cli filter ''", ["c.txt", "folder"]),
            ("kestrin-cli filter c.txt ''", ["folder", "w.wav"]),
            ("kestrin-cli filter c.txt w.wav ''", ["folder", "w.wav"]),
        ]
        if "draw" in verbs:
            offers += [
                ("kestrin-cli draw ''", draw_modes),
                ("kestrin-cli draw response -o ''", ["d.pdf", "folder", "p.png", "s.svg"]),
                ("kestrin-cli draw waves --coeff ''", ["c.txt", "folder"]),
                ("kestrin-cli draw waves --wave ''", ["folder", "w.wav"]),
                ("kestrin-cli draw waves -o p.png --coeff c.txt --page -",
                 sorted(set(verbs.get("draw", [])) - {"-o", "--coeff", "--page"})),
                ("kestrin-cli draw waves --fs 4", ["44100", "48000"]),
                ("kestrin-cli draw waves --size 7", ["720x560"]),
                ("kestrin-cli draw waves --gain-range ''", []),
                ("kestrin-cli draw wave --from-seconds ''", []),
                ("kestrin-cli draw wave --channel ''", [str(c) for c in range(1, 9)]),
                ("kestrin-cli draw poles --coeff ''", ["c.txt", "folder"]),
            ]
        # convert takes any file (another tool's), check a coefficient file; "-" is a file.
        every_file = ["c.txt", "d.pdf", "folder", "other.dat", "p.png", "s.svg", "w.wav"]
        offers += [
            ("kestrin-cli convert ''", every_file),
            ("kestrin-cli convert c.txt ''", every_file),
            ("kestrin-cli convert --from sos - ''", every_file),
            ("kestrin-cli convert c.txt out.txt ''",
             ["--channel", "--filter", "--from", "--fs", "--to"]),
            ("kestrin-cli convert --to cmsis c.txt -", ["--channel", "--filter", "--from", "--fs"]),
            ("kestrin-cli convert --from ''",
             ["ba", "c-biquad", "camilladsp", "cmsis", "kestrin", "minidsp", "minidsp-xml",
               "peq", "sos", "sos-literal", "sox"]),
            ("kestrin-cli convert --to ''",
             ["c-biquad", "camilladsp", "cmsis", "kestrin", "minidsp", "minidsp-xml", "sos", "sox"]),
            ("kestrin-cli convert --from minidsp-", ["minidsp-xml"]),
            ("kestrin-cli convert c.txt --fs 4", ["44100", "48000"]),
            ("kestrin-cli convert c.yml --channel ''", []),
            ("kestrin-cli convert c.txt --to s", ["sos", "sox"]),
            ("kestrin-cli check ''", ["c.txt", "folder"]),
            ("kestrin-cli check --json ''", ["c.txt", "folder"]),
            ("kestrin-cli check c.txt ''", ["--from", "--fs", "--json"]),
            ("kestrin-cli check - --json ''", ["--from", "--fs"]),
            ("kestrin-cli check c.txt --fs 4", ["44100", "48000"]),
            ("kestrin-cli check c.txt --fs 48000 ''", ["--from", "--json"]),
            # The verbs that read a coefficient file take every format convert reads.
            ("kestrin-cli check --from s", ["sos", "sos-literal", "sox"]),
            ("kestrin-cli response c.txt ''", ["--from", "--fs"]),
            ("kestrin-cli response --from peq c.txt --fs 4", ["44100", "48000"]),
            ("kestrin-cli response --from camilladsp ''", ["c.txt", "folder"]),
            ("kestrin-cli filter --from m", ["minidsp", "minidsp-xml"]),
            ("kestrin-cli filter --fs 48000 c.txt ''", ["folder", "w.wav"]),
            ("kestrin-cli freqz c.txt --from c-", ["c-biquad"]),
        ]
        # Every verb offers its options, as the usage lists them.
        for verb, options in verbs.items():
            if options:
                before = " response" if verb == "draw" else ""
                offers.append((f"kestrin-cli {verb}{before} -", sorted(set(options))))
        script = "".join(f"offer {line}\n" for line, _ in offers)

        # Loaded lazily by bash-completion from each prefix: through XDG_DATA_DIRS, and from
        # ~/.local/share, where bash-completion looks for a user's own completions.
        first, second = prefixes(build)
        envs = (("prefix in XDG_DATA_DIRS",
                 layout.clean_env({"XDG_DATA_DIRS": os.path.join(first, "share"),
                                   "HOME": os.path.join(build.scratch, "nobody")})),
                ("~/.local", layout.clean_env({"HOME": home_of(build)})))
        for where, env in envs:
            rule, got = completions(script, env, work)
            f.expect(rule == "complete -F _kestrin_cli kestrin-cli",
                     f"{where}: complete -p kestrin-cli gives {rule!r}")
            for line, want in offers:
                typed = line.replace("''", "").rstrip()
                f.expect(got.get(typed) == want,
                         f"{where}: {line.replace(' ' + chr(39) * 2, ' ')}<Tab> offers "
                         f"{got.get(typed)}, not {want}")


def main():
    part = sys.argv[1]
    build = layout.Build(sys.argv[2:])
    f = Failures()
    if part == "setup":
        setup(build, f)
    elif part == "cleanup":
        shutil.rmtree(build.scratch, ignore_errors=True)
    else:
        if not os.path.isdir(build.scratch):
            print("FAILED: nothing installed; the install_setup test runs first")
            return 1
        {"files": check_files, "programs": check_programs, "desktop": check_desktop,
         "manual": check_manual, "completion": check_completion}[part](build, f)
    return f.report()


if __name__ == "__main__":
    sys.exit(main())
