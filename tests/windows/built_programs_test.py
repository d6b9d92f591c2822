#!/usr/bin/env python3
"""The built Windows programs as a clean Windows machine meets them.

Imports (read with objdump -p): only Windows' own DLLs, from a fixed list, so
nothing is needed beside what the installer ships; WebView2Loader.dll is never
imported (shelvora.exe loads it at run time from its own folder, and says so when
it is missing). Resources (read from the PE's resource section): a manifest that
asks for no elevation and declares long paths, and a version resource carrying
the project's version and the program's own file name.

Usage: built_programs_test.py OBJDUMP VERSION PROGRAM.EXE...
"""
import os
import re
import struct
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

# Windows' own DLLs, present on every supported Windows.
SYSTEM_DLLS = {
    "advapi32.dll", "bcrypt.dll", "comctl32.dll", "comdlg32.dll", "crypt32.dll", "gdi32.dll", "kernel32.dll",
    "msvcrt.dll", "ole32.dll", "oleaut32.dll", "shell32.dll", "shlwapi.dll", "user32.dll", "uxtheme.dll",
    "version.dll", "ws2_32.dll",
}
RT_VERSION, RT_MANIFEST = 16, 24
WINDOWS_SETTINGS_2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"

failures = []


def check(condition, text):
    if not condition:
        failures.append(text)


def imported_dlls(objdump, program):
    listing = subprocess.run([objdump, "-p", program], check=True, capture_output=True, text=True).stdout
    return re.findall(r"^\s*DLL Name: (\S+)\s*$", listing, re.MULTILINE)


def resources(program):
    """Every resource as {(type, name): bytes}; names given as strings are left out."""
    data = open(program, "rb").read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError(f"{program} is not a PE file")
    section_count, optional_size = struct.unpack_from("<H", data, pe + 6)[0], struct.unpack_from("<H", data, pe + 20)[0]
    optional = pe + 24
    directories = optional + (112 if struct.unpack_from("<H", data, optional)[0] == 0x20B else 96)
    resource_rva = struct.unpack_from("<I", data, directories + 2 * 8)[0]
    sections = [struct.unpack_from("<IIII", data, optional + optional_size + 40 * i + 8) for i in range(section_count)]

    def offset(rva):
        for virtual_size, address, raw_size, raw_offset in sections:
            if address <= rva < address + max(virtual_size, raw_size):
                return raw_offset + rva - address
        raise ValueError(f"{program}: no section holds {rva:#x}")

    if resource_rva == 0:
        return {}
    base = offset(resource_rva)

    def entries(directory):
        named, numbered = struct.unpack_from("<HH", data, base + directory + 12)
        for i in range(named + numbered):
            name, target = struct.unpack_from("<II", data, base + directory + 16 + 8 * i)
            yield (None if name & 0x80000000 else name), target & 0x7FFFFFFF

    found = {}
    for kind, names in entries(0):
        for name, languages in entries(names):
            for _, leaf in entries(languages):
                rva, size = struct.unpack_from("<II", data, base + leaf)
                if kind is not None and name is not None:
                    found[(kind, name)] = data[offset(rva):offset(rva) + size]
    return found


def version_strings(block):
    """The fixed file version and the StringFileInfo values of a VS_VERSION_INFO."""
    strings = {}

    def read(at):
        length, value_length, is_text = struct.unpack_from("<HHH", block, at)
        key_end = at + 6
        while block[key_end:key_end + 2] != b"\0\0":
            key_end += 2
        key = block[at + 6:key_end].decode("utf-16-le")
        value_at = (key_end + 2 + 3) & ~3
        value_size = value_length * 2 if is_text else value_length
        value = block[value_at:value_at + value_size]
        child = (value_at + value_size + 3) & ~3
        children = []
        while child < at + length:
            children.append(read(child))
            child = (child + children[-1][2] + 3) & ~3
        return key, value, length, children, is_text

    def collect(node):
        key, value, _, children, is_text = node
        if is_text and not children:
            strings[key] = value.decode("utf-16-le").rstrip("\0")
        for child in children:
            collect(child)

    root = read(0)
    signature, _, ms, ls = struct.unpack_from("<IIII", root[1], 0)
    fixed = (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF) if signature == 0xFEEF04BD else None
    collect(root)
    return fixed, strings


def main():
    objdump, version, programs = sys.argv[1], sys.argv[2], sys.argv[3:]
    for program in programs:
        name = os.path.basename(program)
        dlls = imported_dlls(objdump, program)
        check(dlls, f"{name}: objdump listed no imports at all")
        for dll in dlls:
            check(dll.lower() in SYSTEM_DLLS, f"{name} imports {dll}, which is not one of Windows' own DLLs")
        check("webview2loader.dll" not in {dll.lower() for dll in dlls}, f"{name} imports WebView2Loader.dll")

        found = resources(program)
        manifest = found.get((RT_MANIFEST, 1))
        check(manifest is not None, f"{name} has no manifest resource (type 24, id 1)")
        if manifest is not None:
            tree = ElementTree.fromstring(manifest)
            long_paths = [e.text for e in tree.iter(WINDOWS_SETTINGS_2016 + "longPathAware")]
            check(long_paths == ["true"], f"{name}: manifest declares longPathAware {long_paths}, not [true]")
            levels = [e.get("level") for e in tree.iter(ASM_V3 + "requestedExecutionLevel")]
            check(levels == ["asInvoker"], f"{name}: manifest asks for execution level {levels}")
        block = found.get((RT_VERSION, 1))
        check(block is not None, f"{name} has no version resource (type 16, id 1)")
        if block is not None:
            fixed, strings = version_strings(block)
            expected = tuple(int(part) for part in version.split(".")) + (0,)
            check(fixed == expected, f"{name}: file version {fixed}, not {expected}")
            check(strings.get("FileVersion") == version, f"{name}: FileVersion {strings.get('FileVersion')}")
            check(strings.get("OriginalFilename") == name, f"{name}: OriginalFilename {strings.get('OriginalFilename')}")
            check(strings.get("ProductName") == "Shelvora", f"{name}: ProductName {strings.get('ProductName')}")

    # The window's program finds the loader by name at run time (LoadLibraryExW).
    window = [p for p in programs if os.path.basename(p).lower() == "shelvora.exe"]
    check(len(window) == 1, "shelvora.exe is not among the programs checked")
    if window:
        check("WebView2Loader.dll".encode("utf-16-le") in open(window[0], "rb").read(),
              "shelvora.exe does not name WebView2Loader.dll for loading at run time")

    for failure in failures:
        print("built_programs_test: " + failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
