#!/usr/bin/python3
"""End-to-end cases of the page as its readers meet it: the policy that lets nothing leave the
page, pixel ratios and narrow windows, touch, the move that keeps the title bar in view, what
screen readers are told, the keyboard, the tab's title and icon, dark pages, starting again
after the end, and axe-core's checks.

    reader_cases.py --page HTML --snapshot TOOL --work DIR [--browser PATH] [--axe FILE]
                    CASE [PARAMETER...]

As in page_cases.py, each case starts a browser of its own and compares the canvas with what
the snapshot tool renders for the same file and events. At a pixel ratio the canvas is taken at
device resolution: each pixel of the picture must be a k x k block of identical device pixels.
"""

import base64
import http.server
import json
import math
import os
import pathlib
import re
import shutil
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPOSITORY = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(REPOSITORY, 'tests', 'e2e'))

import page_cases as page  # noqa: E402
from common import accessible_name, cut_rows, glyph_character, position_indicator  # noqa: E402,E501
from harness import (WINDOW_HEIGHT, WINDOW_WIDTH, Failure, crop, enlarged, log,  # noqa: E402
                     shrunk, write_png)

desktop = page.desktop
expect = page.expect
render = page.render
table = page.table
write_file = page.write_file
numbered_lines = page.numbered_lines

# Where scripts/setup.sh installs axe-core.
AXE_SCRIPT = os.path.join(REPOSITORY, 'build', 'axe', 'node_modules', 'axe-core', 'axe.min.js')

TITLE = 'Marbelquintorvex'
# The page's padding around the viewer, in CSS pixels.
PADDING = 16
# The title bar: picture rows 0..21; a move keeps 32 x 22 of its pixels in view.
TITLE_ROWS = 22
TITLE_KEPT = 32
# The height of a text row, in picture pixels.
TEXT_ROW = 16
TEXT_ROWS = 30
# The arrow gadgets.
DOWN_ARROW = (650, 490)
UP_ARROW = (650, 470)

# CSS pixels that are whole device pixels at every ratio of DISPLAYS.
CLIP_STEP = 2

# The displays the page is shown on: device pixel ratio, viewport width and height in CSS
# pixels, and whether it is a phone (a mobile viewport).
DISPLAYS = {
    'ratio_1': (1, 1280, 1024, False),
    'ratio_1_5': (1.5, 1280, 1024, False),
    'ratio_2': (2, 1280, 1024, False),
    'ratio_3': (3, 1280, 1024, False),
    # Too narrow for k = 3 (663 CSS pixels): k is lowered to 2.
    'ratio_3_500px': (3, 500, 900, False),
    'phone': (3, 390, 844, True),
    # Too narrow even for k = 1: the page scrolls.
    'narrow': (1, 400, 900, False),
}

# Keys of the keyboard beyond the viewer's own (page.KEYS): key, code, virtual key code and the
# text that the key types.
TYPING_KEYS = {
    'Tab': ('Tab', 'Tab', 9, ''),
    'Enter': ('Enter', 'Enter', 13, '\r'),
}


def painted_offset(shown, wanted, width, height, most=2):
    """The (dx, dy), each within most, by which the wanted pixels (raw RGB, width x height) are
    moved in the shown ones, compared away from the edges; None when they are not."""
    inner_width, inner_height = width - 2 * most, height - 2 * most
    inner = crop(shown, most, most, inner_width, inner_height, width)
    for dy in range(-most, most + 1):
        for dx in range(-most, most + 1):
            if crop(wanted, most - dx, most - dy, inner_width, inner_height, width) == inner:
                return (dx, dy)
    return None


def tool_keys(names):
    """The snapshot tool's events for pressing and releasing each key in turn."""
    return [f'key-{action}:{name}' for name in names for action in ('down', 'up')]


