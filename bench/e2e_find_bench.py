#!/usr/bin/python3
"""End-to-end benchmark of the find line: the time from a key to the picture with its match, in
the native program (a private Xvfb), the Windows executable (under Wine in a private Xvfb) and
the page (headless Chromium), against ripgrep's count of the same query in the same file.

    bench/e2e_find_bench.py [--native PATH] [--exe EXE] [--page HTML] [--snapshot TOOL]
                            [--find-bench PATH] [--idle-floor EXE] [--browser PATH] [--rg PATH]
                            [--no-native] [--no-wine] [--no-page] [--no-idle]
                            [--rounds N] [--size-mib N] [--work DIR] [--keep]

The files are written by find_bench (bench/find_bench.cpp, `--write-files`), the one generator
of them: SIZE MiB (256 unless given) of prose, CR LF lines of 3 to 14 short words, none of them
holding q, x, z or j, whose last line alone holds the matches; and SIZE MiB of 'a' in lines of
79 and a LF, the worst case. The queries:

- rare letters, "zyxquj": the first letter never comes before the match;
- common letters, "antlers": every letter is common, its first one starts many words;
- either case, "ramparts" in lower case, which finds the "RaMpArTs" of the last line;
- the worst case: 62 'a' and a 'b' in the file of 'a', found nowhere: the picture waited for is
  the "Not found: " title bar.

Each query is timed with two keys, from just before the key is sent to the first picture that
shows its outcome:

- F3: the query typed once and the find line closed with Escape, the view back at the top
  (Home); F3 then opens the line with the last query and searches from the top line;
- the last character: the find line opened at the top (Ctrl+F) and the query typed but for its
  last character; then that character. Backspace takes it back between the rounds.

The desktop programs get their keys through XTEST on the same connection that reads the screen
(python3-xlib), one request each, no program started per key. The picture is seen by polling
the title bar and the rows of the match's highlight with get_image and comparing them with the
snapshot tool's picture for the same events; once they match, the whole window must show that
picture. The page gets its keys through DevTools' Input.dispatchKeyEvent; the same rows of the
canvas are compared with the snapshot in the page itself (getImageData, polled with
Runtime.evaluate), and the whole canvas afterwards as a screenshot.

The floors: `rg -F -c QUERY FILE` (`rg -F -i -c` for the either-case query), Debian's ripgrep,
from its start to its exit with the file in the page cache; for the page also the page's own
`await file.arrayBuffer()` of the prose file (web_bench.py's floor). Each figure is the median of
the rounds (5 unless given). Targets: the native program at most 0.5 times rg, the .exe at most
1.0 times rg, the page at most 0.25 times arrayBuffer, and in each program the worst case at most
2 times the slowest prose query for the same key.

The idle cost with the find line open and a match shown, for the native program and the .exe:
e2e_bench.py's measure_idle over 10 s, with its targets (the .exe's against its idle floor,
idle_floor.exe, run in the same prefix).
"""

import argparse
import base64
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import types

REPOSITORY = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(REPOSITORY, 'tests', 'e2e'))
sys.path.insert(0, os.path.join(REPOSITORY, 'tests', 'web'))

import devtools  # noqa: E402
from harness import (WINDOW_HEIGHT, WINDOW_WIDTH, Failure, NativeProgram,  # noqa: E402
                     WindowsProgram, log, snapshots, write_png)

# The screen reads, the idle measurement and the floor of the page, as the other benchmarks
# take them.
import e2e_bench  # noqa: E402
import web_bench  # noqa: E402

MIB = 1024 * 1024
SCREEN = (800, 600)
TITLE_ROWS = e2e_bench.TITLE_ROWS
# The colour behind the title's glyphs, and behind a highlighted match's.
HIGHLIGHT = bytes((0x66, 0x88, 0xBB))
TEXT_LEFT = 4  # the text area's first column of pixels
NATIVE_TARGET = 0.5   # times rg
WINE_TARGET = 1.0     # times rg
PAGE_TARGET = 0.25    # times the page's arrayBuffer()
WORST_TARGET = 2.0    # times the slowest prose query, the same key and program
TIMEOUT = 60          # seconds a picture is waited for


