#!/usr/bin/env python3
"""Checks that each Number function in an object file compiles to the same code as its float twin.

Usage: compare_disassembly.py OBJDUMP OBJECT_FILE

The object holds functions codegen::OP_float and codegen::OP_number for each operator OP. Their
bodies, as objdump disassembles them, are compared instruction by instruction with addresses,
symbol names and padding removed; a constant an instruction loads (the sign mask of a negation) is
compared by its bytes, since the two functions may each have their own copy under another label.
On x86-64 the float addition must also be one addss and a return, so that a compiler that made
both twins worse does not pass. Exits 1 on any difference and prints both sequences.
"""

import re
import subprocess
import sys

OPERATORS = ("add", "negate", "subtract")

# A symbol-table line: value, flags, section, size, name (objdump -t -C).
SYMBOL = re.compile(r"^([0-9a-f]+) (.{7}) (\S+)\s+([0-9a-f]+) (.+)$")
# The start of a function's disassembly: "0000000000000010 <codegen::add_number(...)>:".
FUNCTION = re.compile(r"^([0-9a-f]+) <(.+)>:$")
# An instruction line: "  10:\taddss  %xmm1,%xmm0", possibly followed by a "# ..." comment and,
# with -w, the relocation of one of its fields on the same line.
INSTRUCTION = re.compile(r"^\s*([0-9a-f]+):\t([^\t#]*?)\s*(#[^\t]*)?(?:\t([0-9a-f]+): (\S+)\t(\S+))?$")
# A relocation on a line of its own (objdump without -w, kept in case of other formats).
RELOCATION = re.compile(r"^\s*([0-9a-f]+): (R_\S+)\t(\S+)$")
# A relocation target: a symbol and an optional addend, ".LC0-0x4".
TARGET = re.compile(r"^(.+?)([+-]0x[0-9a-f]+)?$")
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


def disassemble(objdump, path, symbols, sections):
    """Maps each function name to its list of instructions, normalised for comparison."""
    functions = {}
    current = None
    end = 0
    for line in run(objdump, "-d", "-r", "-w", "-C", "--no-show-raw-insn", path).splitlines():
        function = FUNCTION.match(line)
        if function:
            name = function.group(2)
            start = int(function.group(1), 16)
            size = symbols.get(name, (None, 0, 0))[2]
            end = start + size
            current = functions.setdefault(name, [])
            continue
        if current is None:
            continue
        relocation = RELOCATION.match(line)
        if relocation:
            if int(relocation.group(1), 16) < end and current:
                current[-1] += " " + describe_relocation(relocation.group(2), relocation.group(3),
                                                         symbols, sections)
            continue
        instruction = INSTRUCTION.match(line)
        if not instruction:
            continue
        address = int(instruction.group(1), 16)
        if address >= end:
            continue  # alignment padding up to the next function
        text = re.sub(r"\s+", " ", instruction.group(2).strip())
        if instruction.group(5):
            text += " " + describe_relocation(instruction.group(5), instruction.group(6), symbols,
                                              sections)
        current.append(text)
    return functions


def find(functions, wanted):
    """The instructions of the function whose demangled name begins with `wanted(`."""
    for name, instructions in functions.items():
        if name.startswith(wanted + "("):
            return instructions
    return None


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    objdump, path = sys.argv[1], sys.argv[2]
    symbols = read_symbols(objdump, path)
    sections = read_sections(objdump, path)
    functions = disassemble(objdump, path, symbols, sections)
    x86_64 = "file format elf64-x86-64" in run(objdump, "-f", path)

    failed = False
    for operator in OPERATORS:
        on_float = find(functions, f"codegen::{operator}_float")
        on_number = find(functions, f"codegen::{operator}_number")
        if not on_float or not on_number:
            print(f"{operator}: codegen::{operator}_float or codegen::{operator}_number is missing "
                  f"from {path}")
            failed = True
            continue
        same = on_float == on_number
        print(f"{operator}: {'same' if same else 'DIFFERENT'}")
        print(f"  float:  {'; '.join(on_float)}")
        print(f"  Number: {'; '.join(on_number)}")
        failed = failed or not same

    if x86_64:
        # endbr64 leads every function when control-flow protection is on; it is not arithmetic.
        add = [i.split(" ")[0] for i in find(functions, "codegen::add_float") or []
               if i != "endbr64"]
        if add != ["addss", "ret"]:
            print(f"add: float addition is {add}, not addss and ret")
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
