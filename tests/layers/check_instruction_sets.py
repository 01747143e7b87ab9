"""The cascade's instruction sets stay where they belong, and nothing fuses a multiply-add.

Usage:
  check_instruction_sets.py binaries FILE...
      disassembles each built program or library (objdump) and fails on any fused
      multiply-add instruction (which would change the bits of the difference equation), on
      any AVX or AVX-512 instruction or register outside the functions of the AVX2 and
      AVX-512 paths (kestrin::detail::avx2::, kestrin::detail::avx512::), and on any 512-bit
      register or mask register in the AVX2 path's functions. So the portable path and the
      rest of the program run on any x86-64, and a function compiled for one instruction set
      is never shared with the others.
  check_instruction_sets.py rule
      the check itself, on small disassemblies: it refuses a fused multiply-add, a VEX
      instruction outside the vector paths, a 256-bit register in the portable path, an
      AVX-512 register in the AVX2 path, and lets a clean listing pass.
"""

import re
import subprocess
import sys

FUNCTION = re.compile(r"^[0-9a-f]+ <(.*)>:$")
# objdump -d --no-show-raw-insn: "  401000:\tmnemonic operands"
INSTRUCTION = re.compile(r"^\s*[0-9a-f]+:\s+([a-z][a-z0-9.]*)\s*(.*)$")
FUSED = re.compile(r"^v?f(n?m(add|sub)|maddsub|msubadd)")
AVX512_OPERAND = re.compile(r"%(zmm\d+|k[0-7])\b|\{%k[0-7]\}")
WIDE_OPERAND = re.compile(r"%ymm\d+")
PATHS = {"avx2": "kestrin::detail::avx2::", "avx512": "kestrin::detail::avx512::"}


def path_of(function):
    """The vector path a (demangled) function belongs to, if any: its own name, not a
    template argument, is in the path's namespace."""
    for path, namespace in PATHS.items():
        if re.search(r"(^|[\s*&])" + re.escape(namespace), function):
            return path
    return None


def check_listing(what, lines):
    errors = []
    function = "?"
    seen = set()
    for line in lines:
        m = FUNCTION.match(line)
        if m:
            function = m.group(1)
            continue
        m = INSTRUCTION.match(line)
        if not m:
            continue
        mnemonic, operands = m.group(1), m.group(2)
        path = path_of(function)
        problem = None
        if FUSED.match(mnemonic):
            problem = "a fused multiply-add"
        elif path is None and (mnemonic.startswith("v") or WIDE_OPERAND.search(operands)
                               or AVX512_OPERAND.search(operands)):
            problem = "an AVX instruction outside the vector paths"
        elif path == "avx2" and AVX512_OPERAND.search(operands):
            problem = "an AVX-512 operand in the AVX2 path"
        if problem and (function, problem) not in seen:
            seen.add((function, problem))
            errors.append(f"{what}: {function}: {problem}: {mnemonic} {operands}")
    return errors


def check_binaries(files):
    errors = []
    for path in files:
        run = subprocess.run(["objdump", "-d", "-C", "--no-show-raw-insn", path],
                             capture_output=True, text=True, check=False)
        if run.returncode != 0:
            errors.append(f"{path}: objdump failed: {run.stderr.strip()}")
            continue
        lines = run.stdout.splitlines()
        if not any(FUNCTION.match(line) for line in lines):
            errors.append(f"{path}: no function disassembled")
        errors += check_listing(path, lines)
    return errors


def listing(function, *instructions):
    out = [f"0000000000000000 <{function}>:"]
    out += [f"   {i:x}:\t{ins}" for i, ins in enumerate(instructions)]
    return out


def check_rule():
    errors = []
    portable = "void kestrin::detail::portable::RunWavefront<kestrin::detail::portable::Widths, 1, 1>(kestrin::CascadeJob const&, kestrin::CascadeState&)"
    avx2 = "void kestrin::detail::avx2::RunWavefront<kestrin::detail::avx2::Narrow, 2, 8>(kestrin::CascadeJob const&, kestrin::CascadeState&)"
    avx512 = "kestrin::detail::avx512::Widths::Together(int)"
    shared = "std::vector<kestrin::detail::avx2::Narrow, std::allocator<kestrin::detail::avx2::Narrow> >::size() const"
    clean = (listing(portable, "mulsd  %xmm1,%xmm0", "mulpd  (%rdi),%xmm2", "subsd  %xmm3,%xmm0")
             + listing(avx2, "vmulpd %ymm1,%ymm0,%ymm0", "vsubpd %ymm2,%ymm0,%ymm0")
             + listing(avx512, "vmulpd %zmm1,%zmm0,%zmm0", "vcmplepd %zmm1,%zmm2,%k1",
                       "vblendmpd %zmm0,%zmm1,%zmm0{%k1}")
             + listing("kestrin::CascadePathSupported(kestrin::CascadePath)", "ret"))
    cases = [
        ("a clean listing", clean, None),
        ("fused in the AVX2 path", clean + listing(avx2, "vfmadd231pd %ymm1,%ymm2,%ymm0"),
         "a fused multiply-add"),
        ("fused negated in the AVX-512 path",
         clean + listing(avx512, "vfnmadd213sd %xmm1,%xmm2,%xmm0"), "a fused multiply-add"),
        ("VEX in the portable path", clean + listing(portable, "vmulsd %xmm1,%xmm0,%xmm0"),
         "an AVX instruction outside the vector paths"),
        ("a 256-bit register in the portable path",
         clean + listing(portable, "movapd %ymm1,(%rdi)"),
         "an AVX instruction outside the vector paths"),
        ("a path's type as a template argument of a shared function",
         clean + listing(shared, "vmovdqu (%rdi),%ymm0"),
         "an AVX instruction outside the vector paths"),
        ("AVX-512 in the AVX2 path", clean + listing(avx2, "vaddpd %zmm1,%zmm0,%zmm0"),
         "an AVX-512 operand in the AVX2 path"),
        ("a mask register in the AVX2 path",
         clean + listing(avx2, "vblendmpd %ymm0,%ymm1,%ymm0{%k1}"),
         "an AVX-512 operand in the AVX2 path"),
    ]
    for what, lines, refusal in cases:
        found = check_listing(what, lines)
        if refusal is None and found:
            errors.append(f"{what}: refused: {found}")
        if refusal is not None and not any(refusal in e for e in found):
            errors.append(f"{what}: not refused as '{refusal}' (got {found})")
    return errors


def main():
    mode = sys.argv[1] if len(sys.argv) > 1 else ""
    if mode == "binaries" and len(sys.argv) > 2:
        errors = check_binaries(sys.argv[2:])
    elif mode == "rule":
        errors = check_rule()
    else:
        print(__doc__)
        return 2
    for e in errors:
        print("FAILED:", e)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