class Query:
    def __init__(self, label, file, text, ignore_case=False, found=True):
        self.label = label
        self.file = file      # 'prose' or 'worst'
        self.text = text
        self.ignore_case = ignore_case
        self.found = found


QUERIES = [
    Query('rare letters', 'prose', 'zyxquj'),
    Query('common letters', 'prose', 'antlers'),
    Query('either case', 'prose', 'ramparts', ignore_case=True),
    Query('worst: 62 a, b', 'worst', 'a' * 62 + 'b', found=False),
]
KEYS = ('F3', 'last character')
# The key without a search, each round: Ctrl+F opening the line with an empty query.
OPENED = ('no search', 'Ctrl+F')


def key(name):
    return [f'key-down:{name}', f'key-up:{name}']


def states(query):
    """The snapshot tool's events for each picture a query's rounds wait for: the start (also
    the picture once the line is closed and the view is back at the top), the empty line that
    Ctrl+F opens, the picture after F3, and those before and after the last character."""
    typed = ['text:' + query.text]
    return {
        'start': [],
        'opened': key('ctrl+F'),
        'F3': key('ctrl+F') + typed + key('Escape') + key('Home') + key('F3'),
        'before last': key('ctrl+F') + ['text:' + query.text[:-1]],
        'last character': key('ctrl+F') + typed,
    }


class Picture:
    """A picture to wait for: the whole of it, raw RGB, and the rows that are polled: the title
    bar and the rows where a match is highlighted (the title's blue below the title bar)."""

    def __init__(self, label, rgb):
        self.label = label
        self.rgb = rgb
        row_bytes = WINDOW_WIDTH * 3
        marked = [y for y in range(TITLE_ROWS, WINDOW_HEIGHT)
                  if self.has_highlight(rgb[y * row_bytes:(y + 1) * row_bytes])]
        self.bands = [(0, TITLE_ROWS)]
        if marked:
            self.bands.append((marked[0], marked[-1] + 1 - marked[0]))
        log(f'{label}: polled rows ' + ', '.join(f'{top}..{top + rows - 1}'
                                                 for top, rows in self.bands))
        self.wanted = [e2e_bench.channels(rgb[top * row_bytes:(top + rows) * row_bytes])
                       for top, rows in self.bands]

    @staticmethod
    def has_highlight(row):
        """Whether the text area's part of a row (its 640 pixels from x = 4; the frame and the
        scroller around it are blue too) holds the highlight's blue."""
        at = row.find(HIGHLIGHT, TEXT_LEFT * 3, (TEXT_LEFT + 640) * 3)
        while at >= 0 and at % 3 != 0:
            at = row.find(HIGHLIGHT, at + 1, (TEXT_LEFT + 640) * 3)
        return at >= 0


def render_pictures(options, home, files, flags, argument_of, cwd_of):
    """Per file and state, the snapshot tool's Picture, for one home's title rule."""
    pictures = {}
    for name, path in files.items():
        wanted = [(query, state, events) for query in QUERIES if query.file == name
                  for state, events in states(query).items()]
        unique = []
        for _, _, events in wanted:
            if events not in unique:
                unique.append(events)
        rendered = []
        for start in range(0, len(unique), 4):  # at most 4 at once: each holds the file
            rendered += snapshots(options.snapshot, options.work, [argument_of(path)],
                                  unique[start:start + 4], cwd=cwd_of(path), flags=flags)
        by_events = {tuple(events): rgb for events, rgb in zip(unique, rendered)}
        for query, state, events in wanted:
            pictures[query.label, state] = Picture(f'{home} {query.label}: {state}',
                                                   by_events[tuple(events)])
        first = next(q.label for q in QUERIES if q.file == name)
        pictures[name, 'start'] = pictures[first, 'start']
        pictures[name, 'opened'] = pictures[first, 'opened']
    log(f'{home}: rendered the snapshots')
    return pictures


