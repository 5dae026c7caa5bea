#!/usr/bin/env python3
"""Checks that each Number function in an object file compiles to the same code as its float twin.

Usage: compare_disassembly.py OBJDUMP OBJECT_FILE [COMPILER_ID]

The object holds, for each operator OP, codegen::OP_float, codegen::OP_number (Numbers passed
and returned by value) and codegen::OP_number_inlined (floats in and out, Numbers inside). Every
line objdump prints is read: a line of no known form fails the check, and so does anything but
padding past a function's end. The bodies are compared instruction by instruction, operands
included, with addresses and symbol names removed; a constant an instruction loads (the sign
mask of a negation) is compared by its bytes, since the twins may each have their own copy.

- OP_number_inlined must be the same as OP_float on every target: a Number adds nothing to the
  arithmetic it wraps.
- OP_number must be the same as OP_float where the target's calling convention passes and
  returns a struct of one float as it does a float (CALLING_CONVENTIONS below says which, and
  from which document). Elsewhere the struct travels another way (in memory), so the bodies
  differ by the moves that take it there; they must then do the same arithmetic: the same
  operations in the same order once the moves are left out.
- OP_float must be one arithmetic instruction besides its moves and its return, so that a
  compiler that made both twins worse does not pass.

COMPILER_ID (CMake's, "GNU" or "Clang") names the compiler, for the one case in which a compiler
does not follow its convention's registers to the instruction (COMPILER_QUIRKS). Exits 1 on any
difference and prints all three sequences of each operator.
"""

import re
import subprocess
import sys
from dataclasses import dataclass

OPERATORS = ("add", "negate", "subtract")


@dataclass(frozen=True)
class Convention:
    name: str
    number_like_float: bool  # a struct of one float is passed and returned as a float is
    source: str  # what the convention's document says, and where
    comment: str  # what starts objdump's comment on an instruction line, for this target
    moves: frozenset  # instructions that move a value and compute nothing
    returns: frozenset
    padding: frozenset  # what fills the space between functions


def words(text):
    return frozenset(text.split())


# One entry for each ELF format, as objdump names it. What each says of a struct of one float
# is taken from the calling convention's own document.
CALLING_CONVENTIONS = {
    "elf64-x86-64": Convention(
        "x86-64 System V", True,
        "System V AMD64 psABI, 3.2.3 Parameter Passing: float and a struct of one float are both "
        "of class SSE, passed in the next free %xmm register and returned in %xmm0",
        "#", words("movss movd movaps mov endbr64"), words("ret"),
        words("nop nopw nopl xchg data16 cs int3")),
    "elf32-i386": Convention(
        "i386 System V", False,
        "System V i386 psABI, Function Calling Sequence: both are passed on the stack in one "
        "4-byte slot, but a float is returned in %st(0) and a struct in memory, through a hidden "
        "first argument that holds its address",
        "#", words("fld flds fstp fstps mov movl movss movd endbr32"), words("ret"),
        words("nop nopw nopl xchg lea int3")),
    "elf64-littleaarch64": Convention(
        "AAPCS64", True,
        "AAPCS64, 6.8 Parameter passing and 6.9 Result return: a struct of one float is a "
        "Homogeneous Floating-point Aggregate of one member, passed in the next free register of "
        "s0-s7 and returned in s0, as a float is",
        "//", words("fmov mov str ldr bti paciasp autiasp"), words("ret"), words("nop udf")),
    "elf32-littlearm": Convention(
        "AAPCS (VFP variant, armhf)", True,
        "AAPCS, 6.1.2 VFP co-processor register candidates: a homogeneous aggregate of one float "
        "is a co-processor register candidate as a float is, passed in s0-s15 and returned in "
        "s0 (with the base standard, soft-float, both are passed and returned in r0)",
        "@", words("vmov vstr vldr mov"), words("bx"), words("nop")),
    "elf64-powerpcle": Convention(
        "ELFv2 (ppc64el)", True,
        "64-Bit ELF V2 ABI for the Power Architecture, 2.2.4 Parameter Passing and Return Values: "
        "a homogeneous aggregate of up to eight floats is passed in the floating-point registers "
        "f1-f13 and returned in f1-f8, as a float is",
        "#", words("stfs lfs fmr ori .long"), words("blr"), words("nop ori .long")),
    "elf64-s390": Convention(
        "s390x ELF", False,
        "ELF Application Binary Interface s390x Supplement, Parameter Passing and Return Values: "
        "a structure whose one member is a float is passed as a float is, in f0, f2, f4 or f6, "
        "but a structure is returned in a buffer the caller allocates, whose address it passes "
        "in r2, and a float in f0",
        "#", words("ste le ler ldr lgr lr"), words("br"), words("nopr nop bcr")),
    "elf64-littleriscv": Convention(
        "RISC-V psABI (lp64d)", True,
        "RISC-V ELF psABI, Hardware Floating-point Calling Convention: a struct containing just "
        "one floating-point real is passed as though it were a standalone floating-point real, "
        "and returned as the first named argument would be passed",
        "#", words("fmv.s fmv.x.w fmv.w.x fsw flw mv"), words("ret"), words("nop c.nop unimp")),
}

