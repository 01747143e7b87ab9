"""The Debian package, built by CPack from the build under test: its name, its control
fields (the library dependencies as dpkg-shlibdeps found them), its files, their owners and
modes; then extracted into a scratch root, where kestrin-cli runs on the bundled example and
kestrin answers --version on the offscreen platform.
Usage: check_package.py name=value... (see layout.Build)"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

import layout
from layout import Failures, run


def control_fields(deb):
    text = run(["dpkg-deb", "--field", deb]).stdout
    fields, key = {}, None
    for line in text.splitlines():
        if line.startswith(" ") and key:
            fields[key] += "\n" + line
        elif ":" in line:
            key, _, value = line.partition(":")
            fields[key] = value.strip()
    return fields


def installed_version(package):
    p = run(["dpkg-query", "-W", "-f", "${Status}\t${Version}", package])
    status, _, version = p.stdout.partition("\t")
    return version if p.returncode == 0 and status.endswith(" installed") else None


def satisfied(relation):
    """Whether one alternative such as 'libc6 (>= 2.34)' is installed on this machine."""
    m = re.fullmatch(r"([a-z0-9.+-]+)(?::\w+)?(?:\s*\((<<|<=|=|>=|>>)\s*([^)]+)\))?", relation)
    if not m:
        return False
    version = installed_version(m.group(1))
    if version is None:
        return False
    if not m.group(2):
        return True
    ops = {"<<": "lt", "<=": "le", "=": "eq", ">=": "ge", ">>": "gt"}
    return subprocess.run(["dpkg", "--compare-versions", version, ops[m.group(2)],
                           m.group(3)], check=False).returncode == 0


def main():
    build = layout.Build(sys.argv[1:])
    f = Failures()
    shutil.rmtree(build.scratch, ignore_errors=True)
    os.makedirs(build.scratch)
    out = os.path.join(build.scratch, "out")
    p = subprocess.run(["cpack", "-G", "DEB", "--config",
                        os.path.join(build.build_dir, "CPackConfig.cmake"), "-B", out],
                       capture_output=True, text=True, check=False, timeout=1200)
    if not f.expect(p.returncode == 0, f"cpack -G DEB: {p.stdout}{p.stderr}"):
        return f.report()

    arch = run(["dpkg", "--print-architecture"]).stdout.strip()
    debs = [n for n in os.listdir(out) if n.endswith(".deb")]
    name = f"kestrin_{build.version}_{arch}.deb"
    if not f.expect(debs == [name], f"the package is {debs}, not [{name!r}]"):
        return f.report()
    deb = os.path.join(out, name)

    fields = control_fields(deb)
    for key, want in (("Package", "kestrin"), ("Version", build.version),
                      ("Architecture", arch)):
        f.expect(fields.get(key) == want, f"control {key}: {fields.get(key)!r}, not {want!r}")
    for key in ("Maintainer", "Description", "Section", "Installed-Size"):
        f.expect(fields.get(key), f"control has no {key}")
    depends = [d.strip() for d in fields.get("Depends", "").split(",") if d.strip()]
    names = {re.split(r"[\s(:]", alt.strip())[0] for d in depends for alt in d.split("|")}
    # The libraries every program links, with the lowest versions dpkg-shlibdeps derives
    # from the symbols used.
    wanted = {"libc6", "libstdc++6"}
    if build.gui:
        wanted |= {"libqt6core6", "libqt6gui6", "libqt6widgets6", "libqt6printsupport6",
                   "libqt6svg6", "libqt6multimedia6", "fonts-ipafont-gothic"}
    f.expect(wanted <= names, f"Depends lacks {sorted(wanted - names)}: {depends}")
    f.expect(any(re.match(r"libc6 \(>= [0-9.]+\)", d) for d in depends),
             f"Depends has no libc6 version from dpkg-shlibdeps: {depends}")
    for d in depends:
        f.expect(any(satisfied(alt.strip()) for alt in d.split("|")),
                 f"dependency {d!r} is not what this machine has installed")

    # The files: exactly the install below /usr, owned by root, with the usual modes.
    listing = run(["dpkg-deb", "--contents", deb]).stdout.splitlines()
    files, modes = [], {}
    for line in listing:
        parts = line.split(None, 5)
        mode, owner, path = parts[0], parts[1], parts[5].split(" -> ")[0]
        f.expect(owner == "root/root", f"{path} is owned by {owner}")
        if not mode.startswith("d"):
            rel = os.path.relpath(path, "./usr")
            files.append(rel)
            modes[rel] = mode
    expected = layout.expected_files(build)
    f.expect(sorted(files) == expected, "packaged files:\n  missing " +
             repr(sorted(set(expected) - set(files))) + "\n  not expected " +
             repr(sorted(set(files) - set(expected))))
    executables = layout.executable_files(build)
    for rel, mode in modes.items():
        want = "-rwxr-xr-x" if rel in executables else "-rw-r--r--"
        f.expect(mode == want, f"{rel}: {mode}, not {want}")

    root = os.path.join(build.scratch, "root")
    p = run(["dpkg-deb", "-x", deb, root])
    if not f.expect(p.returncode == 0, f"dpkg-deb -x: {p.stderr}"):
        return f.report()
    usr = os.path.join(root, "usr")
    for rel in sorted(executables):
        kind = run(["file", "-b", os.path.join(usr, rel)]).stdout
        f.expect("ELF" in kind and ", stripped" in kind, f"{rel} is {kind.strip()!r}")
        ldd = run(["ldd", os.path.join(usr, rel)])
        f.expect(ldd.returncode == 0 and "not found" not in ldd.stdout,
                 f"ldd {rel}: {ldd.stdout}{ldd.stderr}")
    # The system's libraries are enough: a private library would need a search path.
    private = [rel for rel in files if re.search(r"\.so(\.|$)", rel)]
    f.expect(all(rel.startswith("libexec/kestrin/") for rel in private),
             f"shared libraries outside libexec/kestrin: {private}")

    examples = os.path.join(usr, "share", "doc", "kestrin", "examples")
    coeff = os.path.join(examples, "coeff0.txt")
    wave = os.path.join(examples, "two-tones.wav")
    env = layout.clean_env({"PATH": os.path.join(usr, "bin") + ":/usr/bin:/bin",
                            "HOME": os.path.join(build.scratch, "home"),
                            "QT_QPA_PLATFORM": "offscreen"})
    with tempfile.TemporaryDirectory() as work:
        for verb in ("stages", "response"):
            p = run(["kestrin-cli", verb, coeff], env=env, cwd=work)
            q = run([build.cli, verb, coeff], cwd=work)
            f.expect(p.returncode == 0 and p.stdout and p.stdout == q.stdout,
                     f"packaged kestrin-cli {verb} on the bundled example: {p.returncode} "
                     f"{p.stderr!r}")
        p = run(["kestrin-cli", "filter", coeff, wave, "out.wav"], env=env, cwd=work)
        q = run([build.cli, "filter", coeff, wave, "built.wav"], cwd=work)
        if f.expect(p.returncode == 0 and q.returncode == 0,
                    f"packaged kestrin-cli filter: {p.stderr!r}"):
            with open(os.path.join(work, "out.wav"), "rb") as a, \
                    open(os.path.join(work, "built.wav"), "rb") as b:
                f.expect(a.read() == b.read(), "packaged kestrin-cli filter writes other bytes")
        p = run(["kestrin-cli", "--version"], env=env, cwd=work)
        f.expect(p.stdout == f"kestrin-cli {build.version}\n",
                 f"packaged kestrin-cli --version: {p.stdout!r}")
        if build.gui:
            p = run(["kestrin", "--version"], env=env, cwd=work)
            f.expect(p.returncode == 0 and p.stdout == f"kestrin {build.version}\n",
                     f"packaged kestrin --version: {p.returncode} {p.stdout!r} {p.stderr!r}")
            p = run(["kestrin-cli", "draw", "response", "--coeff", coeff, "-o", "r.png"],
                    env=env, cwd=work)
            f.expect(p.returncode == 0 and
                     layout.read_rgba(os.path.join(work, "r.png"))[:2] == (720, 560),
                     f"packaged kestrin-cli draw: {p.returncode} {p.stderr!r}")

    if not f.items:
        shutil.rmtree(build.scratch, ignore_errors=True)
    return f.report()


if __name__ == "__main__":
    sys.exit(main())
