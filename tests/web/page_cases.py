#!/usr/bin/python3
"""End-to-end cases of the page: build/web/marbelquintorvex.html in headless Chromium, driven
through the DevTools protocol, or in headless Firefox (--engine=firefox), driven through its
WebDriver BiDi with the same calls (firefox.py), or in WebKit (--engine=webkit), WebKitGTK's
MiniBrowser in a private X server driven through WebKitWebDriver (webkit.py).

    page_cases.py --page HTML --snapshot TOOL --work DIR [--engine chromium|firefox|webkit]
                  [--browser PATH] CASE [PARAMETER...]

Each case starts a browser of its own (a new profile, its own process group, ended as a whole),
opens the page from its file and prints what it checked; the exit code is 0 when every check
held. Pictures are the canvas's pixels, cut from Page.captureScreenshot by the canvas's box,
compared pixel for pixel with what the snapshot tool renders for the same file and events. The
page titles a file by its name alone: the tool renders it with --native, run in the file's
folder with the bare name, so that no '\\' in the name starts a folder part.

The files and tables are the desktop suite's (tests/e2e/cases.py) wherever they fit.
"""

import argparse
import os
import pathlib
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPOSITORY = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(REPOSITORY, 'tests', 'e2e'))

import devtools  # noqa: E402
import firefox  # noqa: E402
import webkit  # noqa: E402
from harness import (CONVERT, WINDOW_HEIGHT, WINDOW_WIDTH, Failure, differing_pixels,  # noqa: E402
                     log, write_png)
import cases as desktop  # noqa: E402  (the desktop suite's cases)

expect = desktop.expect
write_file = desktop.write_file
numbered_lines = desktop.numbered_lines
MIB = desktop.MIB
MAX_FILE_SIZE = desktop.MAX_FILE_SIZE

# The browsers that the cases run in, by the names that --engine takes: the module whose Browser
# drives each.
ENGINES = {'chromium': devtools, 'firefox': firefox, 'webkit': webkit}
# The help of the option that names the browser, wherever an engine is chosen.
BROWSER_HELP = ('the browser to run (default: $VIEWER_CHROMIUM, or chromium-headless-shell or '
                'chromium on PATH; for Firefox $VIEWER_FIREFOX, or firefox-esr on PATH; for '
                'WebKit the driver: $VIEWER_WEBKIT, or WebKitWebDriver on PATH)')

# Where the page puts the canvas, in CSS pixels.
CANVAS_LEFT = 16
CANVAS_TOP = 16

TOO_BIG_MESSAGE = 'Load Error\n\nThis file is way too big for this viewer!\nLoading cancelled.'

# The snapshot tool's key names and what the browser's key events carry for them: the key, the
# code and the Windows virtual key code.
KEYS = {
    'Escape': ('Escape', 'Escape', 27),
    'Up': ('ArrowUp', 'ArrowUp', 38),
    'Down': ('ArrowDown', 'ArrowDown', 40),
    'PageUp': ('PageUp', 'PageUp', 33),
    'PageDown': ('PageDown', 'PageDown', 34),
    'Home': ('Home', 'Home', 36),
    'End': ('End', 'End', 35),
}
# The desktop suite's key sequence, by the snapshot tool's names.
KEY_SEQUENCE = [tool_key for _, tool_key in desktop.KEY_SEQUENCE]


class WebPage:
    """How the snapshot tool is given a file so that its title shows what the page's title
    shows: the bare name, run in the file's folder, with the title rule that ends a folder part
    at '/' only (a name in the current folder has none)."""

    home = 'web'
    snapshot_flags = ('--native',)

    @staticmethod
    def reference(path):
        return os.path.basename(path), os.path.dirname(os.path.abspath(path))


def png_pixels(data, width=WINDOW_WIDTH, height=WINDOW_HEIGHT):
    """A PNG's pixels as raw RGB, 3 bytes a pixel, top row first, as harness.read_png gives a
    file's."""
    pixels = subprocess.run([CONVERT, 'png:-', '-depth', '8', 'rgb:-'], input=data, check=True,
                            stdout=subprocess.PIPE).stdout
    if len(pixels) != width * height * 3:
        raise Failure(f'the screenshot has {len(pixels)} bytes of RGB, not {width} x {height} '
                      'pixels')
    return pixels


def doubled(pixels, width=WINDOW_WIDTH, height=WINDOW_HEIGHT):
    """A picture of raw RGB with every pixel made a 2 x 2 block."""
    out = bytearray()
    for row in range(height):
        line = pixels[row * width * 3:(row + 1) * width * 3]
        wide = bytearray(width * 6)
        for channel in range(3):
            wide[channel::6] = line[channel::3]
            wide[3 + channel::6] = line[channel::3]
        out += wide
        out += wide
    return bytes(out)


def render(options, label, events=(), path=None):
    """The snapshot tool's picture of a start-up with the file at path (None: no file) and
    these events, as the page shows it."""
    if path is None:
        return desktop.render(options, label, events=list(events))
    return desktop.file_snapshot(options, path, list(events), label=label)


def drop_event(options, path):
    """The snapshot tool's event for a drop of this file, and the folder to run it in."""
    events, cwd = desktop.drop_events(options, [path])
    return events[0], cwd