def time_rg(options, path, query):
    """Seconds of `rg -F -c` (with -i for the either-case query) of the file, each round; a
    first run before them, whose time is not kept."""
    command = [options.rg, '-F'] + (['-i'] if query.ignore_case else []) + ['-c', query.text,
                                                                            path]
    times = []
    for number in range(options.rounds + 1):
        started = time.monotonic()
        result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        took = time.monotonic() - started
        expected = (0, b'1\n') if query.found else (1, b'')
        if (result.returncode, result.stdout) != expected:
            raise Failure(f'{" ".join(command)} gave exit code {result.returncode} and '
                          f'{result.stdout!r}, not {expected}')
        if number > 0:
            times.append(took)
    return times


def fail_picture(options, picture, part, shown, where):
    """Fails because the `where` (the window or the canvas) did not show the picture: what it
    shows and what was wanted are written into the work folder."""
    name = picture.label.replace(' ', '_').replace(':', '').replace(',', '')
    path = os.path.join(options.work, f'{name}-shown.png')
    write_png(path, shown)
    write_png(path.replace('-shown', '-wanted'), picture.rgb)
    raise Failure(f'{picture.label}: {part} do not show the snapshot within the limit; the '
                  f'{where} shows {path}')


class Keyboard:
    """Keys pressed and released through XTEST on the connection that reads the screen."""

    SYMBOLS = {'ctrl': 'Control_L', 'F3': 'F3', 'Escape': 'Escape', 'Home': 'Home',
               'Backspace': 'BackSpace', 'F': 'f'}

    def __init__(self, screen):
        from Xlib import X, XK
        from Xlib.ext import xtest
        self.display = screen.display
        if not self.display.has_extension('XTEST'):
            raise Failure('the X server has no XTEST extension')
        self.press_kind, self.release_kind = X.KeyPress, X.KeyRelease
        self.fake_input = xtest.fake_input
        self.codes = {}
        for name in set(self.SYMBOLS.values()) | set('abcdefghijklmnopqrstuvwxyz'):
            code = self.display.keysym_to_keycode(XK.string_to_keysym(name))
            if code == 0:
                raise Failure(f'no key of the X server makes {name}')
            self.codes[name] = code

    def press(self, name):
        """A key by the snapshot tool's name, ctrl+ before it for Ctrl held, or a letter; sent
        at once."""
        *held, last = name.split('+')
        codes = [self.codes[self.SYMBOLS[h]] for h in held]
        code = self.codes[self.SYMBOLS.get(last, last)]
        for down in codes:
            self.fake_input(self.display, self.press_kind, down)
        self.fake_input(self.display, self.press_kind, code)
        self.fake_input(self.display, self.release_kind, code)
        for up in reversed(codes):
            self.fake_input(self.display, self.release_kind, up)
        self.display.flush()

    def type(self, text):
        for letter in text:
            self.press(letter)