# Where a compiler keeps to the convention's registers but not to the float's instructions.
COMPILER_QUIRKS = {
    ("elf64-powerpcle", "GNU"):
        "g++ returns a struct of one float in f1, as ELFv2 says, but copies it there through the "
        "stack (stfs, lfs) where a float needs no copy; clang++ does not",
}

HEADER = re.compile(r"^\S.*:\s+file format (\S+)$")
SECTION = re.compile(r"^Disassembly of section (\S+):$")
# The start of a function's disassembly: "0000000000000010 <codegen::add_number(...)>:".
FUNCTION = re.compile(r"^([0-9a-f]+) <(.+)>:$")
# An instruction line: "  10:\taddss  %xmm1,%xmm0" or "  10:\tfadd\ts0, s0, s1"; with -w, the
# relocation of one of its fields follows on the same line: "\t23: R_X86_64_PC32\t.LC0-0x4".
INSTRUCTION = re.compile(r"^\s*([0-9a-f]+):\t(.*?)(?:\t([0-9a-f]+): (R_\S+)\t(\S+))?$")
# A relocation on a line of its own (objdump without -w).
RELOCATION = re.compile(r"^\s*([0-9a-f]+): (R_\S+)\t(\S+)$")
# A run of zero bytes that objdump leaves out.
ELIDED = re.compile(r"^\s+\.\.\.$")
# A symbol-table line: value, flags, section, size, name (objdump -t -C).
SYMBOL = re.compile(r"^([0-9a-f]+) (.{7}) (\S+)\s+([0-9a-f]+) (.+)$")
# A relocation target: a symbol and an optional addend, ".LC0-0x4".
TARGET = re.compile(r"^(.+?)([+-]0x[0-9a-f]+)?$")
# An address objdump names by its symbol, "27 <codegen::negate_float(float)+0x7>".
ANNOTATED_ADDRESS = re.compile(r"\b[0-9a-f]+ <[^>]*>")
# A line of objdump -s: " 0000 00000080 00000000 00000000 00000000  ................".
CONTENTS_LINE = re.compile(r"^ ([0-9a-f]+) ((?:[0-9a-f]{2,8} ?){1,4})")
CONTENTS_HEADER = re.compile(r"^Contents of section (\S+):$")


def run(objdump, *arguments):
    return subprocess.run([objdump, *arguments], check=True, capture_output=True,
                          text=True).stdout


def read_symbols(objdump, path):
    symbols = {}
    for line in run(objdump, "-t", "-C", path).splitlines():
        match = SYMBOL.match(line)
        if match:
            value, _, section, size, name = match.groups()
            symbols[name] = (section, int(value, 16), int(size, 16))
    return symbols


def read_sections(objdump, path):
    sections = {}
    current = None
    for line in run(objdump, "-s", path).splitlines():
        header = CONTENTS_HEADER.match(line)
        if header:
            current = sections.setdefault(header.group(1), bytearray())
            continue
        body = CONTENTS_LINE.match(line)
        if body and current is not None:
            current.extend(bytes.fromhex(body.group(2).replace(" ", "")))
    return sections


def constant_bytes(name, symbols, sections):
    """The bytes a relocation against `name` points at, or None when they are not data."""
    if name not in symbols:
        return None
    section, offset, size = symbols[name]
    data = sections.get(section)
    if data is None:
        return None
    # A mergeable constant section ".rodata.cstN" holds entries of N bytes; otherwise the size
    # in the symbol table, or at most 16 bytes, which covers any SSE or AVX-128 constant.
    entry = re.search(r"\.cst(\d+)$", section)
    length = int(entry.group(1)) if entry else (size or 16)
    return bytes(data[offset:offset + length]).hex()


def describe_relocation(kind, target, symbols, sections):
    match = TARGET.match(target)
    name, addend = match.group(1), match.group(2) or ""
    value = constant_bytes(name, symbols, sections)
    if value is None:
        return f"{kind} <symbol>{addend}"
    return f"{kind} <data {value}>{addend}"


def normalise(text, convention):
    """An instruction's text with its comment and the addresses objdump annotates left out."""
    marker = text.find(convention.comment)
    if marker > 0 and text[marker - 1] in " \t":
        text = text[:marker]
    text = ANNOTATED_ADDRESS.sub("<address>", text)
    return re.sub(r"\s+", " ", text.strip())


