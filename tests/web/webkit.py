"""A client of WebKitWebDriver (W3C WebDriver classic over HTTP) for driving the page in WebKit,
with the interface of devtools.py, so that the same cases run in WebKit as in Chromium.

A Browser is one private X server (Xvfb) and one WebKitWebDriver on a free port, which starts
WebKitGTK's MiniBrowser in automation mode on that display; each is started in a session of
its own and ended as a whole group, the X server last. Its commands are plain HTTP requests,
each on a connection of its own, so that a command that cannot answer yet (the one that chose a
file that opens an alert) can wait on one thread while the alert is read and accepted from
another.

A Tab is one top-level browsing context (a window of the session's). It takes the DevTools
calls that the cases make and does each through WebDriver (CALLS below): keys, the pointer and a
finger as the actions of Firefox's driver (firefox.Tab), whose format classic WebDriver shares.
Classic WebDriver has no events: an alert is seen by asking for its text, and the exceptions
and console errors of the page are gathered by listeners that each navigation puts in the page
(those of the page's start-up before that are not seen). A call that WebDriver has nothing for
fails with Unsupported, naming it.
"""

import base64
import json
import os
import signal
import socket
import subprocess
import sys
import threading
import time
import urllib.error
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), 'tests', 'e2e'))

import devtools  # noqa: E402
import firefox  # noqa: E402
from devtools import ProtocolError  # noqa: E402
from firefox import Unsupported  # noqa: E402
from harness import CONVERT, XServer, log, wait_until  # noqa: E402

# The driver, and the browser it drives, where none is named.
DRIVER_NAMES = ('WebKitWebDriver',)
BROWSER_SETTING = 'VIEWER_WEBKIT'
MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser'

# The viewport of a new tab, as Chromium's window size gives it.
VIEWPORT = (1280, 1024)
# The private X server's screen: room for the window with the browser's own bars.
SCREEN = (1400, 1200)

# What each navigation puts in the page: every exception that nothing caught, every promise
# rejected with nobody to handle it and every console error, kept in order for take_events.
REPORTS_SCRIPT = '''
if (!window.viewerReports) {
  window.viewerReports = [];
  window.addEventListener('error', (event) => viewerReports.push(
    ['exception', String(event.error && event.error.stack || event.message)]));
  window.addEventListener('unhandledrejection', (event) => viewerReports.push(
    ['exception', 'Uncaught (in promise) ' + String(event.reason && event.reason.stack ||
                                                    event.reason)]));
  const error = console.error.bind(console);
  console.error = (...args) => { viewerReports.push(['error', args.map(String).join(' ')]);
                                 error(...args); };
}'''

# The value of an expression (BODY: "return (EXPRESSION);"), or of none for statements (BODY:
# the statements), with a promise awaited when asked; what JSON cannot hold comes back as {}.
# The page's policy allows no eval: the expression is put in the script that WebDriver runs.
EVALUATE_SCRIPT = '''
const awaiting = arguments[0];
const done = arguments[arguments.length - 1];
const plain = (value) => {
  try { return value === undefined ? null : JSON.parse(JSON.stringify(value)); }
  catch (error) { return {}; }
};
const thrown = (error) => done({ exception: String(error) +
                                           (error && error.stack ? '\\n' + error.stack : '') });
let result;
try {
  result = (() => {
BODY
  })();
} catch (error) {
  thrown(error);
  return;
}
if (awaiting) {
  Promise.resolve(result).then((value) => done({ value: plain(value) }), thrown);
} else {
  done({ value: plain(result) });
}'''


def free_port():
    with socket.socket() as probe:
        probe.bind(('127.0.0.1', 0))
        return probe.getsockname()[1]