class ReaderSession(page.PageSession):
    """A PageSession on one of DISPLAYS, touch emulated when asked, the page opened from its
    file or from url. Pictures are taken at device resolution and brought back to the
    picture's own pixels; input is given in picture positions, mapped through the scale."""

    def __init__(self, options, display='ratio_1', touch=False, url=None, dark=False,
                 open_page=True):
        super().__init__(options, open_page=False)
        try:
            self.ratio, self.width, self.height, mobile = table(DISPLAYS, display)
            self.tab.call('Emulation.setDeviceMetricsOverride', {
                'width': self.width, 'height': self.height, 'deviceScaleFactor': self.ratio,
                'mobile': mobile})
            if touch:
                self.tab.call('Emulation.setTouchEmulationEnabled', {'enabled': True,
                                                                     'maxTouchPoints': 1})
            if dark:
                self.color_scheme('dark')
            if open_page:
                self.open_page(url=url)
        except BaseException:
            self.browser.close()
            raise

    def color_scheme(self, scheme):
        self.tab.call('Emulation.setEmulatedMedia', {
            'features': [{'name': 'prefers-color-scheme', 'value': scheme}]})

    def k(self):
        """The page's scale: device pixels for each pixel of the picture."""
        return int(self.evaluate('document.body.dataset.scale'))

    def css_per_pixel(self):
        return self.k() / self.ratio

    def viewport(self):
        """The visible part of the page: width and height in CSS pixels, and how far it is
        scrolled."""
        return self.evaluate('[document.documentElement.clientWidth,'
                             ' document.documentElement.clientHeight, scrollX, scrollY]')

    def device_screenshot(self, left, top, width, height):
        """The part of the page at (left, top) of the viewport, width x height CSS pixels, at
        device resolution, as raw RGB; a part outside the viewport is taken from the whole
        page. The browser is asked for a part with corners on whole multiples of CLIP_STEP,
        which are whole device pixels, and the part wanted is cut from it at the nearest
        device pixels, so that no rounding of the browser's moves it."""
        view_width, view_height, scroll_x, scroll_y = self.viewport()
        x0 = math.floor(left / CLIP_STEP) * CLIP_STEP
        y0 = math.floor(top / CLIP_STEP) * CLIP_STEP
        x1 = math.ceil((left + width) / CLIP_STEP) * CLIP_STEP
        y1 = math.ceil((top + height) / CLIP_STEP) * CLIP_STEP
        inside = x0 >= 0 and y0 >= 0 and x1 <= view_width and y1 <= view_height
        params = {'format': 'png', 'fromSurface': True,
                  'clip': {'x': x0, 'y': y0, 'width': x1 - x0, 'height': y1 - y0, 'scale': 1}}
        if not inside:
            params['captureBeyondViewport'] = True
            params['clip'].update(x=x0 + scroll_x, y=y0 + scroll_y)
        data = base64.b64decode(self.tab.call('Page.captureScreenshot', params)['data'])
        ratio = self.ratio
        full_width = round((x1 - x0) * ratio)
        pixels = page.png_pixels(data, full_width, round((y1 - y0) * ratio))
        return crop(pixels, round(left * ratio) - round(x0 * ratio),
                    round(top * ratio) - round(y0 * ratio), round(width * ratio),
                    round(height * ratio), full_width)

    def canvas_device_box(self):
        """The canvas's box in CSS pixels, on the nearest whole device pixels; a failure unless
        it is the picture's size times k in device pixels, or is off the device pixels by more
        than the browser's 1/64 CSS pixel steps."""
        box = self.canvas_box()
        expect(box is not None, 'the canvas is not in the page')
        device = [value * self.ratio for value in box]
        expect(all(abs(value - round(value)) <= self.ratio / 64 for value in device),
               f'the canvas box {box} (CSS) is {device} device pixels: not whole ones')
        k = self.k()
        expect([round(device[2]), round(device[3])] == [WINDOW_WIDTH * k, WINDOW_HEIGHT * k],
               f'the canvas box {box} is {device[2]} x {device[3]} device pixels, not '
               f'{WINDOW_WIDTH * k} x {WINDOW_HEIGHT * k} (k = {k})')
        return [round(value) / self.ratio for value in device]

    def picture(self, scale=1):
        """The canvas's picture in its own pixels, taken at device resolution: a failure
        unless every pixel is a k x k block of identical device pixels."""
        box = self.canvas_device_box()
        k = self.k()
        pixels = self.device_screenshot(*box)
        picture = shrunk(pixels, k)
        if picture is None:
            shown = os.path.join(self.options.work, 'not-whole-blocks.png')
            write_png(shown, pixels, WINDOW_WIDTH * k, WINDOW_HEIGHT * k)
            raise Failure(f'the canvas at {box} is not made of whole {k} x {k} blocks of '
                          f'device pixels: {shown}')
        return picture

    def expect_picture(self, expected, label, timeout=10):
        """As PageSession's; a picture that is there, but painted off the canvas's box by a
        device pixel or two, fails saying so."""
        try:
            return super().expect_picture(expected, label, timeout)
        except Failure:
            offset = self.painted_offset(expected)
            if offset is None:
                raise
            box = self.canvas_box()
            raise Failure(f'{label}: the canvas shows the expected picture, but painted '
                          f'{offset} device pixels away from its box: the box is at '
                          f'{[v * self.ratio for v in box[:2]]} device pixels, the picture at '
                          f'{[round(v * self.ratio) + d for v, d in zip(box[:2], offset)]}')

    def painted_offset(self, expected):
        """How far from the canvas's box the expected picture is painted, in device pixels;
        None when it is not painted near it."""
        k = self.k()
        shown = self.device_screenshot(*self.canvas_device_box())
        return painted_offset(shown, enlarged(expected, k), WINDOW_WIDTH * k, WINDOW_HEIGHT * k)

    def at(self, x, y, origin=None):
        """The page position of the middle of picture pixel (x, y), the canvas's corner at
        origin (where it is now unless given)."""
        left, top = origin if origin is not None else self.origin()
        s = self.css_per_pixel()
        return left + (x + 0.5) * s, top + (y + 0.5) * s

    def mouse(self, kind, x, y, origin=None, held=True):
        """The left button pressed, moved or released at picture position (x, y)."""
        self.mouse_at(kind, *self.at(x, y, origin), held=held)

    def mouse_at(self, kind, page_x, page_y, held=True):
        """The left button pressed, moved or released at this page position."""
        types = {'press': 'mousePressed', 'move': 'mouseMoved', 'release': 'mouseReleased'}
        params = {'type': types[kind], 'x': page_x, 'y': page_y}
        if kind == 'move':
            params.update(button='left' if held else 'none', buttons=1 if held else 0)
        else:
            params.update(button='left', buttons=1 if kind == 'press' else 0, clickCount=1)
        self.tab.call('Input.dispatchMouseEvent', params)

    def wheel(self, x, y, notches):
        """The wheel turned over picture position (x, y) by this many notches of 100 CSS
        pixels (positive: down). DevTools takes the delta in device pixels."""
        page_x, page_y = self.at(x, y)
        self.tab.call('Input.dispatchMouseEvent', {
            'type': 'mouseWheel', 'x': page_x, 'y': page_y, 'deltaX': 0,
            'deltaY': notches * 100 * self.ratio})

    def touch(self, kind, page_x=None, page_y=None):
        """A finger put down, moved or lifted at this page position."""
        types = {'start': 'touchStart', 'move': 'touchMove', 'end': 'touchEnd'}
        points = [] if kind == 'end' else [{'x': page_x, 'y': page_y, 'id': 1}]
        self.tab.call('Input.dispatchTouchEvent', {'type': types[kind], 'touchPoints': points})

    def press(self, name):
        """A key of TYPING_KEYS pressed and released where the focus is."""
        key, code, virtual, text = TYPING_KEYS[name]
        down = {'type': 'keyDown', 'key': key, 'code': code, 'windowsVirtualKeyCode': virtual}
        if text:
            down['text'] = text
        self.tab.call('Input.dispatchKeyEvent', down)
        self.tab.call('Input.dispatchKeyEvent', {'type': 'keyUp', 'key': key, 'code': code,
                                                 'windowsVirtualKeyCode': virtual})

    def keys(self, names):
        for name in names:
            self.key(name, 'down')
            self.key(name, 'up')

    def focused(self):
        return self.evaluate('document.activeElement ? document.activeElement.id ||'
                             ' document.activeElement.tagName : null')

    def element_box(self, selector):
        return self.evaluate(f'(() => {{ const r = document.querySelector({selector!r})'
                             '.getBoundingClientRect();'
                             ' return [r.left, r.top, r.width, r.height]; })()')

    def click(self, selector):
        """A mouse click in the middle of the element."""
        left, top, width, height = self.element_box(selector)
        for kind in ('press', 'release'):
            self.mouse_at(kind, left + width / 2, top + height / 2)

    def text(self, selector):
        return self.evaluate(f'document.querySelector({selector!r}).textContent')


# The policy.

class Listener:
    """A local HTTP server on 127.0.0.1 at a free port that keeps every connection made to it
    and every request line; with a folder it serves the files in it (a static server), else it
    answers 404 to everything. It runs on a thread until close()."""

    def __init__(self, folder):
        self.connections = 0
        self.requests = []
        listener = self

        class Handler(http.server.SimpleHTTPRequestHandler):
            def __init__(self, *arguments, **settings):
                super().__init__(*arguments, directory=folder, **settings)

            def parse_request(self):
                listener.requests.append(self.raw_requestline.decode(errors='replace').strip())
                return super().parse_request()

            def log_message(self, *arguments):
                pass

        class Server(http.server.ThreadingHTTPServer):
            def verify_request(self, request, address):
                listener.connections += 1
                return True

        self.server = Server(('127.0.0.1', 0), Handler)
        self.port = self.server.server_address[1]
        self.origin = f'http://127.0.0.1:{self.port}'
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()

    def close(self):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join(timeout=5)


# What the page tries, for each origin given: each attempt by its kind and the path it asks
# for. The promise gives each attempt's outcome and the policy violations the page reported.
LEAKS = ['fetch', 'fetch_no_cors', 'post', 'image', 'beacon', 'socket']
LEAK_SCRIPT = '''(async (origins) => {
  const violations = [];
  document.addEventListener('securitypolicyviolation',
                            (e) => violations.push([e.effectiveDirective, e.blockedURI]));
  const outcome = {};
  const settle = async (name, promise) => {
    try { await promise; outcome[name] = 'answered'; } catch (error) { outcome[name] = 'refused'; }
  };
  for (const origin of origins) {
    const url = (kind) => `${origin}/${kind}`;
    await settle(url('fetch'), fetch(url('fetch')));
    await settle(url('fetch_no_cors'), fetch(url('fetch_no_cors'), { mode: 'no-cors' }));
    await settle(url('post'), fetch(url('post'), { method: 'POST', body: 'the file text' }));
    outcome[url('image')] = await new Promise((done) => {
      const image = new Image();
      image.onload = () => done('answered');
      image.onerror = () => done('refused');
      image.src = url('image');
    });
    try {
      outcome[url('beacon')] = navigator.sendBeacon(url('beacon'), 'the file text') ?
        'queued' : 'refused';
    } catch (error) { outcome[url('beacon')] = 'refused'; }
    const socket = url('socket').replace('http:', 'ws:');
    outcome[socket] = await new Promise((done) => {
      try {
        const ws = new WebSocket(socket);
        ws.onopen = () => done('answered');
        ws.onerror = () => done('refused');
      } catch (error) { done('refused'); }
    });
  }
  // A beacon is sent after its call returns: time for it to go, if it goes.
  await new Promise((done) => setTimeout(done, 300));
  return { outcome, violations };
})(%s)'''