class Desktop:
    """A desktop program's window in the session: keys to it and its pictures polled."""

    def __init__(self, options, session, screen, keyboard):
        self.options = options
        self.session = session
        self.screen = screen
        self.keyboard = keyboard
        self.x = (SCREEN[0] - WINDOW_WIDTH) // 2
        self.y = (SCREEN[1] - WINDOW_HEIGHT) // 2

    def polled_rows_show(self, picture):
        return all(e2e_bench.Screen.matches(self.screen.grab(self.x, self.y + top,
                                                             WINDOW_WIDTH, rows), wanted)
                   for (top, rows), wanted in zip(picture.bands, picture.wanted))

    def wait(self, picture, started=None):
        """Polls until the title bar and the highlighted rows show the picture; then the whole
        window must show it. The seconds from started to the poll that saw the rows."""
        deadline = time.monotonic() + TIMEOUT
        while not self.polled_rows_show(picture):
            if time.monotonic() > deadline:
                self.fail(picture, 'the title bar and the highlighted rows')
            time.sleep(0.0002)
        seen = time.monotonic()
        check_deadline = seen + 5
        while self.screen.rgb(self.x, self.y, WINDOW_WIDTH, WINDOW_HEIGHT) != picture.rgb:
            if time.monotonic() > check_deadline:
                self.fail(picture, 'the whole window')
            time.sleep(0.01)
        return None if started is None else seen - started

    def fail(self, picture, part):
        shown = self.screen.rgb(self.x, self.y, WINDOW_WIDTH, WINDOW_HEIGHT)
        fail_picture(self.options, picture, part, shown, 'window')

    def keys(self, *names):
        for name in names:
            self.keyboard.press(name)

    def type(self, text):
        self.keyboard.type(text)

    def timed(self, name, picture):
        started = time.monotonic()
        self.keyboard.press(name)
        return self.wait(picture, started)


def time_keys(home, options, label, name, pictures, times, after_typed=None):
    """In one start of a program on the file `name` (home: a Desktop or a Page, which take keys
    by the snapshot tool's names and wait for pictures): with the prose, the rounds of Ctrl+F
    alone, opening the empty line (a key and its picture without a search); then each query's
    rounds of F3 and of its last character, into times. after_typed(query) runs once after the
    last character's rounds, the line showing the query but its last character."""
    if name == 'prose':
        opened = []
        for _ in range(options.rounds):
            opened.append(home.timed('ctrl+F', pictures[name, 'opened']))
            home.keys('Escape')
            home.wait(pictures[name, 'start'])
        times[OPENED] = opened
    for query in (q for q in QUERIES if q.file == name):
        start = pictures[query.label, 'start']
        # The query's own picture first: the start's shows before the keys are taken too. In
        # the page Ctrl+F puts the focus in the search field, where the query is typed, and
        # Escape there closes the line and gives the focus back to the canvas. Home brings the
        # view back to the top, where F3 searches from.
        home.keys('ctrl+F')
        home.type(query.text)
        home.wait(pictures[query.label, 'last character'])
        home.keys('Escape', 'Home')
        home.wait(start)
        found = []
        for _ in range(options.rounds):
            found.append(home.timed('F3', pictures[query.label, 'F3']))
            home.keys('Escape', 'Home')
            home.wait(start)
        times[query.label, 'F3'] = found
        home.keys('ctrl+F')
        home.type(query.text[:-1])
        before = pictures[query.label, 'before last']
        home.wait(before)
        typed = []
        for _ in range(options.rounds):
            typed.append(home.timed(query.text[-1], pictures[query.label, 'last character']))
            home.keys('Backspace')
            home.wait(before)
        times[query.label, 'last character'] = typed
        if after_typed is not None:
            after_typed(query)
        home.keys('Escape', 'Home')
        home.wait(start)
        log(f'{label} {query.label}: F3 {ms(statistics.median(found))} ms, the last character '
            f'{ms(statistics.median(typed))} ms')


def run_desktop(options, desktop, session, program, files, pictures):
    """Each query's rounds of both keys in one program, the prose queries in one start of it
    and the worst case in another; the idle cost once, with the first query found."""
    times = {}
    idle = None
    for name, path in files.items():
        process = program.harness.start(session, program.harness.path(session, path))
        try:
            desktop.wait(pictures[name, 'start'])
            window = session.find_window(timeout=30)
            session.x('xdotool', 'windowfocus', '--sync', str(window))

            # The idle cost once, with the first query found shown.
            def measure_idle(query):
                nonlocal idle
                if idle is not None or options.no_idle or not query.found:
                    return
                desktop.keys(query.text[-1])
                desktop.wait(pictures[query.label, 'last character'])
                time.sleep(e2e_bench.IDLE_SETTLE_SECONDS)
                pid = program.harness.process_id(session, process)
                idle = e2e_bench.measure_idle(pid)
                if idle is None:
                    raise Failure(f'{program.label} ended while it was left idle')
                e2e_bench.log_idle(f'{program.label} find line open, {query.label} shown', pid,
                                   idle)

            time_keys(desktop, options, program.label, name, pictures, times, measure_idle)
        finally:
            if process.poll() is None:
                process.kill()
            process.wait()
    return times, idle