class PageSession:
    """One browser with the page open in a tab. Every exception that the page's script throws
    and every console error once the page is ready is kept, and the session fails at its end
    when there was one. Those of the page's start-up are logged (the case input_while_loading
    is the check of that time)."""

    def __init__(self, options, device_scale=None, open_page=True):
        self.options = options
        self.browser = ENGINES[options.engine].Browser(options.browser)
        try:
            self.tab = self.browser.new_tab()
            self.browser.close_other_tabs({self.tab.target})
            for domain in ('Page', 'Runtime', 'DOM'):
                self.tab.call(f'{domain}.enable')
            if device_scale is not None:
                self.tab.call('Emulation.setDeviceMetricsOverride', {
                    'width': 1280, 'height': 1024, 'deviceScaleFactor': device_scale,
                    'mobile': False})
            if open_page:
                self.open_page()
        except BaseException:
            self.browser.close()
            raise

    def __enter__(self):
        return self

    def __exit__(self, kind, value, trace):
        try:
            if kind is None:
                self.check_console()
        finally:
            self.browser.close()

    def open_page(self, timeout=20, url=None):
        """Opens the page from its file, or from url, and waits for its first picture."""
        started = time.monotonic()
        self.tab.navigate(url or pathlib.Path(self.options.page).as_uri())
        self.tab.poll('document.body !== null && document.body.dataset.viewer === "ready"',
                      timeout, 'document.body.dataset.viewer == "ready"')
        log(f'the page is ready {time.monotonic() - started:.2f} s after Page.navigate')
        self.wait_idle()
        for text in self.console_errors():
            log(f'note: while starting, the page reported: {text}')

    def console_errors(self):
        """The exceptions thrown and the errors logged since the last call."""
        thrown = self.tab.take_events('Runtime.exceptionThrown')
        errors = [e for e in self.tab.take_events('Runtime.consoleAPICalled')
                  if e.get('type') in ('error', 'assert')]
        texts = [t['exceptionDetails'].get('exception', {}).get('description') or
                 t['exceptionDetails'].get('text') for t in thrown]
        texts += [' '.join(str(a.get('value', a.get('description'))) for a in e.get('args', []))
                  for e in errors]
        return texts

    def check_console(self):
        texts = self.console_errors()
        expect(not texts, 'the page reported errors:\n  ' + '\n  '.join(texts))

    def wait_idle(self, timeout=20):
        self.tab.poll('window.viewerPage.idle()', timeout,
                      'window.viewerPage.idle() (no call, load or frame tick under way)')

    def evaluate(self, expression, await_promise=False, timeout=30):
        return self.tab.evaluate(expression, await_promise, timeout)

    def canvas_box(self):
        """The canvas's box in the page (CSS pixels): left, top, width, height; None when the
        canvas is not in the page."""
        return self.evaluate('(() => { const c = document.getElementById("viewer");'
                             ' if (!c || !c.isConnected) { return null; }'
                             ' const r = c.getBoundingClientRect();'
                             ' return [r.left, r.top, r.width, r.height]; })()')

    def origin(self):
        box = self.canvas_box()
        expect(box is not None, 'the canvas is not in the page')
        return box[0], box[1]

    def picture(self, scale=1):
        """The canvas's pixels as raw RGB: WINDOW_WIDTH x WINDOW_HEIGHT at scale 1, each
        multiplied by the device pixel ratio otherwise."""
        box = self.canvas_box()
        expect(box is not None, 'the canvas is not in the page')
        expect(box[0] >= 0 and box[1] >= 0, f'the canvas at ({box[0]}, {box[1]}) is partly '
                                             'outside the viewport: its picture cannot be taken')
        expect(box[2:] == [WINDOW_WIDTH, WINDOW_HEIGHT],
               f'the canvas is {box[2]} x {box[3]} CSS pixels, not {WINDOW_WIDTH} x '
               f'{WINDOW_HEIGHT}')
        data = self.tab.screenshot(*box)
        return png_pixels(data, WINDOW_WIDTH * scale, WINDOW_HEIGHT * scale)

    def expect_picture(self, expected, label, timeout=10):
        """Waits until the page is idle and the canvas shows exactly the expected pixels. On a
        mismatch the last picture and the expected one are saved as PNGs in the work folder."""
        deadline = time.monotonic() + timeout
        while True:
            self.wait_idle(timeout)
            shown = self.picture()
            if shown == expected:
                log(f'{label}: the canvas shows the expected picture')
                return shown
            if time.monotonic() >= deadline:
                break
            time.sleep(0.05)
        fail_with_pictures(self.options, label, shown, expected)

    # Input, in window positions: the page position is the canvas's corner plus the position.

    def key(self, name, action):
        key, code, virtual = KEYS[name]
        self.tab.call('Input.dispatchKeyEvent', {
            'type': 'keyDown' if action == 'down' else 'keyUp', 'key': key, 'code': code,
            'windowsVirtualKeyCode': virtual, 'nativeVirtualKeyCode': virtual})

    def mouse(self, kind, x, y, origin=None, held=True):
        """A pointer event at window position (x, y) of a canvas whose corner is at origin
        (the canvas's corner now unless given): press, move or release of the left button."""
        left, top = origin if origin is not None else self.origin()
        types = {'press': 'mousePressed', 'move': 'mouseMoved', 'release': 'mouseReleased'}
        params = {'type': types[kind], 'x': left + x, 'y': top + y}
        if kind == 'move':
            params.update(button='left' if held else 'none', buttons=1 if held else 0)
        else:
            params.update(button='left', buttons=1 if kind == 'press' else 0, clickCount=1)
        self.tab.call('Input.dispatchMouseEvent', params)

    def wheel(self, x, y, delta_y):
        left, top = self.origin()
        self.tab.call('Input.dispatchMouseEvent', {
            'type': 'mouseWheel', 'x': left + x, 'y': top + y, 'deltaX': 0,
            'deltaY': delta_y})

    def choose(self, path, selector='#file', wait=True):
        """Chooses the file in the page's file input; with wait False, the call's id (a file
        that opens an alert keeps the call from answering until the alert is handled)."""
        number = self.tab.send('DOM.setFileInputFiles', {
            'files': [os.path.abspath(path)], 'nodeId': self.tab.node(selector)})
        if not wait:
            return number
        self.tab.answer(number, method='DOM.setFileInputFiles')
        return None

    def drop(self, paths, x, y):
        """Drags files over the page at page position (x, y) and drops them there."""
        data = {'items': [], 'files': [os.path.abspath(p) for p in paths],
                'dragOperationsMask': 1}
        for kind in ('dragEnter', 'dragOver', 'drop'):
            self.tab.call('Input.dispatchDragEvent', {'type': kind, 'x': x, 'y': y,
                                                      'data': data})

    def watch_cursor(self):
        """From now on records every value that the canvas's cursor takes. Each change of the
        style attribute is kept with the value it had before, so that a value that lasted
        only within one task (while an alert was open) is seen too."""
        self.evaluate('(() => { const c = document.getElementById("viewer");'
                      ' const before = document.createElement("div");'
                      ' window.cursorsSeen = [c.style.cursor];'
                      ' new MutationObserver((records) => { for (const r of records) {'
                      '   before.setAttribute("style", r.oldValue || "");'
                      '   window.cursorsSeen.push(before.style.cursor); }'
                      '   window.cursorsSeen.push(c.style.cursor); })'
                      '   .observe(c, { attributes: true, attributeFilter: ["style"],'
                      '                 attributeOldValue: true }); })()')

    def cursors_seen(self):
        """The cursor values since watch_cursor, in order, each change once."""
        self.evaluate('new Promise((done) => setTimeout(done, 0))', await_promise=True)
        seen = self.evaluate('window.cursorsSeen') + [self.cursor()]
        return [value for i, value in enumerate(seen) if i == 0 or seen[i - 1] != value]

    def cursor(self):
        return self.evaluate('document.getElementById("viewer").style.cursor')