def try_leaks(session, origins):
    """Every attempt of LEAK_SCRIPT at each origin; its outcomes and the violations reported."""
    result = session.evaluate(LEAK_SCRIPT % json.dumps(origins), await_promise=True)
    return result['outcome'], result['violations']


def without_policy(html):
    """The page with its Content-Security-Policy taken out."""
    out, count = re.subn(r'<meta http-equiv="Content-Security-Policy"[^>]*>', '', html)
    expect(count == 1, f'the page has {count} Content-Security-Policy <meta> elements, not 1')
    return out


def wait_for_requests(listener, paths, timeout=5):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        seen = {line.split()[1] for line in listener.requests if len(line.split()) > 1}
        if all(f'/{path}' in seen for path in paths):
            return
        time.sleep(0.05)
    raise Failure(f'without the policy, the server saw only {listener.requests}: the '
                  f'attempts {paths} cannot be told apart from a server that hears nothing')


# Each row: whether the page is served over http by a local static server (its folder a copy
# of the page's), else opened from its file.
POLICIES = {'file': False, 'http': True}


def case_policy(options, row):
    """From inside the page, fetch (also no-cors and a POST with a body), an image, a beacon
    and a WebSocket to a local server are refused by the page's policy, and the server hears
    not even a connection; over http the page's own server hears nothing but the page's
    request. The same attempts from the page without its policy reach the server, so the
    server would have heard them. The viewer then shows a chosen file."""
    served = table(POLICIES, row)
    site = os.path.join(options.work, 'site')
    shutil.rmtree(site, ignore_errors=True)
    os.makedirs(site)
    name = os.path.basename(options.page)
    html = open(options.page, encoding='utf-8').read()
    write_file(os.path.join(site, name), html.encode())
    write_file(os.path.join(site, 'open.html'), without_policy(html).encode())
    path = write_file(os.path.join(options.work, 'shown.txt'),
                      numbered_lines(100, 'a line of the file shown after the attempts'))
    expected = render(options, 'file', path=path)
    with Listener(os.path.join(options.work, 'nothing')) as outside, Listener(site) as server:
        def url(file):
            if served:
                return f'{server.origin}/{file}'
            return pathlib.Path(site, file).as_uri()
        origins = [outside.origin] + ([server.origin] if served else [])

        # The control: the page without its policy reaches both servers.
        with ReaderSession(options, url=url('open.html')) as session:
            try_leaks(session, origins)
            wait_for_requests(outside, LEAKS)
            if served:
                wait_for_requests(server, LEAKS)
        log(f'without the policy the attempts reach the server: {len(outside.requests)} '
            'requests')
        outside.requests.clear()
        outside.connections = 0
        server.requests.clear()
        server.connections = 0

        with ReaderSession(options, url=url(name)) as session:
            protocol = session.evaluate('location.protocol')
            expect(protocol == ('http:' if served else 'file:'), f'the page came over {protocol}')
            outcome, violations = try_leaks(session, origins)
            time.sleep(0.5)
            answered = {target: result for target, result in outcome.items()
                        if result == 'answered'}
            expect(not answered, f'attempts were answered: {answered}')
            blocked = {uri for _, uri in violations}
            unreported = [target for target in outcome if target not in blocked]
            expect(not unreported, f'the policy reported no violation for {unreported} '
                                   f'(it reported {violations})')
            expect(outside.connections == 0, f'the server outside heard {outside.connections} '
                                             f'connections: {outside.requests}')
            if served:
                expect(server.requests == [f'GET /{name} HTTP/1.1'],
                       f'the page\'s own server heard {server.requests}')
            log(f'{len(outcome)} attempts ({", ".join(LEAKS)} at {len(origins)} origins) refused '
                'by the policy; the server outside heard nothing' +
                (f', the page\'s own server only {server.requests[0]!r}' if served else ''))
            page.choose_and_expect(session, path, expected, f'{row}-shown')


# Pixel ratios and widths.

# Each row: the display, k, the CSS box of the canvas (and of #stage), and whether the side
# panel is beside the viewer (else below it).
SCALES = {
    'ratio_1': ('ratio_1', 1, (663, 506), True),
    'ratio_1_5': ('ratio_1_5', 2, (884, 674.67), True),
    'ratio_2': ('ratio_2', 2, (663, 506), True),
    'ratio_3': ('ratio_3', 3, (663, 506), True),
    'ratio_3_500px': ('ratio_3_500px', 2, (442, 337.33), False),
    'phone': ('phone', 1, (221, 168.67), False),
    'narrow': ('narrow', 1, (663, 506), False),
}


def close_to(a, b, within=0.05):
    return all(abs(x - y) <= within for x, y in zip(a, b))