# The page's keys: DevTools' key, code and Windows key code.
PAGE_KEYS = {'F3': ('F3', 'F3', 114), 'Escape': ('Escape', 'Escape', 27),
             'Home': ('Home', 'Home', 36), 'Backspace': ('Backspace', 'Backspace', 8),
             'F': ('f', 'KeyF', 70)}

PAGE_PROBE = '''(() => {
    const context = document.getElementById('viewer').getContext('2d');
    window.findBenchWanted = null;
    // Whether the canvas shows the wanted rows: [top, rows, RGB as base64] each.
    window.findBenchShows = () => {
        for (const [top, rows, rgb] of window.findBenchWanted) {
            const shown = context.getImageData(0, top, %d, rows).data;
            for (let i = 0, j = 0; i < shown.length; i += 4, j += 3) {
                if (shown[i] !== rgb[j] || shown[i + 1] !== rgb[j + 1] ||
                    shown[i + 2] !== rgb[j + 2]) {
                    return false;
                }
            }
        }
        return true;
    };
    window.findBenchWant = (bands) => {
        window.findBenchWanted = bands.map(([top, rows, text]) =>
            [top, rows, Uint8Array.from(atob(text), (c) => c.charCodeAt(0))]);
    };
})()''' % WINDOW_WIDTH


class Page:
    """The page in a tab: keys through DevTools, the canvas's rows compared in the page."""

    def __init__(self, options, tab):
        self.options = options
        self.tab = tab
        self.wanted = None
        tab.evaluate(PAGE_PROBE)

    def key_params(self, name):
        *held, last = name.split('+')
        modifiers = 2 if 'ctrl' in held else 0
        if last in PAGE_KEYS:
            key, code, virtual = PAGE_KEYS[last]
            text = None
        else:
            key, code, virtual, text = last, 'Key' + last.upper(), ord(last.upper()), last
        down = {'type': 'keyDown' if text else 'rawKeyDown', 'key': key, 'code': code,
                'windowsVirtualKeyCode': virtual, 'nativeVirtualKeyCode': virtual,
                'modifiers': modifiers}
        if text:
            down.update(text=text, unmodifiedText=text)
        up = dict(down, type='keyUp')
        up.pop('text', None)
        up.pop('unmodifiedText', None)
        return down, up

    def press(self, name):
        """Sends the key's down and up at once; the answers are taken afterwards."""
        down, up = self.key_params(name)
        return [self.tab.send('Input.dispatchKeyEvent', down),
                self.tab.send('Input.dispatchKeyEvent', up)]

    def answered(self, numbers):
        for number in numbers:
            self.tab.answer(number, method='Input.dispatchKeyEvent')

    def type(self, text):
        for letter in text:
            self.answered(self.press(letter))

    def keys(self, *names):
        for name in names:
            self.answered(self.press(name))

    def want(self, picture):
        if self.wanted is picture:
            return
        row_bytes = WINDOW_WIDTH * 3
        bands = [[top, rows, base64.b64encode(picture.rgb[top * row_bytes:
                                                          (top + rows) * row_bytes]).decode()]
                 for top, rows in picture.bands]
        self.tab.evaluate(f'window.findBenchWant({json.dumps(bands)})')
        self.wanted = picture

    def wait(self, picture, started=None, sent=()):
        """Polls until the canvas's title bar and highlighted rows show the picture; then the
        whole canvas must show it, and the page must be idle. The seconds from started to the
        poll that saw the rows."""
        self.want(picture)
        deadline = time.monotonic() + TIMEOUT
        while not self.tab.evaluate('window.findBenchShows()'):
            if time.monotonic() > deadline:
                self.fail(picture, 'the title bar and the highlighted rows')
        seen = time.monotonic()
        self.answered(sent)
        self.tab.poll('window.viewerPage.idle()', 30, 'the page idle')
        check_deadline = time.monotonic() + 5
        while web_bench.canvas_picture(self.tab) != picture.rgb:
            if time.monotonic() > check_deadline:
                self.fail(picture, 'the whole canvas')
            time.sleep(0.05)
        return None if started is None else seen - started

    def fail(self, picture, part):
        fail_picture(self.options, picture, part, web_bench.canvas_picture(self.tab), 'canvas')

    def timed(self, name, picture):
        self.want(picture)
        started = time.monotonic()
        sent = self.press(name)
        return self.wait(picture, started, sent)