def fail_with_pictures(options, label, shown, expected, width=WINDOW_WIDTH,
                       height=WINDOW_HEIGHT):
    count, box = differing_pixels(shown, expected, width)
    shown_path = os.path.join(options.work, f'{label}-shown.png')
    expected_path = os.path.join(options.work, f'{label}-expected.png')
    write_png(shown_path, shown, width, height)
    write_png(expected_path, expected, width, height)
    raise Failure(f'{label}: {count} pixels differ, within columns {box[0]}..{box[2]} and rows '
                  f'{box[1]}..{box[3]}\n  shown:    {shown_path}\n  expected: {expected_path}')


def expect_loaded(session, label):
    """The canvas's cursor went to "wait" for the load and is "default" again."""
    seen = session.cursors_seen()
    expect('wait' in seen, f'{label}: the cursor never showed "wait" during the load '
                           f'(it took {seen})')
    expect(seen[-1] == 'default' and session.cursor() == 'default',
           f'{label}: after the load the cursor is "{session.cursor()}" (it took {seen})')


def choose_and_expect(session, path, expected, label):
    """Chooses the file, and checks the picture and the cursor's course."""
    session.watch_cursor()
    session.choose(path)
    session.expect_picture(expected, label, timeout=30)
    expect_loaded(session, label)


def case_startup(options):
    """The page shows the picture of a start-up without a file, the canvas where and as big as
    the page says, with the arrow cursor; nothing has ended."""
    expected = desktop.startup_picture(options)
    with PageSession(options) as session:
        session.expect_picture(expected, 'startup')
        box = session.canvas_box()
        expect(box == [CANVAS_LEFT, CANVAS_TOP, WINDOW_WIDTH, WINDOW_HEIGHT],
               f'the canvas box is {box}')
        size = session.evaluate('[document.getElementById("viewer").width,'
                                ' document.getElementById("viewer").height]')
        expect(size == [WINDOW_WIDTH, WINDOW_HEIGHT], f'the canvas holds {size} pixels')
        ended = session.evaluate('getComputedStyle(document.getElementById("ended")).display')
        expect(ended == 'none', f'#ended is shown ({ended}) before the viewer has ended')
        log(f'the canvas holds {size[0]} x {size[1]} pixels, at ({box[0]}, {box[1]})')
        expect(session.cursor() == 'default', f'the canvas\'s cursor is "{session.cursor()}", '
                                              'not "default"')
        log('the cursor is "default"')


# How much slower the processor runs while the page starts in input_while_loading, so that the
# page takes input for a while before its first picture.
LOADING_SLOWDOWN = 20