def case_pixel_ratio(options, row):
    """At each pixel ratio and width the canvas shows the snapshot tool's picture with every
    pixel a block of k x k identical device pixels, k the ratio rounded (halves up) and
    lowered until the viewer fits the width; its box is the size that says; the side panel
    goes below the viewer when there is no room beside it, and the whole canvas can be reached
    (the page scrolls when even k = 1 is too wide). Moved by a few pixels, the canvas still
    shows its picture so. On the phone, pinch zoom still works."""
    display, k, size, beside = table(SCALES, row)
    path = write_file(os.path.join(options.work, 'bytes.bin'), page.every_byte_value())
    expected = render(options, 'file', path=path)
    with ReaderSession(options, display) as session:
        ratio = session.evaluate('devicePixelRatio')
        expect(ratio == session.ratio, f'the device pixel ratio is {ratio}')
        shown_k = session.k()
        expect(shown_k == k, f'at ratio {ratio}, {session.width} CSS pixels wide, the page '
                             f'takes k = {shown_k}, not {k}')
        session.choose(path)
        session.expect_picture(expected, f'{row}-file', timeout=20)
        box = session.canvas_box()
        stage = session.element_box('#stage')
        expect(close_to(box[2:], size) and close_to(stage[2:], size),
               f'the canvas box is {box[2:]} and the stage {stage[2:]} CSS pixels, not {size}')
        expect(close_to(box[:2], (PADDING, PADDING)), f'the canvas is at {box[:2]}')
        side = session.element_box('#side')
        if beside:
            expect(side[0] >= stage[0] + stage[2] and abs(side[1] - stage[1]) < 1,
                   f'the side panel at {side} is not beside the viewer at {stage}')
        else:
            expect(side[1] >= stage[1] + stage[3], f'the side panel at {side} is not below '
                                                   f'the viewer at {stage}')
        log(f'{row}: k = {k}, the canvas {box[2]:.2f} x {box[3]:.2f} CSS pixels, each picture '
            f'pixel {k} x {k} device pixels; the side panel {"beside" if beside else "below"}')
        # Every edge of the canvas can be scrolled into view.
        session.evaluate('scrollTo(1e6, 1e6)')
        view_width, view_height, scroll_x, scroll_y = session.viewport()
        far = session.canvas_box()
        expect(far[0] + far[2] <= view_width + 0.01 and far[1] + far[3] <= view_height + 0.01,
               f'scrolled to the end ({scroll_x}, {scroll_y}) the canvas at {far} still ends '
               f'beyond the {view_width} x {view_height} viewport')
        too_wide = box[0] + box[2] > session.width
        expect(too_wide == (scroll_x > 0), f'the page scrolls by {scroll_x} across, the canvas '
                                           f'ending at {box[0] + box[2]} of {session.width}')
        if too_wide:
            log(f'the page scrolls {scroll_x} CSS pixels across to the canvas\'s right edge')
        session.evaluate('scrollTo(0, 0)')
        # Moved by a few of its pixels, the viewer still lies on whole device pixels.
        s = session.css_per_pixel()
        session.mouse('press', 300, 10)
        session.mouse('move', 307, 15, box[:2])
        session.mouse('release', 307, 15, box[:2])
        moved = session.canvas_box()
        expect(close_to(moved[:2], (box[0] + 7 * s, box[1] + 5 * s), 1 / 64),
               f'moved by (7, 5) pixels, the canvas went from {box[:2]} to {moved[:2]}')
        session.expect_picture(expected, f'{row}-moved')
        log(f'moved by (7, 5) pixels to ({moved[0]:.3f}, {moved[1]:.3f}), the canvas shows its '
            f'picture in whole {k} x {k} blocks')
        meta = session.evaluate('document.querySelector("meta[name=viewport]").content')
        expect('width=device-width' in meta, f'the viewport is "{meta}"')
        if display == 'phone':
            pinch_zoom(session)


def pinch_zoom(session):
    """A pinch over the side panel zooms the page in (a page that forbade zooming would stay
    at scale 1). The headless browser pinches with its default source only."""
    left, top, width, height = session.element_box('#side h1')
    session.tab.call('Input.synthesizePinchGesture', {
        'x': left + width / 2, 'y': top + height / 2, 'scaleFactor': 2}, timeout=30)
    zoom = session.tab.poll('visualViewport.scale > 1.5 && visualViewport.scale', 5,
                            'the pinch zooming in')
    log(f'a pinch zoomed the page in to {zoom:.2f}')


# Each row: the display of a case_scaled_input.
SCALED_INPUT = {'ratio_1_5': 'ratio_1_5', 'ratio_3_500px': 'ratio_3_500px'}


def case_scaled_input(options, row):
    """At a scale other than 1 a knob drag, a key, wheel notches, an arrow gadget held and a
    press on the track do what the snapshot tool shows for the same picture positions."""
    display = table(SCALED_INPUT, row)
    path = write_file(os.path.join(options.work, 'hundred_lines.txt'),
                      numbered_lines(100, 'a line to move through at a scale'))
    with ReaderSession(options, display) as session:
        log(f'{row}: k = {session.k()}, {session.css_per_pixel():.3f} CSS pixels a pixel')
        session.choose(path)
        previous = session.expect_picture(render(options, 'start', path=path), 'start')
        events = []

        def step(label, new_events):
            nonlocal previous
            events.extend(new_events)
            expected = render(options, label, events, path)
            expect(expected != previous, f'{label} would not change the picture')
            previous = session.expect_picture(expected, f'{row}-{label}')

        session.mouse('press', 653, 100)
        step('knob-pressed', ['press:653,100'])
        session.mouse('move', 653, 220)
        step('knob-dragged', ['move:653,220'])
        session.mouse('release', 653, 220)
        events.append('release:653,220')
        session.keys(['Down'])
        step('down-key', tool_keys(['Down']))
        session.wheel(300, 250, 1)
        step('wheel-down', ['wheel:-120'])
        session.wheel(300, 250, -2)
        step('wheel-up', ['wheel:120', 'wheel:120'])
        session.mouse('press', *DOWN_ARROW)
        pressed = time.monotonic()
        time.sleep(0.3)
        session.mouse('release', *DOWN_ARROW)
        held = time.monotonic() - pressed
        session.wait_idle()
        shown = session.picture()
        lines = desktop.held_lines(options, path, shown, events, DOWN_ARROW, held)
        expect(lines is not None and lines >= 1,
               f'after a {held:.2f} s hold of the down arrow the canvas shows no snapshot of '
               'that gadget held one frame or more')
        log(f'the down arrow held {held:.2f} s moved {lines} lines')
        events += [f'press:{DOWN_ARROW[0]},{DOWN_ARROW[1]}', f'frames:{lines}',
                   f'release:{DOWN_ARROW[0]},{DOWN_ARROW[1]}']
        previous = shown
        session.mouse('press', 653, 440)
        session.mouse('release', 653, 440)
        step('track-below', ['press:653,440', 'release:653,440'])


# Touch.

# Each row: the display of a case_touch.
TOUCH_DISPLAYS = {'desktop': 'ratio_1', 'phone': 'phone'}


