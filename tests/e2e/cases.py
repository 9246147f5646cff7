#!/usr/bin/python3
"""End-to-end cases of the viewer: each real program in a private X server, the Windows
executable under Wine or the native program on SDL2.

    cases.py --exe EXE --template PREFIX --snapshot TOOL --work DIR [--send-close EXE]
             [--read-clipboard EXE] [--read-accessible EXE] CASE [PARAMETER...]
    cases.py --native PROGRAM --snapshot TOOL --work DIR CASE [PARAMETER...]

Each case runs in a session of its own (X server, for the executable a Wine prefix, processes)
and prints what it checked; the exit code is 0 when every check held, 1 when one did not and 77
when the case cannot run here. Pictures are compared pixel for pixel with what the snapshot tool
renders for the same start-up, as the program's home shows titles. The table CASES says which
homes each case is for; the cases themselves are in the modules of their topic:

    startup_cases.py     placement, start-up with and without a file, a file too big, closing
    input_cases.py       keys, wheel, arrow gadgets, knob, window moves, presses outside
    file_cases.py        drops, the drop soak, hostile files and names
    native_cases.py      the native program's display failures, signals, diagnostics, options
    storm_cases.py       500 random inputs from one seed
    find_cases.py        the find line by keys and typed text, the lines on show copied
    msaa_cases.py        the executable read as screen readers read it, and what it announces
    executable_cases.py  the template Wine prefix, the executable's resources, in-process programs
    accessibility_cases.py  the native program as screen readers hear it on AT-SPI2
    tiling_cases.py      the native program floating under sway and i3

and what they share in common.py.
"""

import argparse
import os
import sys

import accessibility_cases
import executable_cases
import file_cases
import find_cases
import input_cases
import msaa_cases
import native_cases
import startup_cases
import storm_cases
import tiling_cases
from common import run_case, table_row
from harness import NativeProgram, WindowsProgram, log

# What the page's cases (tests/web) take from the desktop suite, which they import as a whole.
from common import (KEY_SEQUENCE, MAX_FILE_SIZE, MIB, drop_events, expect, file_snapshot,
                    numbered_lines, render, startup_picture, write_file)
from file_cases import CR_TAIL, mixed_lines, title_name
from harness import snapshot
from input_cases import FEWEST_LINES_HELD, GADGET_HOLDS, MOST_LINES_PER_SECOND, held_lines
from startup_cases import hundred_lines

__all__ = ['CASES', 'main', 'CR_TAIL', 'FEWEST_LINES_HELD', 'GADGET_HOLDS', 'KEY_SEQUENCE',
           'MAX_FILE_SIZE', 'MIB', 'MOST_LINES_PER_SECOND', 'drop_events', 'expect',
           'file_snapshot', 'held_lines', 'hundred_lines', 'mixed_lines', 'numbered_lines',
           'render', 'run_case', 'snapshot', 'startup_picture', 'title_name', 'write_file']

TOPICS = [startup_cases, input_cases, file_cases, native_cases, storm_cases, executable_cases,
          find_cases, msaa_cases, accessibility_cases, tiling_cases]


def all_cases(modules):
    """Each case of the modules' tables and the homes it is for; a case named by two modules
    is an error."""
    cases = {}
    for module in modules:
        twice = cases.keys() & module.CASES.keys()
        if twice:
            raise ValueError(f'{module.__name__} names cases already named: {sorted(twice)}')
        cases.update(module.CASES)
    return cases


# Each case and the homes it is for. The template prefix, the executable's resources and the
# programs that run inside the viewer's own process exist only for the Windows executable; the
# display failures, signals, diagnostics, options and window class are the native program's.
CASES = all_cases(TOPICS)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    program = parser.add_mutually_exclusive_group()
    program.add_argument('--exe', help='the Windows executable, run under Wine')
    program.add_argument('--native', help='the native program')
    parser.add_argument('--snapshot', help='the native snapshot tool')
    parser.add_argument('--template', help='the template Wine prefix (for --exe)')
    parser.add_argument('--work', required=True, help="the case's own work folder")
    parser.add_argument('--send-close', help='the send_close test program (for --exe)')
    parser.add_argument('--read-clipboard', help='the read_clipboard test program (for --exe)')
    parser.add_argument('--read-accessible',
                        help='the read_accessible test program (for --exe)')
    parser.add_argument('--scale', type=int, default=1,
                        help='the scale to show the window at: for --native given with its '
                             '--scale, for --exe as the desktop\'s DPI (LogPixels)')
    parser.add_argument('--desktop-scale', action='store_true',
                        help='for --native: the scale as the desktop\'s Xft.dpi, not --scale')
    parser.add_argument('case', choices=sorted(CASES))
    parser.add_argument('parameters', nargs='*')
    options = parser.parse_args()
    for name in ('exe', 'native', 'snapshot', 'template', 'work', 'send_close',
                 'read_clipboard', 'read_accessible'):
        if getattr(options, name):
            setattr(options, name, os.path.abspath(getattr(options, name)))
    if options.native is None and not options.template:
        parser.error('the Windows executable needs --template')
    os.makedirs(options.work, exist_ok=True)

    def run():
        if options.native is not None:
            options.program = NativeProgram(options.native, options.scale, options.desktop_scale)
        else:
            options.program = WindowsProgram(options.exe, options.template, options.send_close,
                                             options.scale)
        case = table_row(CASES, options.case, options.program)
        log(f'{" ".join([options.case, *options.parameters])}: the {options.program.home} '
            'program')
        case(options, *options.parameters)
    return run_case(run)


if __name__ == '__main__':
    sys.exit(main())
