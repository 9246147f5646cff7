#!/usr/bin/python3
"""Checks that the Windows executable is a release anyone can check: no time stamp, no debug
information, no build folder inside, and address-space randomisation, no-execute data and the
high-entropy address space switched on; and that it needs nothing but libraries that come with
Windows.

    check_exe.py EXE SOURCE_DIR BUILD_DIR
"""

import sys

import pefile

# The libraries that the executable may import, all parts of Windows: the C runtime that MinGW
# links against, the system's core, windows and drawing, drops (shell32), and COM with Active
# Accessibility for screen readers (ole32, oleaut32, oleacc).
SYSTEM_LIBRARIES = {'advapi32.dll', 'gdi32.dll', 'kernel32.dll', 'msvcrt.dll', 'ole32.dll',
                    'oleacc.dll', 'oleaut32.dll', 'shell32.dll', 'user32.dll'}


def main():
    exe, source_dir, build_dir = sys.argv[1:4]
    image = pefile.PE(exe)
    failures = []
    if image.FILE_HEADER.TimeDateStamp != 0:
        failures.append(f'time stamp {image.FILE_HEADER.TimeDateStamp:#x} in the PE header')
    characteristics = image.OPTIONAL_HEADER.DllCharacteristics
    for name, bit in (('DYNAMIC_BASE', 0x0040), ('NX_COMPAT', 0x0100),
                      ('HIGH_ENTROPY_VA', 0x0020)):
        if characteristics & bit == 0:
            failures.append(f'{name} is off (DllCharacteristics {characteristics:#06x})')
    sections = [section.Name.rstrip(b'\0').decode('latin-1') for section in image.sections]
    debug = [name for name in sections if name.startswith(('.debug', '/'))]
    if debug:
        failures.append(f'debug sections {debug}')
    if image.FILE_HEADER.PointerToSymbolTable != 0 or image.FILE_HEADER.NumberOfSymbols != 0:
        failures.append('a symbol table')
    imported = sorted(entry.dll.decode('latin-1').lower()
                      for entry in getattr(image, 'DIRECTORY_ENTRY_IMPORT', []))
    others = [name for name in imported if name not in SYSTEM_LIBRARIES]
    if others:
        failures.append(f'imports from libraries that are not part of Windows: {others}')
    with open(exe, 'rb') as data:
        contents = data.read()
    for folder in (source_dir, build_dir):
        if folder.encode() in contents:
            failures.append(f'the build path {folder} inside')
    for failure in failures:
        print(f'{exe}: {failure}', file=sys.stderr)
    print(f'{exe}: {len(contents)} bytes, sections {" ".join(sections)}, '
          f'DllCharacteristics {characteristics:#06x}, imports {" ".join(imported)}')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