def case_touch(options, row):
    """A finger's vertical swipe on the text scrolls it a line for each text row it moves, the
    text going with the finger (as many Down or Up key presses); a swipe of less than a row
    scrolls nothing. A tap of 20 or 30 ms on an arrow gadget moves at least a line; a finger on
    the title bar moves the viewer. The mouse still moves the viewer from the text and the
    wheel still scrolls."""
    display = table(TOUCH_DISPLAYS, row)
    path = write_file(os.path.join(options.work, 'three_hundred_lines.txt'),
                      numbered_lines(300, 'a line to move through by touch'))
    with ReaderSession(options, display, touch=True) as session:
        session.choose(path)
        previous = session.expect_picture(render(options, 'start', path=path), 'start')
        row_css = TEXT_ROW * session.css_per_pixel()
        events = []
        # Swipes on the text: where the finger goes down, and where it goes in text rows
        # (negative: up), in quarter rows; the keys it stands for.
        swipes = [('up-5', (300, 400), [-5.5], ['Down'] * 5),
                  ('down-2', (300, 200), [2.5], ['Up'] * 2),
                  ('short', (300, 300), [-0.75], []),
                  ('up-4-back-1', (300, 400), [-4.25, -3], ['Down'] * 4 + ['Up'])]
        for label, (x, y), goals, keys in swipes:
            start_x, start_y = session.at(x, y)
            session.touch('start', start_x, start_y)
            where = 0
            for goal in goals:
                while where != goal:
                    where += max(-0.25, min(0.25, goal - where))
                    session.touch('move', start_x, start_y + where * row_css)
            session.touch('end')
            events += tool_keys(keys)
            expected = render(options, f'swipe-{label}', events, path)
            expect((expected == previous) == (not keys),
                   f'the swipe {label} is checked against a picture that does not show it')
            previous = session.expect_picture(expected, f'{row}-swipe-{label}')
            log(f'the swipe {label} scrolled as {len(keys)} key presses')
        for gadget, hold in ((DOWN_ARROW, 0.03), (UP_ARROW, 0.02)):
            session.touch('start', *session.at(*gadget))
            tapped = time.monotonic()
            time.sleep(hold)
            session.touch('end')
            held = time.monotonic() - tapped
            session.wait_idle()
            time.sleep(0.05)
            shown = session.picture()
            lines = desktop.held_lines(options, path, shown, events, gadget, held)
            if lines is None:
                write_png(os.path.join(options.work, f'tap-{gadget[1]}-shown.png'), shown)
            expect(lines is not None and lines >= 1,
                   f'a {held * 1000:.0f} ms tap on the arrow gadget at {gadget} shows no '
                   'snapshot of it held one frame or more')
            log(f'a {held * 1000:.0f} ms tap on the arrow at {gadget} moved {lines} lines')
            events += [f'press:{gadget[0]},{gadget[1]}', f'frames:{lines}',
                       f'release:{gadget[0]},{gadget[1]}']
        picture = session.picture()
        # A finger on the title bar moves the viewer, the picture unchanged.
        left, top = session.origin()
        start_x, start_y = session.at(300, 10)
        session.touch('start', start_x, start_y)
        for dx, dy in ((10, 5), (40, 30)):
            session.touch('move', start_x + dx, start_y + dy)
        session.touch('end')
        session.wait_idle()
        moved = session.origin()
        expect(close_to(moved, (left + 40, top + 30)), f'after a swipe on the title bar by '
                                                       f'(40, 30) the canvas is at {moved}, not '
                                                       f'at {(left + 40, top + 30)}')
        session.expect_picture(picture, f'{row}-title-swipe')
        log(f'a finger on the title bar moved the viewer to {moved}')
        # The mouse on the text moves the viewer; the wheel scrolls.
        origin = session.origin()
        session.mouse('press', 300, 250, origin)
        session.mouse('move', 320, 270, origin)
        session.mouse('release', 320, 270, origin)
        s = session.css_per_pixel()
        moved = session.origin()
        expect(close_to(moved, (origin[0] + 20 * s, origin[1] + 20 * s)),
               f'a mouse drag on the text left the canvas at {moved}, not 20 pixels further')
        session.expect_picture(picture, f'{row}-mouse-move')
        session.wheel(300, 250, 1)
        events.append('wheel:-120')
        session.expect_picture(render(options, 'mouse-wheel', events, path), f'{row}-wheel')
        log('the mouse moved the viewer from the text and the wheel scrolled')


# The move that keeps the title bar in view.

# Each row: the display of a case_edge_move.
EDGE_DISPLAYS = {'ratio_1': 'ratio_1', 'ratio_1_5': 'ratio_1_5'}


def case_edge_move(options, row):
    """Dragging the title bar far up-left and far down-right, the pointer outside the page,
    stops the viewer where 32 x 22 pixels of its title bar stay in the visible area (the
    viewport less any scroll bars): at its top and left, and at its right and bottom edges; the
    part in view shows the picture's pixels, and once dragged back the whole picture is
    unchanged."""
    display = table(EDGE_DISPLAYS, row)
    path = write_file(os.path.join(options.work, 'hundred_lines.txt'),
                      numbered_lines(100, 'a line of the file in the moving canvas'))
    expected = render(options, 'file', path=path)
    with ReaderSession(options, display) as session:
        session.choose(path)
        session.expect_picture(expected, 'start')
        s = session.css_per_pixel()
        far = 3000
        # Each drag: where the pointer goes with the button held (page positions), the part
        # of the picture that must stay in view (columns and rows) and the corner of the
        # visible area it is at.
        drags = [('up-left', [(100, 5), (-far, -far)],
                  (WINDOW_WIDTH - TITLE_KEPT, 0, TITLE_KEPT, WINDOW_HEIGHT), 'top-left'),
                 ('down-right', [(900, 900), (session.width + far, session.height + far)],
                  (0, 0, TITLE_KEPT, TITLE_ROWS), 'bottom-right')]
        for label, moves, part, corner in drags:
            session.mouse('press', 300, 10)
            for page_x, page_y in moves:
                session.mouse_at('move', page_x, page_y)
            session.mouse_at('release', *moves[-1])
            session.wait_idle()
            time.sleep(0.1)
            box = session.canvas_box()
            view_width, view_height, scroll_x, scroll_y = session.viewport()
            expect((scroll_x, scroll_y) == (0, 0), f'the page scrolled to {(scroll_x, scroll_y)}')
            if corner == 'top-left':
                stop = (TITLE_KEPT * s - WINDOW_WIDTH * s, 0)
            else:
                stop = (view_width - TITLE_KEPT * s, view_height - TITLE_ROWS * s)
            kept_x = min(box[0] + box[2], view_width) - max(box[0], 0)
            kept_y = min(box[1] + TITLE_ROWS * s, view_height) - max(box[1], 0)
            log(f'dragged {label}, the canvas stopped at ({box[0]:.2f}, {box[1]:.2f}) of a '
                f'{view_width} x {view_height} visible area: {kept_x / s:.1f} x '
                f'{kept_y / s:.1f} pixels of the title bar in view')
            expect(kept_x >= TITLE_KEPT * s - 0.05 and kept_y >= TITLE_ROWS * s - 0.05,
                   f'dragged {label}, only {kept_x / s:.1f} x {kept_y / s:.1f} pixels of the '
                   f'title bar are in the {view_width} x {view_height} visible area (the '
                   f'viewport is {session.width} x {session.height})')
            expect(close_to(box[:2], stop, 1 / session.ratio),
                   f'dragged {label}, the canvas stopped at {box[:2]}, not at the edge {stop}')
            column, picture_row, columns, rows = part
            k = session.k()
            left, top = (round((v + d * s) * session.ratio) / session.ratio
                         for v, d in zip(box[:2], (column, picture_row)))
            shown = session.device_screenshot(left, top, columns * s, rows * s)
            wanted = enlarged(crop(expected, column, picture_row, columns, rows), k, columns)
            if shown != wanted:
                offset = painted_offset(shown, wanted, columns * k, rows * k)
                expect(offset is None, f'dragged {label}, the part in view shows the picture '
                                       f'painted {offset} device pixels off the canvas\'s box')
                page.fail_with_pictures(options, f'{label}-in-view', shown, wanted,
                                        columns * k, rows * k)
            log(f'the {columns} x {rows} pixels in view are the picture\'s')
            # Dragged back by a part of the title bar in view, right of the close gadget.
            grab_x = column + 24
            origin = box[:2]
            session.mouse('press', grab_x, 10, origin)
            start_x, start_y = session.at(grab_x, 10, origin)
            back_x, back_y = start_x + PADDING - box[0], start_y + PADDING - box[1]
            session.mouse_at('move', back_x, back_y)
            session.mouse_at('release', back_x, back_y)
            session.wait_idle()
            back = session.canvas_box()
            expect(close_to(back[:2], (PADDING, PADDING), 1 / session.ratio),
                   f'dragged back, the canvas is at {back[:2]}')
            session.expect_picture(expected, f'{row}-{label}-back')


# What screen readers are told.

def reference_rows(data):
    """The rows of 80 cells that the viewer cuts the file into (common.cut_rows), as text, each
    without its trailing blanks."""
    return [''.join(map(glyph_character, row)).rstrip(' ') for row in cut_rows(data)]