def mnemonic(instruction):
    return instruction.split(" ")[0]


def disassemble(objdump, path, symbols, sections, convention, unread):
    """Maps each function name to its list of instructions, normalised for comparison. Every
    line that is none of the known forms goes to `unread`."""
    functions = {}
    current = None
    end = 0
    for line in run(objdump, "-d", "-r", "-w", "-C", "--no-show-raw-insn", path).splitlines():
        if not line.strip() or HEADER.match(line) or SECTION.match(line):
            continue
        function = FUNCTION.match(line)
        if function:
            name = function.group(2)
            start = int(function.group(1), 16)
            end = start + symbols.get(name, (None, 0, 0))[2]
            current = functions.setdefault(name, [])
            continue
        if current is None:
            unread.append(line)
            continue
        relocation = RELOCATION.match(line)
        if relocation:
            if int(relocation.group(1), 16) < end and current:
                current[-1] += " " + describe_relocation(relocation.group(2), relocation.group(3),
                                                         symbols, sections)
            continue
        if ELIDED.match(line):
            continue  # zeros objdump leaves out: padding, where an instruction is never zero
        instruction = INSTRUCTION.match(line)
        if not instruction:
            unread.append(line)
            continue
        text = normalise(instruction.group(2), convention)
        if int(instruction.group(1), 16) >= end:
            # Past the function's end: only what pads the space up to the next one.
            if mnemonic(text) not in convention.padding:
                unread.append(line + "   (past the end of the function)")
            continue
        if instruction.group(4):
            text += " " + describe_relocation(instruction.group(4), instruction.group(5), symbols,
                                              sections)
        current.append(text)
    return functions


def find(functions, wanted):
    """The instructions of the function whose demangled name begins with `wanted(`."""
    for name, instructions in functions.items():
        if name.startswith(wanted + "("):
            return instructions
    return None


def arithmetic(instructions, convention):
    """The operations of the instructions that compute, all but the moves and the returns: their
    operands name wherever the convention keeps the values, which is what differs."""
    return [mnemonic(i) for i in instructions
            if mnemonic(i) not in convention.moves | convention.returns]


def main():
    if len(sys.argv) not in (3, 4):
        print(__doc__, file=sys.stderr)
        return 2
    objdump, path = sys.argv[1], sys.argv[2]
    compiler = sys.argv[3] if len(sys.argv) == 4 else ""
    object_format = re.search(r"file format (\S+)", run(objdump, "-f", path)).group(1)
    convention = CALLING_CONVENTIONS.get(object_format)
    if convention is None:
        print(f"{path}: no calling convention is recorded for {object_format}; add one from "
              "its document")
        return 1
    quirk = COMPILER_QUIRKS.get((object_format, compiler))
    by_value_same = convention.number_like_float and quirk is None
    print(f"{object_format}, {convention.name}: a struct of one float "
          f"{'travels' if convention.number_like_float else 'does not travel'} as a float does. "
          f"{convention.source}.")
    if quirk:
        print(f"{compiler}: {quirk}.")
    if not by_value_same:
        print("So Number passed and returned by value is checked for the same arithmetic, and "
              "only the inlined use for the same instructions.")

    unread = []
    symbols = read_symbols(objdump, path)
    sections = read_sections(objdump, path)
    functions = disassemble(objdump, path, symbols, sections, convention, unread)

    failed = False
    for line in unread:
        print(f"unread line of objdump's output: {line!r}")
        failed = True
    for operator in OPERATORS:
        on_float = find(functions, f"codegen::{operator}_float")
        by_value = find(functions, f"codegen::{operator}_number")
        inlined = find(functions, f"codegen::{operator}_number_inlined")
        if not on_float or not by_value or not inlined:
            print(f"{operator}: a function of codegen::{operator}_float, {operator}_number or "
                  f"{operator}_number_inlined is missing from {path}")
            failed = True
            continue
        inlined_same = inlined == on_float
        if by_value_same:
            by_value_ok = by_value == on_float
            verdict = "same" if by_value_ok else "DIFFERENT"
        else:
            by_value_ok = arithmetic(by_value, convention) == arithmetic(on_float, convention)
            verdict = "same arithmetic" if by_value_ok else "DIFFERENT arithmetic"
        print(f"{operator}: by value {verdict}; inlined {'same' if inlined_same else 'DIFFERENT'}")
        print(f"  float:           {'; '.join(on_float)}")
        print(f"  Number:          {'; '.join(by_value)}")
        print(f"  Number inlined:  {'; '.join(inlined)}")
        computing = arithmetic(on_float, convention)
        if len(computing) != 1:
            print(f"  the float {operator} is {computing}, not one instruction and a return")
            failed = True
        failed = failed or not by_value_ok or not inlined_same
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