def run_page(options, files, pictures):
    """Each query's rounds of both keys in the page, each file loaded once in a tab of its
    own; and the page's own arrayBuffer() of the prose file, once a round."""
    times = {}
    floors = []
    with devtools.Browser(options.browser) as browser:
        web_bench.first_picture(browser, options)  # warm-up
        for name, path in files.items():
            _, tab = web_bench.viewer_load(browser, options, path,
                                           pictures[name, 'start'].rgb, keep_tab=True)
            try:
                time_keys(Page(options, tab), options, 'page', name, pictures, times)
            finally:
                tab.close()
        for _ in range(options.rounds):
            floors.append(web_bench.floor_load(browser, options, files['prose']))
        log(f'page: arrayBuffer() {ms(statistics.median(floors))} ms')
    return times, floors


def ms(seconds):
    return f'{seconds * 1000:.1f}'


def verdict(met):
    return 'met' if met else 'not met'


def report(label, times, floor_name, floors, target):
    """One program's table: each query and key against the floor, and the worst case against
    the slowest prose query for the same key."""
    print(f'\n{label}: medians of {len(next(iter(times.values())))} rounds (range); floor: '
          f'{floor_name}')
    print(f'{"query":<16} {"key":<15} {"time_ms (range)":>22} {"floor_ms":>9} {"ratio":>6} '
          f'{"target":>7}  verdict')
    for query in QUERIES:
        floor = statistics.median(floors[query.label])
        for name in KEYS:
            runs = times.get((query.label, name))
            if not runs:
                continue
            value = statistics.median(runs)
            ratio = value / floor
            shown = f'{ms(value)} ({ms(min(runs))}..{ms(max(runs))})'
            judged = query.found  # the worst case is judged against the prose below
            print(f'{query.label:<16} {name:<15} {shown:>22} {ms(floor):>9} {ratio:6.2f} '
                  f'{"≤ " + format(target, "g") if judged else "-":>7}  '
                  f'{verdict(ratio <= target) if judged else "(worst: below)"}')
    if OPENED in times:
        runs = times[OPENED]
        shown = f'{ms(statistics.median(runs))} ({ms(min(runs))}..{ms(max(runs))})'
        print(f'{OPENED[0]:<16} {OPENED[1]:<15} {shown:>22} {"":>9} {"":>6} {"-":>7}  '
              '(the key and the picture alone)')
    for name in KEYS:
        prose = [statistics.median(times[q.label, name]) for q in QUERIES
                 if q.found and (q.label, name) in times]
        worst = [statistics.median(times[q.label, name]) for q in QUERIES
                 if not q.found and (q.label, name) in times]
        if prose and worst:
            ratio = worst[0] / max(prose)
            print(f'{"worst / prose":<16} {name:<15} {ms(worst[0]) + " / " + ms(max(prose)):>22} '
                  f'{"":>9} {ratio:6.2f} {"≤ " + format(WORST_TARGET, "g"):>7}  '
                  f'{verdict(ratio <= WORST_TARGET)}')
    print('rounds (ms):')
    for (query, name), runs in times.items():
        print(f'  {query:<16} {name:<15} ' + ' '.join(ms(r) for r in runs))