def cutting_fixture():
    """Every byte but TAB, LF and CR, 32 a row, each row ended by '|'; a CR inside a line and
    CR LF line ends; TABs; rows of exactly 80 and 160 cells before their LF, one of 85 that
    goes on in the next row, a TAB that fills a row; trailing blanks and blank glyphs; an empty
    line; then numbered lines, over 100 rows in all."""
    parts = []
    for start in range(0, 256, 32):
        parts.append(bytes(b for b in range(start, start + 32) if b not in (9, 10, 13)) + b'|\n')
    parts += [b'abcdefgh\rXY\n', b'a line ended by CR LF\r\n', b'A\tB\t\tC\tD\n',
              b'x' * 80 + b'\n', b'q' * 160 + b'\n', b'y' * 85 + b'\n', b'z' * 75 + b'\tw\n',
              b'trailing blanks   \x00\xa0\xe9\xff\n', b'\n',
              b'accents \xc0\xe9 \x80\x9f \xa4\xa6\xa8\xbe \x7f end\n']
    parts += [b'line %d of the numbered lines\n' % n for n in range(1, 81)]
    return b''.join(parts)


def title_name(file_name):
    """What the title bar shows of a file's name, as characters: each character up to U+00FF
    is that byte and any other one is '?'; a name of 55 bytes or more is cut to its first 51
    and '..'; each byte reads as its glyph."""
    data = bytes(ord(c) if ord(c) <= 0xFF else ord('?') for c in file_name)
    if len(data) >= 55:
        data = data[:51] + b'..'
    return ''.join(glyph_character(b) for b in data)


# A name that the title bar cuts, with a Latin-1 letter (read as its glyph) and a character
# beyond Latin-1 (shown as '?') in what it keeps.
LONG_NAME = 'a file name with \u00c4 and \U0001f600 long enough for the title bar to cut it.txt'

# Each row: the file's name and bytes, and steps: the keys pressed, the position indicator
# that the viewer's name then shows (None: none, '%': a percentage) and the first row on show
# (None: the last rows).
READER_FILES = {
    'cutting': ('cutting.txt', cutting_fixture,
                [([], 'BEG', 0), (['Down', 'Down', 'Down'], '%', 3), (['End'], 'END', None),
                 (['Home'], 'BEG', 0)]),
    # 30 lines, the last without a LF: no indicator, End changes nothing.
    'thirty_lines': ('thirty.txt',
                     lambda: b''.join(b'line %d\n' % n for n in range(1, 30)) + b'line 30',
                     [([], None, 0)]),
    # 30 lines each ended by a LF are 31: one line to move by.
    'thirty_one_lines': ('thirty_one.txt',
                         lambda: b''.join(b'line %d\n' % n for n in range(1, 31)),
                         [([], 'BEG', 0), (['End'], 'END', 1)]),
    'long_name': (LONG_NAME, lambda: numbered_lines(100, 'a line of the file with a long name'),
                  [([], 'BEG', 0), (['PageDown'], '%', 30)]),
}


def accessibility_nodes(session, role):
    """The nodes of the accessibility tree of this role, not ignored."""
    nodes = session.tab.call('Accessibility.getFullAXTree')['nodes']
    return [node for node in nodes if node.get('role', {}).get('value') == role
            and not node.get('ignored')]


def viewer_node(session):
    found = accessibility_nodes(session, 'application')
    expect(len(found) == 1, f'the accessibility tree has {len(found)} application nodes')
    node = found[0]
    return node.get('name', {}).get('value'), node.get('description', {}).get('value', '')


def expect_reader_view(session, wanted, rows, label):
    """The viewer's accessible name is the wanted one, and its description, #lines, is these
    rows."""
    shown_name, description = viewer_node(session)
    expect(shown_name == wanted, f'{label}: the viewer is named {shown_name!r}, not {wanted!r}')
    text = session.text('#lines')
    wanted_text = ''.join(row + '\n' for row in rows)
    if text != wanted_text:
        shown_rows = text.split('\n')
        wrong = next((i for i, row in enumerate(rows)
                      if i >= len(shown_rows) or shown_rows[i] != row), len(rows))
        raise Failure(f'{label}: #lines differs from the file\'s rows at row {wrong}: '
                      f'{shown_rows[wrong] if wrong < len(shown_rows) else None!r} where '
                      f'{rows[wrong] if wrong < len(rows) else None!r} was wanted '
                      f'({len(shown_rows) - 1} rows shown, {len(rows)} wanted)')
    collapsed = ' '.join(wanted_text.split())
    expect(' '.join(description.split()) == collapsed,
           f'{label}: the viewer\'s description is {description[:120]!r}..., not the lines')
    log(f'{label}: named {shown_name!r}, described by its {len(rows)} rows on show')


def watch_status(session):
    """From now on records every text that #status is given, also those that last only
    within one task."""
    session.evaluate('(() => { const s = document.getElementById("status");'
                     ' window.statusSeen = [s.textContent];'
                     ' new MutationObserver((records) => { for (const r of records) {'
                     '   for (const node of r.addedNodes) { statusSeen.push(node.textContent); }'
                     '   if (r.type === "characterData") { statusSeen.push(r.target.data); } } })'
                     '   .observe(s, { childList: true, characterData: true, subtree: true });'
                     ' })()')


def statuses_seen(session):
    seen = session.evaluate('window.statusSeen')
    return [text for i, text in enumerate(seen) if i == 0 or seen[i - 1] != text]


def case_reader(options, row):
    """The viewer is an application named "Marbelquintorvex: no file" at first, then with the
    file's name as the title bar shows it (cut when long) and the title bar's position
    indicator (none for a file of 30 lines or fewer); the tab is titled with the whole name.
    It is described by #lines, the rows on show as text, each glyph as the character
    it reads as, checked against the file's rows cut here; #status tells of the opening and of
    the file shown."""
    name, data, steps = table(READER_FILES, row)
    data = data()
    path = write_file(os.path.join(options.work, name), data)
    rows = reference_rows(data)
    with ReaderSession(options) as session:
        expect(accessibility_nodes(session, 'status'), 'no node of role status')
        expect_reader_view(session, accessible_name('no file'), [], 'start')
        status = session.text('#status')
        expect(status == 'No file is shown.', f'at first #status says {status!r}')
        watch_status(session)
        session.choose(path)
        events = []
        for keys, indicator, top in steps:
            session.keys(keys)
            events += tool_keys(keys)
            session.expect_picture(render(options, f'after-{len(events)}', events, path),
                                   f'{row}-{"-".join(keys) or "shown"}')
            top = max(0, len(rows) - TEXT_ROWS) if top is None else top
            shown = position_indicator(top, len(rows))
            expect(shown == indicator or indicator == '%' and shown.endswith('%'),
                   f'the row\'s indicator {indicator} is not that of row {top} of {len(rows)}')
            wanted = accessible_name(title_name(name), shown)
            expect_reader_view(session, wanted, rows[top:top + TEXT_ROWS],
                               f'{"+".join(keys) or "shown"}')
        title = session.evaluate('document.title')
        expect(title == f'{name} \u2014 {TITLE}', f'the tab is titled {title!r}')
        seen = statuses_seen(session)
        wanted = ['No file is shown.', f'Opening {name}\u2026', f'Showing {name}.']
        expect(seen == wanted, f'#status said {seen}, not {wanted}')
        log(f'#status said {seen}')