def case_input_while_loading(options):
    """Keys and wheel notches that come while the page starts, once its script runs and before
    its first picture, throw nothing; the page then shows the start-up picture and takes a file
    and keys as ever."""
    path = write_file(os.path.join(options.work, 'three_hundred_lines.txt'),
                      numbered_lines(300, 'a line of the file shown after the start'))
    with PageSession(options, open_page=False) as session:
        tab = session.tab
        tab.call('Emulation.setCPUThrottlingRate', {'rate': LOADING_SLOWDOWN})
        tab.navigate(pathlib.Path(options.page).as_uri())
        sent = 0
        deadline = time.monotonic() + 30
        while True:
            state = session.evaluate('window.viewerPage === undefined ? "no script" :'
                                     ' document.body.dataset.viewer || "starting"')
            if state == 'ready':
                break
            expect(time.monotonic() < deadline, f'the page is not ready within 30 s ({state})')
            if state == 'starting':
                session.key('End', 'down')
                session.key('End', 'up')
                tab.call('Input.dispatchMouseEvent', {'type': 'mouseWheel', 'x': 300, 'y': 250,
                                                      'deltaX': 0, 'deltaY': 100})
                sent += 1
        log(f'{sent} rounds of End and a wheel notch came before the first picture')
        expect(sent > 0, 'the page was ready before any input could be sent: nothing checked')
        tab.call('Emulation.setCPUThrottlingRate', {'rate': 1})
        session.wait_idle()
        errors = session.console_errors()
        expect(not errors, 'while starting, the page reported:\n  ' + '\n  '.join(errors))
        session.expect_picture(desktop.startup_picture(options), 'startup')
        session.choose(path)
        session.expect_picture(render(options, 'file', path=path), 'file')
        session.key('End', 'down')
        session.key('End', 'up')
        session.expect_picture(render(options, 'end', ['key-down:End', 'key-up:End'], path),
                               'end')


def every_byte_value():
    """Every byte value in order, over and over, cut by CR, LF, CR LF and TAB runs between the
    rounds, with rounds long enough to wrap."""
    parts = []
    for round_number in range(64):
        parts.append(bytes(range(256)))
        parts.append([b'\r', b'\n', b'\r\n', b'\t' * 7, b'\n\r', b'\t\r\t\n'][round_number % 6])
        parts.append(bytes(range(255, -1, -3)) * (round_number % 3))
    return b''.join(parts)