def report_idle(kind, idle, idle_floor):
    if idle is None:
        return
    if kind == 'native':
        met = (idle.wake_ups <= e2e_bench.NATIVE_IDLE_WAKE_UPS and
               idle.share <= e2e_bench.NATIVE_IDLE_SHARE)
        target = (f'target ≤ {e2e_bench.NATIVE_IDLE_WAKE_UPS:g} /s, '
                  f'≤ {100 * e2e_bench.NATIVE_IDLE_SHARE:g} %')
    elif idle_floor is not None:
        limit = idle_floor.wake_ups + e2e_bench.WINE_IDLE_MARGIN
        met = idle.wake_ups <= limit
        target = (f'target ≤ {limit:.1f} /s: the idle floor\'s {idle_floor.wake_ups:.1f} + '
                  f'{e2e_bench.WINE_IDLE_MARGIN:g}')
    else:
        met, target = None, 'no idle floor measured'
    print(f'idle: {kind}, the find line open and a match shown: {e2e_bench.idle_figures(idle)} '
          f'({target}){"" if met is None else ": " + verdict(met)}'
          f'{e2e_bench.thread_note(idle)}')
    if idle_floor is not None:
        print(f'idle: {kind} idle floor: {e2e_bench.idle_figures(idle_floor)}'
              f'{e2e_bench.thread_note(idle_floor)}')


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    build = os.path.join(REPOSITORY, 'build')
    parser.add_argument('--native', default=os.path.join(build, 'native', 'marbelquintorvex'))
    parser.add_argument('--exe', default=os.path.join(build, 'windows', 'marbelquintorvex.exe'))
    parser.add_argument('--idle-floor', default=os.path.join(build, 'windows', 'bench',
                                                             'idle_floor.exe'))
    parser.add_argument('--page', default=os.path.join(build, 'web', 'marbelquintorvex.html'))
    parser.add_argument('--snapshot', default=os.path.join(build, 'native', 'tools', 'snapshot'))
    parser.add_argument('--find-bench', default=os.path.join(build, 'native', 'bench',
                                                             'find_bench'),
                        help='the program that writes the files (default: %(default)s)')
    parser.add_argument('--template', default=os.path.join(build, 'windows', 'wineprefix'),
                        help='the template Wine prefix, made when missing')
    parser.add_argument('--browser', help='the Chromium to run (default: as web_bench.py)')
    parser.add_argument('--rg', default='rg')
    parser.add_argument('--no-native', action='store_true')
    parser.add_argument('--no-wine', action='store_true')
    parser.add_argument('--no-page', action='store_true')
    parser.add_argument('--no-idle', action='store_true', help='leave the idle figures out')
    parser.add_argument('--rounds', type=int, default=5)
    parser.add_argument('--size-mib', type=int, default=256)
    parser.add_argument('--work', help='the folder for the files (default: a temporary one)')
    parser.add_argument('--keep', action='store_true', help='keep the work folder')
    options = parser.parse_args()
    for name in ('native', 'exe', 'idle_floor', 'page', 'snapshot', 'find_bench', 'template'):
        setattr(options, name, os.path.abspath(getattr(options, name)))
    needed = [options.snapshot, options.find_bench]
    needed += [] if options.no_native else [options.native]
    needed += [] if options.no_wine else [options.exe]
    needed += [] if options.no_page else [options.page]
    for path in needed:
        if not os.path.isfile(path):
            parser.error(f'no file at {path}: build the native, windows and web presets first')
    if shutil.which(options.rg) is None:
        parser.error(f'no {options.rg} on PATH: install Debian\'s ripgrep')
    created = options.work is None
    options.work = os.path.abspath(options.work or tempfile.mkdtemp(prefix='e2e-find-bench-'))
    os.makedirs(options.work, exist_ok=True)
    try:
        run(options)
    except (Failure, OSError, subprocess.SubprocessError, devtools.ProtocolError) as failure:
        log(f'FAILED: {failure}')
        return 1
    finally:
        for name in ('prose.txt', 'worst.txt', 'one_line.txt'):
            path = os.path.join(options.work, name)
            if not options.keep and os.path.exists(path):
                os.remove(path)
        if created and not options.keep:
            shutil.rmtree(options.work, ignore_errors=True)
    return 0