def case_refused(options):
    """A file too big to open: #status says it was not opened, and the viewer keeps the name
    of the file it still shows."""
    shown = write_file(os.path.join(options.work, 'shown.txt'), numbered_lines(100, 'shown'))
    big = os.path.join(options.work, 'too_big.txt')
    with open(big, 'wb') as out:
        out.truncate(page.MAX_FILE_SIZE + 1)
    try:
        with ReaderSession(options) as session:
            session.choose(shown)
            session.expect_picture(render(options, 'shown', path=shown), 'shown')
            watch_status(session)
            number = session.choose(big, wait=False)
            session.tab.wait_event('Page.javascriptDialogOpening', timeout=20)
            session.tab.call('Page.handleJavaScriptDialog', {'accept': True})
            session.tab.answer(number, method='DOM.setFileInputFiles')
            session.wait_idle()
            wanted = 'too_big.txt was not opened: This file is way too big for this viewer! ' \
                     'Loading cancelled.'
            seen = statuses_seen(session)
            expect(seen == ['Showing shown.txt.', 'Opening too_big.txt\u2026', wanted],
                   f'#status said {seen}')
            shown_name, _ = viewer_node(session)
            expect(shown_name == f'{TITLE}: shown.txt, BEG', f'the viewer is named '
                                                             f'{shown_name!r}')
            title = session.evaluate('document.title')
            expect(title == f'shown.txt \u2014 {TITLE}', f'the tab is titled {title!r}')
            log(f'#status said {seen}; the viewer is still named {shown_name!r}')
    finally:
        os.remove(big)


# The keyboard.

FOCUS_COLOR_LIGHT = (0x1a, 0x5f, 0xb4)


def ring_pixels(session):
    """The pixels of a strip just left of the canvas, where its focus ring is drawn."""
    left, top = session.origin()
    return session.device_screenshot(left - 6, top + 100, 6, 20)


def has_ring(pixels, color):
    return any(tuple(pixels[i:i + 3]) == color for i in range(0, len(pixels), 3))


def case_keyboard(options):
    """With the keyboard alone: Tab reaches the viewer, which then shows a focus ring, and
    next the file chooser, which Enter opens; after a file is chosen the focus is on the viewer
    (with its ring) and Page Down works at once."""
    path = write_file(os.path.join(options.work, 'hundred_lines.txt'), desktop.hundred_lines())
    with ReaderSession(options) as session:
        session.tab.call('Page.setInterceptFileChooserDialog', {'enabled': True})
        expect(not has_ring(ring_pixels(session), FOCUS_COLOR_LIGHT),
               'the focus ring shows before the viewer has the focus')
        order = []
        while session.focused() != 'file':
            expect(len(order) < 6, f'Tab does not reach the file chooser: {order}')
            session.press('Tab')
            order.append(session.focused())
            if order[-1] == 'viewer':
                outline = session.evaluate('(() => { const s = getComputedStyle('
                                           'document.getElementById("viewer"));'
                                           ' return [s.outlineStyle, s.outlineWidth]; })()')
                expect(outline[0] != 'none' and float(outline[1][:-2]) >= 2,
                       f'the focused viewer\'s outline is {outline}')
                expect(has_ring(ring_pixels(session), FOCUS_COLOR_LIGHT),
                       'the focused viewer shows no focus ring')
        expect('viewer' in order, f'Tab went {order} without the viewer')
        log(f'Tab went through {order}; the focused viewer showed its ring')
        session.press('Enter')
        chooser = session.tab.wait_event('Page.fileChooserOpened', timeout=5)
        session.tab.call('DOM.setFileInputFiles', {'files': [os.path.abspath(path)],
                                                   'backendNodeId': chooser['backendNodeId']})
        session.expect_picture(render(options, 'file', path=path), 'chosen')
        expect(session.focused() == 'viewer', f'after the choice the focus is on '
                                              f'{session.focused()}, not the viewer')
        expect(has_ring(ring_pixels(session), FOCUS_COLOR_LIGHT),
               'after the choice the viewer shows no focus ring')
        session.keys(['PageDown'])
        session.expect_picture(render(options, 'page-down', tool_keys(['PageDown']), path),
                               'page-down')
        log('Enter opened the chooser; after the choice Page Down paged at once')


# The tab.

def case_title_and_icon(options):
    """The tab's icon is a PNG in a data: address, which the page's own policy lets it show.
    The tab is titled "Marbelquintorvex" with no file, "NAME \u2014 Marbelquintorvex" while a
    file is shown, and "Marbelquintorvex" again once the viewer has ended."""
    first = write_file(os.path.join(options.work, 'first.txt'), numbered_lines(10, 'first'))
    second = write_file(os.path.join(options.work, 'second file.txt'),
                        numbered_lines(50, 'second'))
    with ReaderSession(options) as session:
        icons = session.evaluate('[...document.querySelectorAll("link[rel~=icon]")]'
                                 '.map((link) => link.href)')
        expect(len(icons) == 1, f'the page has the icons {icons}')
        prefix = 'data:image/png;base64,'
        expect(icons[0].startswith(prefix), f'the icon is {icons[0][:40]}...')
        png = base64.b64decode(icons[0][len(prefix):])
        expect(png[:8] == b'\x89PNG\r\n\x1a\n' and png[12:16] == b'IHDR', 'the icon is no PNG')
        width, height = int.from_bytes(png[16:20], 'big'), int.from_bytes(png[20:24], 'big')
        loaded = session.evaluate('new Promise((done) => { const image = new Image();'
                                  ' image.onload = () => done([image.naturalWidth,'
                                  ' image.naturalHeight]);'
                                  ' image.onerror = () => done(null);'
                                  f' image.src = {icons[0]!r}; }})', await_promise=True)
        expect(loaded == [width, height], f'the page shows the {width} x {height} icon as '
                                          f'{loaded}')
        log(f'the icon is a {width} x {height} PNG in a data: address, shown by the page')

        def title(wanted, label):
            shown = session.evaluate('document.title')
            tab = [t['title'] for t in session.browser.page_targets()
                   if t['targetId'] == session.tab.target]
            expect(shown == wanted and tab == [wanted], f'{label}: the tab is titled '
                                                        f'{shown!r} ({tab}), not {wanted!r}')
            log(f'{label}: the tab is titled {wanted!r}')
        title(TITLE, 'no file')
        for path in (first, second):
            session.choose(path)
            session.wait_idle()
            title(f'{os.path.basename(path)} \u2014 {TITLE}', os.path.basename(path))
        session.keys(['Escape'])
        session.tab.poll('document.getElementById("viewer") === null', 5, 'the end')
        title(TITLE, 'ended')


def luminance(color):
    return (0.2126 * color[0] + 0.7152 * color[1] + 0.0722 * color[2]) / 255


def page_corner(session):
    """The colour of the page in its top left corner, beside the viewer."""
    pixels = session.device_screenshot(2, 2, 4, 4)
    return tuple(pixels[:3])