def listens(pid, port):
    """Whether the process pid listens on this TCP port (another test's driver may have taken
    a port found free a moment before)."""
    sockets = set()
    for table in ('/proc/net/tcp', '/proc/net/tcp6'):
        try:
            with open(table) as rows:
                for row in list(rows)[1:]:
                    fields = row.split()
                    if int(fields[1].rsplit(':', 1)[1], 16) == port and fields[3] == '0A':
                        sockets.add(f'socket:[{fields[9]}]')
        except OSError:
            pass
    try:
        links = [os.readlink(f'/proc/{pid}/fd/{fd}') for fd in os.listdir(f'/proc/{pid}/fd')]
    except OSError:
        return False
    return any(link in sockets for link in links)


class Pending:
    """A command under way on a thread of its own: its answer once it has come."""

    def __init__(self, method, run):
        self.method = method
        self.result = None
        self.error = None
        self.thread = threading.Thread(target=self.work, args=(run,), daemon=True)
        self.thread.start()

    def work(self, run):
        try:
            self.result = run()
        except BaseException as error:  # handed to the thread that waits for the answer
            self.error = error


class Browser:
    """One private X server, one WebKitWebDriver and its session with the MiniBrowser."""

    def __init__(self, executable=None, timeout=30, tries=3):
        self.executable = devtools.find_browser(executable, DRIVER_NAMES, BROWSER_SETTING)
        self.server = XServer(*SCREEN)
        self.driver = None
        self.session = None
        self.current = None
        self.lock = threading.Lock()
        try:
            self.server.start()
            for attempt in range(1, tries + 1):
                self.start_driver(timeout)
                try:
                    self.start_session(timeout)
                    break
                except (OSError, ProtocolError) as failure:
                    # Now and then, on a busy machine, the MiniBrowser that the driver starts
                    # never answers it: the driver and its browser start again (no page of the
                    # viewer's is open yet).
                    if attempt == tries:
                        raise ProtocolError(f'{self.executable} opened no session in {tries} '
                                            f'tries: {failure}') from None
                    log(f'{self.executable} opened no session ({failure}): starting it again')
                    self.end_driver()
            self.command('POST', '/timeouts', {'script': 120000, 'pageLoad': 60000})
            self.current = self.command('GET', '/window')
        except BaseException:
            self.close()
            raise

    def start_session(self, timeout):
        # Prompts stay open until a case handles them, as in Chromium.
        self.session = self.request('POST', '/session', {'capabilities': {'alwaysMatch': {
            'unhandledPromptBehavior': 'ignore',
            'webkitgtk:browserOptions': {'binary': MINIBROWSER, 'args': ['--automation']}}}},
            timeout=timeout)['sessionId']

    def start_driver(self, timeout, tries=3):
        """Starts the driver on a free port and waits until it listens there; on another port
        when the port was taken meanwhile."""
        environment = dict(os.environ, DISPLAY=self.server.display)
        environment.pop('WAYLAND_DISPLAY', None)
        for _ in range(tries):
            self.port = free_port()
            self.driver = subprocess.Popen([self.executable, f'--port={self.port}'],
                                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL, env=environment,
                                           start_new_session=True)
            deadline = time.monotonic() + timeout
            while self.driver.poll() is None and time.monotonic() < deadline:
                if listens(self.driver.pid, self.port):
                    return
                time.sleep(0.05)
            if self.driver.poll() is None:
                break
        raise ProtocolError(f'{self.executable} did not listen on port {self.port} within '
                            f'{timeout} s (exit code {self.driver.poll()})')

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()

    def request(self, method, path, body=None, timeout=60):
        """A request to the driver; the value it answers, or a ProtocolError with its error."""
        data = json.dumps(body).encode() if body is not None else None
        request = urllib.request.Request(f'http://127.0.0.1:{self.port}{path}', data=data,
                                         method=method,
                                         headers={'Content-Type': 'application/json'})
        try:
            with urllib.request.urlopen(request, timeout=timeout) as answer:
                value = json.loads(answer.read() or b'{}').get('value')
        except urllib.error.HTTPError as failure:
            try:
                value = json.loads(failure.read()).get('value', {})
            except ValueError:
                value = {'error': str(failure)}
            raise ProtocolError(f'{method} {path}: {value.get("error")}: '
                                f'{value.get("message")}') from None
        return value

    def command(self, method, path, body=None, timeout=60):
        """A command of the session: path under /session/ID."""
        return self.request(method, f'/session/{self.session}{path}', body, timeout)

    def switch(self, handle):
        """Makes handle the session's current browsing context."""
        with self.lock:
            if self.current != handle:
                self.command('POST', '/window', {'handle': handle})
                self.current = handle

    def call(self, method, params=None, session=None, timeout=30):
        """A DevTools call to the browser: WebDriver has none (no permissions to grant)."""
        raise Unsupported(f'{method} has no counterpart in WebDriver: this case does not run '
                          'in WebKit')

    def new_tab(self, url='about:blank'):
        """A tab: a window of its own, in front (the MiniBrowser paints no tab behind another:
        its picture never comes)."""
        handle = self.command('POST', '/window/new', {'type': 'window'})['handle']
        tab = Tab(self, handle)
        tab.call('Emulation.setDeviceMetricsOverride', {
            'width': VIEWPORT[0], 'height': VIEWPORT[1], 'deviceScaleFactor': 1,
            'mobile': False})
        if url != 'about:blank':
            tab.navigate(url)
        return tab

    def page_targets(self):
        """Each tab: its handle as targetId, its address and its title."""
        targets = []
        for handle in self.command('GET', '/window/handles'):
            self.switch(handle)
            targets.append({'targetId': handle, 'type': 'page',
                            'url': self.command('GET', '/url'),
                            'title': self.command('GET', '/title')})
        return targets

    def close_window(self, handle):
        """Closes the tab of this handle; another becomes the current one (WebDriver's
        commands, a new tab's among them, need one)."""
        self.switch(handle)
        left = self.command('DELETE', '/window')
        self.current = None
        if left:
            self.switch(left[0])

    def close_other_tabs(self, keep):
        for handle in self.command('GET', '/window/handles'):
            if handle not in keep:
                self.close_window(handle)

    def close(self):
        """Ends the session, the driver's whole process group and the X server."""
        if self.session is not None:
            try:
                self.command('DELETE', '', timeout=10)
            except (OSError, ProtocolError):
                pass
            self.session = None
        self.end_driver()
        self.server.stop()

    def end_driver(self):
        """Ends the driver's whole process group, the browser it started with it."""
        if self.driver is None:
            return
        for sent in (signal.SIGTERM, signal.SIGKILL):
            try:
                os.killpg(self.driver.pid, sent)
            except ProcessLookupError:
                break
            try:
                self.driver.wait(timeout=5)
            except subprocess.TimeoutExpired:
                pass
        self.driver = None