def run(options):
    started = time.monotonic()
    subprocess.run([options.find_bench, f'--write-files={options.work}',
                    f'--size-mib={options.size_mib}'], check=True)
    files = {name: os.path.join(options.work, name + '.txt') for name in ('prose', 'worst')}
    for path in files.values():
        e2e_bench.read_through(path)
    log(f'wrote the files with {options.find_bench} in {time.monotonic() - started:.1f} s')
    rg = {query.label: time_rg(options, files[query.file], query) for query in QUERIES}
    # What rg's start and end cost alone: a file of one line that holds the query.
    small = os.path.join(options.work, 'one_line.txt')
    with open(small, 'w') as out:
        out.write(QUERIES[0].text + '\n')
    rg_alone = statistics.median(time_rg(options, small, QUERIES[0]))
    log('rg: ' + ', '.join(f'{label} {ms(statistics.median(t))} ms' for label, t in rg.items()))

    programs = []
    if not options.no_native:
        programs.append(e2e_bench.Measured(NativeProgram(options.native)))
    if not options.no_wine:
        floor = options.idle_floor if os.path.isfile(options.idle_floor) else None
        programs.append(e2e_bench.Measured(WindowsProgram(options.exe, options.template),
                                           idle_floor=floor))
    results = []
    if programs:
        # One session for both: the executable's, with its prefix, when it runs.
        wine = [p for p in programs if p.kind == 'wine']
        harness = (wine or programs)[0].harness
        with harness.session(os.path.join(options.work, 'session'), *SCREEN) as session:
            screen = e2e_bench.Screen(session.display)
            try:
                desktop = Desktop(options, session, screen, Keyboard(screen))
                for program in programs:
                    reference = program.harness.reference
                    pictures = render_pictures(
                        options, program.kind, files, program.harness.snapshot_flags,
                        lambda path, r=reference: r(path)[0],
                        lambda path, r=reference: r(path)[1])
                    times, idle = run_desktop(options, desktop, session, program, files,
                                              pictures)
                    idle_floor = None
                    if program.kind == 'wine' and program.idle_floor and not options.no_idle:
                        bench = e2e_bench.Bench(types.SimpleNamespace(scale=1, work=options.work),
                                                session, screen)
                        idle_floor = bench.run_idle_floor(program)
                    results.append((program, times, idle, idle_floor))
            finally:
                screen.close()
    page = None
    if not options.no_page:
        pictures = render_pictures(options, 'page', files, ('--native',), os.path.basename,
                                   os.path.dirname)
        page = run_page(options, files, pictures)

    print(f'\n{options.size_mib} MiB files written by find_bench; rg -F -c (-i) of the same '
          f'file, the page cache warm: ' +
          ', '.join(f'{label} {ms(statistics.median(t))} ms' for label, t in rg.items()) +
          f'; rg of a file of one line (its start and end alone) {ms(rg_alone)} ms')
    for program, times, idle, idle_floor in results:
        target = NATIVE_TARGET if program.kind == 'native' else WINE_TARGET
        report(program.label, times, 'rg', rg, target)
        report_idle(program.kind, idle, idle_floor)
    if page is not None:
        times, floors = page
        floor = {query.label: floors for query in QUERIES}
        report(f'page:{os.path.basename(options.page)}', times,
               'arrayBuffer() of the prose file', floor, PAGE_TARGET)
        print('rounds of arrayBuffer() (ms): ' + ' '.join(ms(f) for f in floors))
    sys.stdout.flush()


if __name__ == '__main__':
    sys.exit(main())
