"""The one version: what project() in CMakeLists.txt says is what the programs print, what
the build's version header, the package, the AppStream metadata and the manual pages carry.
Both programs print "NAME VERSION" for --version, as their manual pages say. (The version block
and the About box are checked on the resources themselves.)
Usage: check_version.py name=value... (see layout.Build; kestrin=PATH when built)"""

import os
import re
import sys
import xml.etree.ElementTree as ET

import layout
from layout import Failures, run


def main():
    build = layout.Build(sys.argv[1:])
    kestrin = dict(a.partition("=")[::2] for a in sys.argv[1:]).get("kestrin")
    f = Failures()
    with open(os.path.join(build.source_dir, "CMakeLists.txt"), encoding="utf-8") as file:
        m = re.search(r"^project\(\s*Kestrin\s+VERSION\s+([0-9.]+)", file.read(), re.M)
    if not f.expect(m, "CMakeLists.txt has no project(Kestrin VERSION ...)"):
        return f.report()
    version = m.group(1)
    f.expect(re.fullmatch(r"\d+\.\d+\.\d+\.\d+", version), f"version {version} has not 4 parts")
    f.expect(build.version == version, f"CMake's PROJECT_VERSION is {build.version}")

    p = run([build.cli, "--version"])
    f.expect(p.returncode == 0 and p.stdout == f"kestrin-cli {version}\n",
             f"kestrin-cli --version: {p.stdout!r}")
    if kestrin:
        p = run([kestrin, "--version"], env=layout.clean_env({"QT_QPA_PLATFORM": "offscreen"}))
        f.expect(p.returncode == 0 and p.stdout == f"kestrin {version}\n",
                 f"kestrin --version: {p.stdout!r}")

    with open(os.path.join(build.build_dir, "generated", "KestrinVersion.h"),
              encoding="utf-8") as file:
        header = file.read()
    major, minor, patch, tweak = version.split(".")
    for name, value in (("STRING", f'"{version}"'), ("MAJOR", major), ("MINOR", minor),
                        ("PATCH", patch), ("TWEAK", tweak), ("SHORT", f'"{major}.{minor}"')):
        f.expect(re.search(rf"#define KESTRIN_VERSION_{name} {re.escape(value)}\n", header),
                 f"KestrinVersion.h: KESTRIN_VERSION_{name} is not {value}")

    with open(os.path.join(build.build_dir, "CPackConfig.cmake"), encoding="utf-8") as file:
        cpack = file.read()
    f.expect(f'set(CPACK_PACKAGE_VERSION "{version}")' in cpack,
             "the package's version is not the project's")

    for program in build.programs:
        with open(os.path.join(build.build_dir, "man", f"{program}.1"), encoding="utf-8") as file:
            page = file.read()
        f.expect(re.search(rf'^\.TH \S+ 1 \S+ "Kestrin {re.escape(version)}"', page, re.M),
                 f"{program}(1) does not carry version {version}")
        # What --version prints, word for word, as the page quotes it.
        printed = program.replace("-", "\\-") + " " + version
        f.expect(f'"{printed}"' in page, f"{program}(1) does not quote --version as {printed!r}")
    if build.gui:
        metainfo = os.path.join(build.build_dir, "desktop", f"{build.app_id}.metainfo.xml")
        releases = [r.get("version") for r in ET.parse(metainfo).getroot().iterfind(
            "releases/release")]
        f.expect(releases[:1] == [version], f"metainfo's latest release is {releases[:1]}")
    return f.report()


if __name__ == "__main__":
    sys.exit(main())
