#!/usr/bin/env python3
"""Writes the per-code-point tables of the text rules as a C++ header.

Reads the Unicode Character Database (UnicodeData.txt, SpecialCasing.txt,
PropList.txt, DerivedCoreProperties.txt) from DATA_DIR and keeps, for each code
point: White_Space; letter or decimal digit (general category L* or Nd); Cased
and Case_Ignorable (for the final sigma); and the full lower-case mapping of the
root locale (SpecialCasing's entries without a condition, else UnicodeData's
simple one; the Final_Sigma condition is applied by the code that lowers).

The header holds a two-stage table: the high bits of a code point pick a block,
the block gives each of its code points a record. Identical blocks and records
are stored once.

    generate_tables.py DATA_DIR OUTPUT_HEADER
"""

import pathlib
import re
import sys

MAX_CODE_POINT = 0x10FFFF
BLOCK_SHIFT = 7

WHITE_SPACE = 1
LETTER_OR_DIGIT = 2
CASED = 4
CASE_IGNORABLE = 8
LOWER_IS_SEQUENCE = 16  # the record's lower is an offset into the sequences, not a delta


def data_lines(path):
    """Each line's fields without the comment, skipping empty lines."""
    for line in path.read_text(encoding="utf-8").splitlines():
        line = line.split("#", 1)[0].strip()
        if line:
            yield [field.strip() for field in line.split(";")]


def code_point_range(field):
    first, _, last = field.partition("..")
    return range(int(first, 16), int(last or first, 16) + 1)


def version_of(path):
    first_line = path.read_text(encoding="utf-8").splitlines()[0]
    match = re.search(r"-(\d+\.\d+\.\d+)\.txt", first_line)
    if not match:
        sys.exit(f"generate_tables: no version in the first line of {path}")
    return match.group(1)


def read_tables(data_dir):
    flags = [0] * (MAX_CODE_POINT + 1)
    lower = [None] * (MAX_CODE_POINT + 1)  # a tuple of code points where it differs

    range_start = None
    for fields in data_lines(data_dir / "UnicodeData.txt"):
        code_point, name, category = int(fields[0], 16), fields[1], fields[2]
        # Large blocks are given as a <..., First> and a <..., Last> line.
        if name.endswith(", First>"):
            range_start = code_point
            continue
        first = range_start if name.endswith(", Last>") else code_point
        range_start = None
        for c in range(first, code_point + 1):
            if category.startswith("L") or category == "Nd":
                flags[c] |= LETTER_OR_DIGIT
            if fields[13]:
                lower[c] = (int(fields[13], 16),)

    for fields in data_lines(data_dir / "SpecialCasing.txt"):
        # code; lower; title; upper; [condition list;] -- with a condition it is
        # either language-bound or Final_Sigma, which the lowering code applies.
        if len(fields) > 5 and fields[4]:
            continue
        code_point = int(fields[0], 16)
        mapping = tuple(int(part, 16) for part in fields[1].split())
        lower[code_point] = None if mapping == (code_point,) else mapping

    for file_name, wanted in (("PropList.txt", {"White_Space": WHITE_SPACE}),
                              ("DerivedCoreProperties.txt", {"Cased": CASED, "Case_Ignorable": CASE_IGNORABLE})):
        for fields in data_lines(data_dir / file_name):
            if fields[1] in wanted:
                for c in code_point_range(fields[0]):
                    flags[c] |= wanted[fields[1]]
    return flags, lower


def build(flags, lower):
    sequences = []  # length-prefixed lower-case sequences of more than one code point
    sequence_offsets = {}
    records = {(0, 0): 0}
    per_code_point = []
    for c in range(MAX_CODE_POINT + 1):
        mapping = lower[c]
        if mapping is None:
            record = (flags[c], 0)
        elif len(mapping) == 1:
            record = (flags[c], mapping[0] - c)
        else:
            if mapping not in sequence_offsets:
                sequence_offsets[mapping] = len(sequences)
                sequences += [len(mapping), *mapping]
            record = (flags[c] | LOWER_IS_SEQUENCE, sequence_offsets[mapping])
        per_code_point.append(records.setdefault(record, len(records)))

    block_size = 1 << BLOCK_SHIFT
    blocks = {}
    block_index = []
    for start in range(0, MAX_CODE_POINT + 1, block_size):
        block = tuple(per_code_point[start:start + block_size])
        block_index.append(blocks.setdefault(block, len(blocks)))
    record_index = [i for block in blocks for i in block]
    return list(records), block_index, record_index, sequences


def integer_type(values):
    top = max(values)
    return "std::uint8_t" if top <= 0xFF else "std::uint16_t" if top <= 0xFFFF else "std::uint32_t"


def array(name, element_type, values, per_line=24):
    lines = [", ".join(str(v) for v in values[i:i + per_line]) for i in range(0, len(values), per_line)]
    body = "".join(f"\n    {line}," for line in lines)
    return f"inline constexpr std::array<{element_type}, {len(values)}> {name} = {{{{{body}\n}}}};\n"


def header(version, records, block_index, record_index, sequences):
    record_values = [f"{{{flags}, {value}}}" for flags, value in records]
    return f"""\
// Generated by base/unicode/generate_tables.py from the Unicode {version} data files.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace shelvora::unicode_tables {{

inline constexpr std::string_view kUnicodeVersion = "{version}";

enum Flag : std::uint8_t {{
  kWhiteSpace = {WHITE_SPACE},
  kLetterOrDigit = {LETTER_OR_DIGIT},
  kCased = {CASED},
  kCaseIgnorable = {CASE_IGNORABLE},
  kLowerIsSequence = {LOWER_IS_SEQUENCE},
}};

// lower: the lower-case code point minus this one (0: lowers to itself), or with
// kLowerIsSequence the offset in kLowerSequences of a length and that many code points.
struct Record {{
  std::uint8_t flags;
  std::int32_t lower;
}};

inline constexpr int kBlockShift = {BLOCK_SHIFT};

{array("kRecords", "Record", record_values, 8)}
{array("kBlockIndex", integer_type(block_index), block_index)}
{array("kRecordIndex", integer_type(record_index), record_index)}
{array("kLowerSequences", "char32_t", sequences)}
// c must be at most U+10FFFF.
inline const Record& record_of(char32_t c) {{
  constexpr char32_t kMask = (char32_t{{1}} << kBlockShift) - 1;
  return kRecords[kRecordIndex[(std::size_t{{kBlockIndex[c >> kBlockShift]}} << kBlockShift) | (c & kMask)]];
}}

}}  // namespace shelvora::unicode_tables
"""


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    data_dir, output = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    versions = {version_of(data_dir / name) for name in ("SpecialCasing.txt", "PropList.txt", "DerivedCoreProperties.txt")}
    if len(versions) != 1:
        sys.exit(f"generate_tables: data files of different Unicode versions in {data_dir}: {sorted(versions)}")
    flags, lower = read_tables(data_dir)
    text = header(versions.pop(), *build(flags, lower))
    output.write_text(text, encoding="utf-8")


if __name__ == "__main__":
    main()