# Each row: the file's name, its bytes (or a function that makes them) and the keys pressed
# after it is shown, each checked against the snapshot after the same keys.
def middle_in_view():
    """24 MiB and an odd byte whose lines all fit in the first picture: one line of CRs up to a
    little before the middle, two dozen short lines across the middle, and four lines of CRs
    to the end. The page reads a file this big in parts at once, split in the middle: the
    bytes where they meet are all shown (the middle lines have no spaces: a lost byte would
    show as a blank)."""
    middle = b''.join(b'%02d:where_the_parts_of_the_read_meet\n' % n for n in range(24))
    head = b'\r' * (12 * MIB - len(middle) // 2) + b'head\n'
    tail = b''.join(b'\r' * (3 * MIB) + b'tail %d\n' % n for n in range(3))
    end = b'\r' * (24 * MIB + 1 - len(head) - len(middle) - len(tail) - 3) + b'end'
    return head + middle + tail + end


FILES = {
    'text': ('hundred_lines.txt', desktop.hundred_lines, ['PageDown', 'End']),
    'cr_1mib': ('cr.txt', b'\r' * MIB, ['End']),
    'lf_1mib': ('lf.txt', b'\n' * MIB, ['PageDown', 'End']),
    'tab_1mib': ('tab.txt', b'\t' * MIB, ['End']),
    'every_byte': ('bytes.bin', every_byte_value, ['PageDown', 'End', 'Up']),
    'mixed_24mib': ('mixed.txt', lambda: desktop.mixed_lines(24 * MIB) + desktop.CR_TAIL,
                    ['End', 'PageUp']),
    'middle_24mib': ('middle.txt', middle_in_view, []),
}


def case_file(options, row):
    """A file chosen in the input is shown as the snapshot tool renders it, with the wait
    cursor while it loads; the keys then move through it as the tool shows."""
    name, data, keys = table(FILES, row)
    path = write_file(os.path.join(options.work, name), data() if callable(data) else data)
    expected = render(options, 'file', path=path)
    expect(expected != desktop.startup_picture(options), f'the snapshot of {name} shows no file')
    with PageSession(options) as session:
        choose_and_expect(session, path, expected, row)
        events = []
        for key in keys:
            for action in ('down', 'up'):
                session.key(key, action)
                events.append(f'key-{action}:{key}')
            session.expect_picture(render(options, f'after-{key}', events, path),
                                   f'{row}-{key}')


def table(rows, key):
    if key not in rows:
        raise Failure(f'no row "{key}"; the rows are {", ".join(rows)}')
    return rows[key]


def case_keys(options):
    """Each key, down and up, read on the document without a click first, moves the view as
    the snapshot tool shows for the same key events."""
    path = write_file(os.path.join(options.work, 'three_hundred_lines.txt'),
                      numbered_lines(300, 'a line to move through by key'))
    with PageSession(options) as session:
        session.choose(path)
        session.expect_picture(render(options, 'start', path=path), 'start')
        events = []
        for key in KEY_SEQUENCE:
            for action in ('down', 'up'):
                session.key(key, action)
                events.append(f'key-{action}:{key}')
                session.expect_picture(render(options, f'{key}-{action}', events, path),
                                       f'{key}-{action}')


# Wheel steps over the text: deltaY in CSS pixels, and the notches the viewer must be given for
# it (positive deltaY moves down: the snapshot tool's -120). What is left of a notch waits for
# the next step.
WHEEL_STEPS = [(100, [-120]), (100, [-120]), (-100, [120]), (300, [-120, -120, -120]),
               (250, [-120, -120]), (50, [-120]), (-200, [120, 120])]


def case_wheel(options):
    """100 pixels of wheel over the canvas are one notch, three lines; positive deltaY moves
    down."""
    path = write_file(os.path.join(options.work, 'three_hundred_lines.txt'),
                      numbered_lines(300, 'a line to move through by wheel'))
    with PageSession(options) as session:
        session.choose(path)
        previous = session.expect_picture(render(options, 'start', path=path), 'start')
        events = []
        for number, (delta, notches) in enumerate(WHEEL_STEPS, 1):
            session.wheel(300, 250, delta)
            events += [f'wheel:{n}' for n in notches]
            expected = render(options, f'wheel-{number}', events, path)
            expect(expected != previous, f'wheel step {number} would not change the picture')
            previous = session.expect_picture(expected, f'wheel-{number}-{delta}')


# A held gadget's frames come every 10 ms, a line each: a hold moves at least this share of
# the lines that its time would give, however busy the machine.
FEWEST_TICKS_SHARE = 0.5


def case_arrow_gadgets_held(options):
    """Holding an arrow gadget scrolls a line a frame; after the release the view stays, the
    gadget drawn normal, as the snapshot tool shows for the same press and release with some
    number of frames between them."""
    path = write_file(os.path.join(options.work, 'three_hundred_lines.txt'),
                      numbered_lines(300, 'a line to move through by gadget'))
    with PageSession(options) as session:
        session.choose(path)
        session.expect_picture(render(options, 'start', path=path), 'start')
        events = []
        for gadget, (wx, wy), hold in desktop.GADGET_HOLDS:
            session.mouse('press', wx, wy)
            pressed = time.monotonic()
            time.sleep(hold)
            session.mouse('release', wx, wy)
            held = time.monotonic() - pressed
            session.wait_idle()
            shown = session.picture()
            time.sleep(0.1)
            expect(session.picture() == shown, f'the view still moves after the {gadget} '
                                               'release')
            lines = desktop.held_lines(options, path, shown, events, (wx, wy), held)
            if lines is None:
                write_png(os.path.join(options.work, f'{gadget}-shown.png'), shown)
            expect(lines is not None, f'after a {held:.2f} s hold of the {gadget} gadget the '
                                      'canvas shows no snapshot of that many frames held '
                                      f'(see {gadget}-shown.png)')
            log(f'{gadget} gadget held {held:.2f} s: the view moved {lines} lines and stays')
            fewest = max(desktop.FEWEST_LINES_HELD,
                         int(held * desktop.MOST_LINES_PER_SECOND * FEWEST_TICKS_SHARE))
            expect(lines >= fewest, f'a {held:.2f} s hold moved only {lines} lines, fewer than '
                                    f'{fewest}')
            events += [f'press:{wx},{wy}', f'frames:{lines}', f'release:{wx},{wy}']


# Presses on the track below and above the knob: each pages once, at the press; the release
# changes nothing. (The knob of a 300-line file starts at the top of the track.)
TRACK_PRESSES = [(653, 400, 'below'), (653, 400, 'below'), (653, 30, 'above'),
                 (653, 440, 'below')]


def case_track_paging(options):
    """A press on the track above or below the knob pages the view up or down."""
    path = write_file(os.path.join(options.work, 'three_hundred_lines.txt'),
                      numbered_lines(300, 'a line to page through on the track'))
    with PageSession(options) as session:
        session.choose(path)
        previous = session.expect_picture(render(options, 'start', path=path), 'start')
        events = []
        for number, (wx, wy, where) in enumerate(TRACK_PRESSES, 1):
            for kind in ('press', 'release'):
                session.mouse(kind, wx, wy)
                events.append(f'{kind}:{wx},{wy}')
                expected = render(options, f'track-{number}-{kind}', events, path)
                if kind == 'press':
                    expect(expected != previous, f'the press {where} the knob at ({wx}, {wy}) '
                                                 'would not page')
                previous = session.expect_picture(expected, f'track-{number}-{kind}-{where}')


# The knob is pressed at (653, 100) and dragged through these rows with the button held, then
# released at a window position: inside the canvas, or outside it (right of and below it).
# Rows above the canvas are negative.
KNOB_DRAGS = {
    'released_inside': ([120, -10, 300], (653, 300)),
    'released_outside': ([150, 620, 60], (900, 700)),
}


def case_knob_drag(options, row):
    """Dragging the knob keeps the grabbed row under the pointer, also while the pointer is
    outside the canvas; after the release, wherever it is, the knob is drawn normal where the
    drag left it and pointer moves change nothing."""
    rows, (rx, ry) = table(KNOB_DRAGS, row)
    path = write_file(os.path.join(options.work, 'hundred_lines.txt'),
                      numbered_lines(100, 'a line to move through by knob'))
    with PageSession(options) as session:
        session.choose(path)
        session.expect_picture(render(options, 'start', path=path), 'start')
        origin = session.origin()
        session.mouse('press', 653, 100)
        events = ['press:653,100']
        for y in rows:
            session.mouse('move', 653, y)
            events.append(f'move:653,{y}')
            session.expect_picture(render(options, f'move-{y}', events, path), f'move-{y}')
        session.mouse('move', rx, ry)
        session.mouse('release', rx, ry)
        events += [f'move:{rx},{ry}', f'release:{rx},{ry}']
        expected = render(options, 'release', events, path)
        session.expect_picture(expected, f'release-at-{rx}-{ry}')
        for x, y in ((653, 400), (653, 20), (300, 250)):
            session.mouse('move', x, y, held=False)
        session.wait_idle()
        expect(session.picture() == expected, 'a pointer move after the release changed the '
                                              'picture')
        expect(session.origin() == origin, f'the canvas moved to {session.origin()}')
        log('after the release pointer moves change nothing')


# Each row: presses that move the canvas, each where it starts, in the window, and where the
# pointer then goes with the button held, step by step, each as its distance from the press.
# The pointer stays inside the viewport. The side panel of the page begins 700 pixels from
# the left: the first row keeps the canvas left of it, the second moves the canvas over it.
WINDOW_MOVES = {
    'text_and_title': [((300, 250), [(10, 30), (-16, 60), (-12, 100)]),
                       ((300, 10), [(-3, -20), (10, -90), (-2, -110)])],
    'over_the_side_panel': [((300, 250), [(40, 30), (400, 20)]),
                            ((300, 10), [(-100, 200), (-390, -10)])],
}


def case_window_move(options, row):
    """A press on the text area or the title bar moves the canvas with the pointer while the
    button is held, step by step, and the picture does not change; after the release it stays
    where the last step left it, pointer moves leave it there, and a press is taken relative to
    where it is now."""
    path = write_file(os.path.join(options.work, 'three_hundred_lines.txt'),
                      numbered_lines(300, 'a line of the file in the moving canvas'))
    with PageSession(options) as session:
        session.choose(path)
        picture = session.expect_picture(render(options, 'start', path=path), 'start')
        for (wx, wy), steps in table(WINDOW_MOVES, row):
            x, y = session.origin()
            session.mouse('press', wx, wy, (x, y))
            for dx, dy in steps:
                session.mouse('move', wx + dx, wy + dy, (x, y))
                session.wait_idle()
                shown = session.origin()
                expect(shown == (x + dx, y + dy), f'after a press at ({wx}, {wy}) the pointer '
                                                  f'moved by ({dx}, {dy}) left the canvas at '
                                                  f'{shown}, not at {(x + dx, y + dy)}')
                session.expect_picture(picture, f'moving-{wx}-{wy}-{dx}-{dy}', timeout=2)
            session.mouse('release', wx + dx, wy + dy, (x, y))
            session.mouse('move', wx + dx + 50, wy + dy + 40, (x, y), held=False)
            session.wait_idle()
            shown = session.origin()
            expect(shown == (x + dx, y + dy), f'after the release and a move the canvas is at '
                                              f'{shown}, not at {(x + dx, y + dy)}')
            session.expect_picture(picture, f'after-move-{wx}-{wy}', timeout=2)
            log(f'a press at ({wx}, {wy}) moved the canvas with the pointer through {steps}: '
                f'it is at {shown}')
        # The moved canvas takes a press on its track as the window would: a position taken
        # from where the canvas started would fall on the text area, left of the track.
        session.mouse('press', 650, 400)
        session.mouse('release', 650, 400)
        session.expect_picture(render(options, 'paged', ['press:650,400', 'release:650,400'],
                                      path), 'track-of-moved-canvas')


# Each row: the file that was shown before, and the size of the file chosen next (sparse).
TOO_BIG = {
    'over_256mib': MAX_FILE_SIZE + 1,
    'over_4gib': (4 << 30) + 10,
}


def case_too_big(options, row):
    """A file over 256 MiB chosen in the input: an alert with the "Load Error" message; once it
    is accepted the file shown before is still shown, with the arrow cursor, and takes keys."""
    size = table(TOO_BIG, row)
    shown_path = write_file(os.path.join(options.work, 'shown.txt'),
                            numbered_lines(100, 'the file shown before the big one'))
    big = os.path.join(options.work, 'too_big.txt')
    with open(big, 'wb') as out:
        out.truncate(size)
    try:
        expected = render(options, 'shown', path=shown_path)
        with PageSession(options) as session:
            session.choose(shown_path)
            session.expect_picture(expected, 'before')
            session.watch_cursor()
            number = session.choose(big, wait=False)
            dialog = session.tab.wait_event('Page.javascriptDialogOpening', timeout=20)
            expect(dialog.get('type') == 'alert', f'the page opened a {dialog.get("type")}, '
                                                  'not an alert')
            expect(dialog.get('message') == TOO_BIG_MESSAGE,
                   f'the alert says {dialog.get("message")!r}, not {TOO_BIG_MESSAGE!r}')
            log(f'a file of {size} bytes: the alert says {dialog["message"]!r}')
            session.tab.call('Page.handleJavaScriptDialog', {'accept': True})
            session.tab.answer(number, method='DOM.setFileInputFiles')
            session.expect_picture(expected, 'after-alert')
            expect_loaded(session, 'the refused load')
            session.key('End', 'down')
            session.key('End', 'up')
            session.expect_picture(render(options, 'end', ['key-down:End', 'key-up:End'],
                                          shown_path), 'end-after-alert')
            expect(not session.tab.take_events('Page.javascriptDialogOpening'),
                   'the page opened another dialog')
    finally:
        os.remove(big)


# How the viewer is ended: the events sent, in window positions, and the step that ends it
# (None: it goes on).
ENDINGS = {
    'escape': ([('key-down', 'Escape'), ('key-up', 'Escape')], 1),
    'close_gadget': ([('press', 5, 5), ('release', 5, 5)], 2),
    # Pressed on the close gadget and released outside the canvas: nothing ends, and a move
    # back over the gadget does not draw it pressed.
    'close_gadget_released_outside': ([('press', 5, 5), ('move', 300, 250),
                                       ('move', 900, 600), ('release', 900, 600),
                                       ('hover', 5, 5)], None),
}


def case_end(options, row):
    """Escape, or a press and release on the close gadget, ends the viewer: the canvas leaves
    the page and #ended is shown; keys and pointer presses then reach nothing. A press on the
    gadget released elsewhere ends nothing."""
    steps, ends = table(ENDINGS, row)
    steps = steps if ends is None else steps[:ends]
    with PageSession(options) as session:
        session.expect_picture(desktop.startup_picture(options), 'start')
        origin = session.origin()
        events = []
        for number, step in enumerate(steps, 1):
            kind = step[0]
            if kind.startswith('key-'):
                session.key(step[1], kind[4:])
                events.append(f'{kind}:{step[1]}')
            else:
                session.mouse('move' if kind == 'hover' else kind, step[1], step[2], origin,
                              held=kind != 'hover')
                events.append(f'{"move" if kind == "hover" else kind}:{step[1]},{step[2]}')
            if number != ends:
                session.expect_picture(render(options, f'step-{number}', events),
                                       f'{row}-{number}-{kind}')
        if ends:
            session.tab.poll('document.getElementById("viewer") === null', 5,
                             'the canvas leaving the page')
            display = session.evaluate(
                'getComputedStyle(document.getElementById("ended")).display')
            expect(display != 'none', f'#ended is not shown (display {display})')
            log(f'{row}: the canvas left the page and #ended is shown')
            # Nothing is left to take input, and nothing fails on it.
            session.key('End', 'down')
            session.key('End', 'up')
            session.mouse('press', 300, 250, origin)
            session.mouse('release', 300, 250, origin)
            time.sleep(0.2)
            expect(session.evaluate('document.getElementById("viewer") === null'),
                   'a canvas came back')
        else:
            time.sleep(0.2)
            expect(session.canvas_box() is not None, 'the canvas left the page')
            hidden = session.evaluate(
                'getComputedStyle(document.getElementById("ended")).display')
            expect(hidden == 'none', f'#ended is shown (display {hidden})')
            log(f'{row}: the viewer goes on')


def named_file(name, make_plain):
    """A row: a file of that name, whose title must show as the snapshot tool titles the file
    named make_plain(name) (the name that the title must show, in characters the tool's title
    shows the same)."""
    def prepare(options):
        data = numbered_lines(40, 'a line of a file with an unusual name')
        folder = os.path.join(options.work, 'named')
        os.makedirs(folder, exist_ok=True)
        try:
            path = write_file(os.path.join(folder, name), data)
        except OSError as error:
            raise Failure(f'this file system takes no file named {name!r}: {error}')
        named = render(options, 'named', path=path)
        plain_folder = os.path.join(options.work, 'plain')
        os.makedirs(plain_folder, exist_ok=True)
        plain = write_file(os.path.join(plain_folder, make_plain(name)), data)
        expected = render(options, 'plain', path=plain)
        if named != expected:
            write_png(os.path.join(options.work, 'named.png'), named)
        expect(named == expected, f'the snapshot tool does not title {name!r} as '
                                  f'{make_plain(name)!r} (see named.png and plain.png)')
        return path, expected
    return prepare


def after_last_backslash(name):
    return name.rsplit('\\', 1)[1]


# Each row: how to make the file and the picture of it, and the name that the title must not
# show, if any (a title that cut the name at a '\' would show it).
NAMES = {
    'emoji': (named_file('notes \U0001F4DD 2026.txt', desktop.title_name), None),
    'backslash_tab': (named_file('back\\slash and\ttab.txt', lambda name: name),
                      after_last_backslash),
}


def case_name(options, row):
    """The title shows the file's name alone, as it is: a character outside the BMP as one
    '?', a backslash and a TAB as their glyphs."""
    prepare, wrong = table(NAMES, row)
    path, expected = prepare(options)
    if wrong is not None:
        cut = write_file(os.path.join(options.work, wrong(os.path.basename(path))),
                         open(path, 'rb').read())
        expect(render(options, 'cut', path=cut) != expected,
               'the title would be the same cut at the backslash')
    with PageSession(options) as session:
        session.evaluate('(() => { const seen = [];'
                         ' document.getElementById("file").addEventListener("change",'
                         '  (e) => seen.push(e.target.files[0].name), { capture: true });'
                         ' window.namesSeen = seen; })()')
        choose_and_expect(session, path, expected, row)
        shown_name = session.evaluate('window.namesSeen')
        expect(shown_name == [os.path.basename(path)],
               f'the page was handed the names {shown_name}')
        log(f'the page was handed {shown_name[0]!r} and titles it as the snapshot does')


def case_same_file_twice(options):
    """The same file chosen again opens again: after End, choosing it once more shows its first
    page."""
    path = write_file(os.path.join(options.work, 'twice.txt'),
                      numbered_lines(300, 'a line of the file chosen twice'))
    drop, cwd = drop_event(options, path)
    first = render(options, 'first', path=path)
    end = render(options, 'end', ['key-down:End', 'key-up:End'], path)
    again = desktop.snapshot(options.snapshot, os.path.join(options.work, 'again.png'),
                             [os.path.basename(path)], ['key-down:End', 'key-up:End', drop],
                             cwd=cwd, flags=WebPage.snapshot_flags)
    expect(end != first, 'End would not change the picture')
    with PageSession(options) as session:
        choose_and_expect(session, path, first, 'first')
        session.key('End', 'down')
        session.key('End', 'up')
        session.expect_picture(end, 'end')
        choose_and_expect(session, path, again, 'again')
        log('chosen again, the file opened again at its first page')


def case_drop(options):
    """Files dropped on the canvas: the first is opened and shown. Dropped beside the canvas,
    a file neither opens nor replaces the page."""
    folder = os.path.join(options.work, 'files')
    os.makedirs(folder, exist_ok=True)
    first = write_file(os.path.join(folder, 'dropped.txt'),
                       numbered_lines(100, 'a line of the dropped file'))
    second = write_file(os.path.join(folder, 'second.txt'), numbered_lines(50, 'second'))
    beside = write_file(os.path.join(folder, 'beside.txt'), numbered_lines(50, 'beside'))
    drop, cwd = drop_event(options, first)
    expected = desktop.snapshot(options.snapshot, os.path.join(options.work, 'drop.png'), [],
                                [drop], cwd=cwd, flags=WebPage.snapshot_flags)
    expect(expected != desktop.startup_picture(options), 'the snapshot of the drop shows no file')
    with PageSession(options) as session:
        url = session.evaluate('location.href')
        x, y = session.origin()
        session.watch_cursor()
        session.drop([first, second], x + 300, y + 250)
        session.expect_picture(expected, 'drop', timeout=20)
        expect_loaded(session, 'the drop')
        session.drop([beside], x + WINDOW_WIDTH + 100, y + 100)
        time.sleep(0.3)
        session.expect_picture(expected, 'dropped-beside')
        expect(session.evaluate('location.href') == url, 'the drop beside the canvas replaced '
                                                         'the page')
        log('a drop beside the canvas changed nothing')


def case_device_pixel_ratio(options):
    """At a device pixel ratio of 2 the canvas keeps its size in CSS pixels, and each of its
    pixels is a 2 x 2 block of identical device pixels equal to the snapshot's pixel."""
    path = write_file(os.path.join(options.work, 'bytes.bin'), every_byte_value())
    expected = render(options, 'file', path=path)
    with PageSession(options, device_scale=2) as session:
        ratio = session.evaluate('window.devicePixelRatio')
        expect(ratio == 2, f'the device pixel ratio is {ratio}')
        session.choose(path)
        session.wait_idle()
        wanted = doubled(expected)
        deadline = time.monotonic() + 10
        while True:
            session.wait_idle()
            shown = session.picture(scale=2)
            if shown == wanted or time.monotonic() >= deadline:
                break
            time.sleep(0.05)
        if shown != wanted:
            fail_with_pictures(options, 'ratio-2', shown, wanted, 2 * WINDOW_WIDTH,
                               2 * WINDOW_HEIGHT)
        log(f'{2 * WINDOW_WIDTH} x {2 * WINDOW_HEIGHT} device pixels, each canvas pixel a '
            '2 x 2 block of the snapshot\'s pixel')


CASES = {
    'startup': case_startup,
    'input_while_loading': case_input_while_loading,
    'file': case_file,
    'keys': case_keys,
    'wheel': case_wheel,
    'arrow_gadgets_held': case_arrow_gadgets_held,
    'track_paging': case_track_paging,
    'knob_drag': case_knob_drag,
    'window_move': case_window_move,
    'too_big': case_too_big,
    'end': case_end,
    'name': case_name,
    'same_file_twice': case_same_file_twice,
    'drop': case_drop,
    'device_pixel_ratio': case_device_pixel_ratio,
}


def main(cases=None, description=__doc__, add_arguments=None):
    """Runs the case named on the command line, from cases (this file's CASES unless given);
    add_arguments(parser) adds the options of another file's cases."""
    cases = CASES if cases is None else cases
    parser = argparse.ArgumentParser(description=description,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--page', required=True, help='the page (build/web/marbelquintorvex.html)')
    parser.add_argument('--snapshot', required=True, help='the native snapshot tool')
    parser.add_argument('--work', required=True, help="the case's own work folder")
    parser.add_argument('--engine', choices=sorted(ENGINES), default='chromium',
                        help='the browser the case runs in (default: chromium)')
    parser.add_argument('--browser', help=BROWSER_HELP)
    if add_arguments is not None:
        add_arguments(parser)
    parser.add_argument('case', choices=sorted(cases))
    parser.add_argument('parameters', nargs='*')
    options = parser.parse_args()
    for name in ('page', 'snapshot', 'work'):
        setattr(options, name, os.path.abspath(getattr(options, name)))
    options.program = WebPage()
    os.makedirs(options.work, exist_ok=True)

    def run():
        if not os.path.isfile(options.page):
            raise Failure(f'no page at "{options.page}": build the web preset first')
        log(f'{" ".join([options.case, *options.parameters])}: the page {options.page}')
        cases[options.case](options, *options.parameters)
    return desktop.run_case(run, (devtools.ProtocolError,))


if __name__ == '__main__':
    sys.exit(main())