def case_dark(options):
    """Under prefers-color-scheme: dark the page's background is dark and its text light;
    the canvas shows the same picture as in a light page, whose background is light."""
    path = write_file(os.path.join(options.work, 'hundred_lines.txt'), desktop.hundred_lines())
    expected = render(options, 'file', path=path)
    with ReaderSession(options, dark=True) as session:
        session.choose(path)
        session.expect_picture(expected, 'dark')
        corner = page_corner(session)
        text = session.evaluate('getComputedStyle(document.getElementById("side")).color')
        text_color = tuple(int(v) for v in re.findall(r'\d+', text)[:3])
        expect(luminance(corner) < 0.2 and luminance(text_color) > 0.6,
               f'dark: the page is {corner} with text {text}')
        log(f'dark: the page is {corner}, its text {text}; the canvas shows the picture')
        session.color_scheme('light')
        session.expect_picture(expected, 'light')
        light = page_corner(session)
        expect(luminance(light) > 0.6, f'light: the page is {light}')
        log(f'light: the page is {light}')


# Starting again.

# Each row: how the viewer is ended (Escape, or a click on the close gadget) and how the restart
# button is pressed (a click, or Tab to it and Enter).
RESTARTS = {
    'escape': ('escape', 'click'),
    'close_gadget': ('close_gadget', 'keyboard'),
}


def end_viewer(session, how):
    if how == 'escape':
        session.keys(['Escape'])
    else:
        session.mouse('press', 5, 5)
        session.mouse('release', 5, 5)
    session.tab.poll('document.getElementById("viewer") === null', 5, 'the canvas leaving')


def chooser_opens(session, timeout):
    """Whether a click on the file chooser opens it within timeout seconds."""
    session.tab.take_events('Page.fileChooserOpened')
    session.click('#file')
    try:
        return session.tab.wait_event('Page.fileChooserOpened', timeout=timeout)
    except page.devtools.ProtocolError:
        return None


def case_restart(options, row):
    """After the end the chooser is disabled (a click opens nothing) and #ended's button
    "Start again" puts a fresh viewer in the page, where the moved one was first: the start-up
    picture, named "no file", #status "No file is shown.", the tab untitled; the chooser then
    opens and a file chosen shows and takes keys. The viewer ends and starts again once
    more."""
    ending, pressing = table(RESTARTS, row)
    before = write_file(os.path.join(options.work, 'before.txt'), numbered_lines(100, 'before'))
    after = write_file(os.path.join(options.work, 'after.txt'), numbered_lines(200, 'after'))
    startup = desktop.startup_picture(options)
    with ReaderSession(options) as session:
        session.tab.call('Page.setInterceptFileChooserDialog', {'enabled': True})
        session.choose(before)
        session.expect_picture(render(options, 'before', path=before), 'before')
        session.mouse('press', 300, 10)
        session.mouse('move', 330, 50)
        session.mouse('release', 330, 50)
        for round_number in (1, 2):
            end_viewer(session, ending)
            status = session.text('#status')
            expect(status == 'The viewer has ended.', f'after the end #status says {status!r}')
            expect(session.evaluate('document.getElementById("file").disabled'),
                   'after the end the chooser is not disabled')
            expect(chooser_opens(session, 0.5) is None, 'after the end a click opened the '
                                                        'chooser')
            label = session.evaluate('document.getElementById("restart").textContent')
            expect(label == 'Start again', f'the button says {label!r}')
            if pressing == 'click':
                session.click('#restart')
            else:
                for _ in range(6):
                    if session.focused() == 'restart':
                        break
                    session.press('Tab')
                expect(session.focused() == 'restart', 'Tab does not reach the restart button')
                session.press('Enter')
            session.tab.poll('document.getElementById("viewer") !== null', 5,
                             'the viewer coming back')
            session.expect_picture(startup, f'restart-{round_number}')
            box = session.canvas_box()
            expect(close_to(box[:2], (PADDING, PADDING)), f'the new viewer is at {box[:2]}')
            hidden = session.evaluate('document.getElementById("ended").hidden')
            expect(hidden, '#ended is still shown')
            expect_reader_view(session, accessible_name('no file'), [],
                               f'restart {round_number}')
            status = session.text('#status')
            title = session.evaluate('document.title')
            expect(status == 'No file is shown.' and title == TITLE,
                   f'after the restart #status says {status!r} and the tab is titled {title!r}')
            chooser = chooser_opens(session, 5)
            expect(chooser is not None, 'after the restart a click does not open the chooser')
            session.tab.call('DOM.setFileInputFiles', {
                'files': [after], 'backendNodeId': chooser['backendNodeId']})
            session.expect_picture(render(options, 'after', path=after), f'after-{round_number}')
            session.keys(['End'])
            session.expect_picture(render(options, 'after-end', tool_keys(['End']), after),
                                   f'after-end-{round_number}')
            log(f'round {round_number}: ended by {ending}, started again by {pressing}; the '
                'fresh viewer showed the start-up picture, then a chosen file')


# axe-core.

# Each row: the display, dark or not, and whether the viewer has ended.
AXE_ROWS = {
    'file_shown': ('ratio_1', False, False),
    'dark': ('ratio_1', True, False),
    'phone': ('phone', False, False),
    'ended': ('ratio_1', False, True),
}


def case_axe(options, row):
    """axe-core, put in the page through the DevTools protocol (the page's policy would not
    let a script in), finds no violation with a file shown (also dark and on a phone), nor
    after the end."""
    display, dark, ended = table(AXE_ROWS, row)
    script_path = options.axe
    expect(os.path.isfile(script_path), f'no axe-core at {script_path}: run scripts/setup.sh')
    script = open(script_path, encoding='utf-8').read()
    path = write_file(os.path.join(options.work, 'hundred_lines.txt'), desktop.hundred_lines())
    with ReaderSession(options, display, dark=dark) as session:
        session.choose(path)
        session.wait_idle()
        if ended:
            end_viewer(session, 'escape')
        session.evaluate(script + '\n;0')
        version = session.evaluate('axe.version')
        result = session.evaluate('axe.run(document).then((r) => ({ violations: r.violations'
                                  '.map((v) => ({ id: v.id, impact: v.impact, help: v.help,'
                                  ' nodes: v.nodes.map((n) => ({ target: n.target.join(" "),'
                                  ' html: n.html, summary: n.failureSummary })) })),'
                                  ' passes: r.passes.length }))', await_promise=True,
                                  timeout=60)
        violations = result['violations']
        lines = []
        for violation in violations:
            lines.append(f'{violation["id"]} ({violation["impact"]}): {violation["help"]}')
            for node in violation['nodes']:
                lines.append(f'    {node["target"]}: {node["html"][:100]}')
                lines.append('      ' + node['summary'].replace('\n', '\n      '))
        expect(not violations, f'axe-core {version} found {len(violations)} violations:\n  ' +
               '\n  '.join(lines))
        log(f'axe-core {version}: {result["passes"]} rules passed, no violation')


CASES = {
    'policy': case_policy,
    'pixel_ratio': case_pixel_ratio,
    'scaled_input': case_scaled_input,
    'touch': case_touch,
    'edge_move': case_edge_move,
    'reader': case_reader,
    'refused': case_refused,
    'keyboard': case_keyboard,
    'title_and_icon': case_title_and_icon,
    'dark': case_dark,
    'restart': case_restart,
    'axe': case_axe,
}


def add_arguments(parser):
    parser.add_argument('--axe', default=AXE_SCRIPT,
                        help=f'axe-core\'s axe.min.js (default: {AXE_SCRIPT})')


if __name__ == '__main__':
    sys.exit(page.main(CASES, __doc__, add_arguments))