class Tab(firefox.Tab):
    """One top-level browsing context, taking DevTools calls (CALLS); evaluating, polling and
    screenshots are devtools.Tab's, and keys, the pointer and a finger firefox.Tab's, over
    these calls."""

    def __init__(self, browser, handle):
        super().__init__(browser, handle)
        self.handle = handle
        self.viewport = None
        self.kept = []

    def command(self, method, path, body=None, timeout=60):
        """A command of the session in this tab."""
        self.browser.switch(self.handle)
        return self.browser.command(method, path, body, timeout)

    def send(self, method, params=None):
        """Starts the DevTools call: a command that may wait for an alert runs on a thread of
        its own (a Pending); any other is done at once, its number kept for answer()."""
        if method not in CALLS:
            raise Unsupported(f'{method} has no counterpart in WebDriver: this case does not '
                              'run in WebKit')
        if method in WAITING_CALLS:
            self.browser.switch(self.handle)
            return Pending(method, lambda: CALLS[method](self, params or {}))
        outcome = CALLS[method](self, params or {})
        self.next_done += 1
        self.done[self.next_done] = outcome
        return self.next_done

    def answer(self, number, timeout=30, method='the call'):
        if isinstance(number, Pending):
            number.thread.join(timeout)
            if number.thread.is_alive():
                raise ProtocolError(f'no answer to {number.method} within {timeout} s')
            if number.error is not None:
                raise number.error
            return number.result
        return self.done.pop(number)

    def actions(self, actions):
        # Classic WebDriver takes whole positions.
        for source in actions:
            for step in source['actions']:
                for axis in ('x', 'y', 'deltaX', 'deltaY'):
                    if axis in step:
                        step[axis] = round(step[axis])
        return self.command('POST', '/actions', {'actions': actions}) or {}

    def node(self, selector):
        """The WebDriver reference of the first element that the CSS selector names (DevTools'
        node ids stand for these in the calls)."""
        try:
            found = self.command('POST', '/element', {'using': 'css selector',
                                                      'value': selector})
        except ProtocolError:
            raise ProtocolError(f'the page has no element "{selector}"') from None
        return next(iter(found.values()))

    def close(self):
        self.browser.close_window(self.handle)

    # Events: an alert is asked for; the page's reports are read from its listeners.

    def alert(self):
        """The open alert's text, or None."""
        try:
            return self.command('GET', '/alert/text', timeout=10)
        except ProtocolError as error:
            if 'no such alert' in str(error):
                return None
            raise

    def reports(self):
        try:
            return self.evaluate('window.viewerReports ? viewerReports.splice(0) : []') or []
        except ProtocolError:
            return []  # an alert is open, or the page is gone

    def wait_event(self, method, where=lambda params: True, timeout=10):
        if method != 'Page.javascriptDialogOpening':
            raise Unsupported(f'waiting for {method}: WebDriver has no events')
        deadline = time.monotonic() + timeout
        while True:
            text = self.alert()
            # WebDriver tells an alert's text, not its kind: the page opens alerts alone.
            if text is not None and where({'type': 'alert', 'message': text}):
                return {'type': 'alert', 'message': text, 'defaultPrompt': ''}
            if time.monotonic() >= deadline:
                raise ProtocolError(f'no {method} event within {timeout} s')
            time.sleep(0.02)

    def take_events(self, method):
        if method == 'Page.javascriptDialogOpening':
            text = self.alert()
            return [] if text is None else [{'type': 'alert', 'message': text}]
        if method == 'Runtime.exceptionThrown':
            return [{'exceptionDetails': {'text': text}}
                    for kind, text in self.reports_of('exception')]
        if method == 'Runtime.consoleAPICalled':
            return [{'type': 'error', 'args': [{'value': text}]}
                    for kind, text in self.reports_of('error')]
        return []

    def reports_of(self, kind):
        """The page's reports of this kind since the last look; the others are kept."""
        self.kept += [tuple(report) for report in self.reports()]
        taken = [report for report in self.kept if report[0] == kind]
        self.kept = [report for report in self.kept if report[0] != kind]
        return taken

    # The calls.

    def evaluate_call(self, params):
        """The expression's value; a script of statements (which is no expression) is run for
        what it does."""
        source = params['expression']
        awaiting = bool(params.get('awaitPromise'))
        try:
            answer = self.command('POST', '/execute/async', {
                'script': EVALUATE_SCRIPT.replace('BODY', f'return (\n{source}\n);'),
                'args': [awaiting]}, timeout=130)
        except ProtocolError as error:
            # Not an expression: the script did not parse (what it throws comes back as its
            # exception).
            if 'javascript error' not in str(error):
                raise
            answer = self.command('POST', '/execute/async', {
                'script': EVALUATE_SCRIPT.replace('BODY', source), 'args': [awaiting]},
                timeout=130)
        if 'exception' in answer:
            text = answer['exception']
            return {'exceptionDetails': {'text': text, 'exception': {'description': text}},
                    'result': {}}
        return {'result': {'value': answer.get('value')}}

    def navigate_call(self, params):
        try:
            self.command('POST', '/url', {'url': params['url']})
            self.command('POST', '/execute/sync', {'script': REPORTS_SCRIPT, 'args': []})
            self.fit_viewport()
        except ProtocolError as error:
            return {'errorText': str(error)}
        return {'frameId': self.handle}

    def screenshot_call(self, params):
        """The viewport's picture cut to the clip (an element's own picture comes back partly
        black)."""
        clip = params['clip']
        if clip.get('scale', 1) != 1 or self.ratio != 1:
            raise Unsupported('Page.captureScreenshot at a scale other than 1')
        data = base64.b64decode(self.command('GET', '/screenshot'))
        cut = subprocess.run([CONVERT, 'png:-', '-crop',
                              f'{round(clip["width"])}x{round(clip["height"])}'
                              f'+{round(clip["x"])}+{round(clip["y"])}', '+repage', 'png:-'],
                             input=data, check=True, stdout=subprocess.PIPE).stdout
        return {'data': base64.b64encode(cut).decode()}

    def set_files_call(self, params):
        element = params.get('nodeId')
        if element is None:
            raise Unsupported('DOM.setFileInputFiles by a file chooser\'s node')
        self.command('POST', f'/element/{element}/value', {'text': '\n'.join(params['files'])},
                     timeout=130)
        return {}

    def metrics_call(self, params):
        """The viewport's size, by the window's: its bars take the rest."""
        if params.get('mobile') or (params.get('deviceScaleFactor') or 1) != 1:
            raise Unsupported('Emulation.setDeviceMetricsOverride with a mobile viewport or '
                              'a pixel ratio other than 1 (WebKitGTK takes GDK_SCALE at start)')
        self.viewport = (params['width'], params['height'])
        self.fit_viewport()
        return {}

    def fit_viewport(self):
        """Sizes the window so that the viewport is as asked, and again after each navigation
        (the browser's own bars may have changed)."""
        if self.viewport is None:
            return
        width, height = self.viewport

        def shown():
            return self.command('POST', '/execute/sync', {
                'script': 'return [innerWidth, innerHeight]', 'args': []})

        for _ in range(4):
            viewport = shown()
            if viewport == [width, height]:
                return
            window = self.command('GET', '/window/rect')
            self.command('POST', '/window/rect', {
                'width': window['width'] + width - viewport[0],
                'height': window['height'] + height - viewport[1]})
            # The window's new size reaches the page a moment after the answer, and on a busy
            # machine the page may still tell the old one: the next correction waits for it.
            if wait_until(lambda: shown() == [width, height], 3, interval=0.02):
                return
        viewport = shown()
        raise ProtocolError(f'the viewport is {viewport[0]} x {viewport[1]}, not {width} x '
                            f'{height}')

    def dialog_call(self, params):
        self.command('POST', '/alert/accept' if params.get('accept', True) else '/alert/dismiss',
                     {})
        return {}


nothing = firefox.nothing


CALLS = {
    'Page.enable': nothing,
    'Runtime.enable': nothing,
    'DOM.enable': nothing,
    'Runtime.evaluate': Tab.evaluate_call,
    'Page.navigate': Tab.navigate_call,
    'Page.captureScreenshot': Tab.screenshot_call,
    'Page.handleJavaScriptDialog': Tab.dialog_call,
    'DOM.setFileInputFiles': Tab.set_files_call,
    'Input.dispatchKeyEvent': firefox.Tab.key_event,
    'Input.dispatchMouseEvent': firefox.Tab.mouse_event,
    'Input.dispatchTouchEvent': firefox.Tab.touch_event,
    'Emulation.setTouchEmulationEnabled': nothing,
    'Emulation.setDeviceMetricsOverride': Tab.metrics_call,
}
# The calls that may not answer until an alert that they open is handled.
WAITING_CALLS = {'DOM.setFileInputFiles'}
