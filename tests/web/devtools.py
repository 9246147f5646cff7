"""A small client of the Chrome DevTools protocol for driving the page in headless Chromium.

A Browser is one Chromium process group with a new empty profile, started in a session of its
own and ended as a whole group. It speaks the protocol over one WebSocket (python3-websocket):
a reader thread files each answer under its call's id and keeps the events in arrival order,
so that a call that cannot answer before an event is handled (a drop or a file choice that
opens an alert) can be sent first and waited for after the event.

A Tab is one page target attached in flat mode: its calls carry the target's session id.
"""

import base64
import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import time

import websocket

# Where a browser may be found when none is named: the headless shell first.
BROWSER_NAMES = ('chromium-headless-shell', 'chromium', 'chromium-browser')
# The setting that names the browser, where it is not on PATH.
BROWSER_SETTING = 'VIEWER_CHROMIUM'

DEVTOOLS_LINE = re.compile(r'DevTools listening on (ws://\S+)')


class ProtocolError(Exception):
    """The browser answered a call with an error, or did not answer in time."""


def find_browser(named=None, names=BROWSER_NAMES, setting=BROWSER_SETTING):
    """The browser to run: the one named, else the one the setting in the environment names
    ($VIEWER_CHROMIUM unless given), else the first of names on PATH."""
    for candidate in (named, os.environ.get(setting)):
        if candidate:
            found = shutil.which(candidate)
            if not found:
                raise ProtocolError(f'no browser at "{candidate}"')
            return found
    for name in names:
        found = shutil.which(name)
        if found:
            return found
    raise ProtocolError(f'none of {", ".join(names)} is on PATH; name one with {setting}=PATH')


def running_as_root():
    return hasattr(os, 'geteuid') and os.geteuid() == 0


class Browser:
    """One headless Chromium, its profile folder and its DevTools connection."""

    def __init__(self, executable=None, width=1280, height=1024, timeout=30):
        self.executable = find_browser(executable)
        self.profile = tempfile.mkdtemp(prefix='viewer-chromium-')
        command = [self.executable, '--headless', '--disable-gpu', '--disable-quic',
                   '--no-first-run', '--disable-background-networking',
                   '--disable-component-update', '--disable-sync',
                   '--remote-debugging-port=0', f'--user-data-dir={self.profile}',
                   f'--window-size={width},{height}']
        if running_as_root():
            command.append('--no-sandbox')
        command.append('about:blank')
        self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                        start_new_session=True)
        self.stderr_lines = []
        self.socket = None
        self.lock = threading.Condition()
        self.answers = {}
        self.events = []
        self.next_id = 0
        self.closed = False
        try:
            url = self.read_devtools_address(timeout)
            self.socket = websocket.create_connection(url, timeout=None, suppress_origin=True)
        except BaseException:
            self.close()
            raise
        threading.Thread(target=self.drain_stderr, daemon=True).start()
        threading.Thread(target=self.read_messages, daemon=True).start()

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()

    def read_devtools_address(self, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            line = self.process.stderr.readline()
            if not line:
                break
            text = line.decode(errors='replace').rstrip()
            self.stderr_lines.append(text)
            found = DEVTOOLS_LINE.search(text)
            if found:
                return found.group(1)
        raise ProtocolError(f'{self.executable} printed no "DevTools listening on" line '
                            f'(exit code {self.process.poll()}); its stderr:\n  ' +
                            '\n  '.join(self.stderr_lines[-20:]))

    def drain_stderr(self):
        for line in self.process.stderr:
            self.stderr_lines.append(line.decode(errors='replace').rstrip())

    def read_messages(self):
        while True:
            try:
                text = self.socket.recv()
            except Exception:
                break
            if not text:
                break
            message = json.loads(text)
            with self.lock:
                if 'id' in message:
                    self.answers[message['id']] = message
                else:
                    self.events.append(message)
                self.lock.notify_all()
        with self.lock:
            self.closed = True
            self.lock.notify_all()

    def send(self, method, params=None, session=None):
        """Sends a call; its id, for answer()."""
        with self.lock:
            self.next_id += 1
            number = self.next_id
        message = {'id': number, 'method': method, 'params': params or {}}
        if session:
            message['sessionId'] = session
        self.socket.send(json.dumps(message))
        return number

    def answer(self, number, timeout=30, method='the call'):
        """The result of the call with this id, once it has come."""
        deadline = time.monotonic() + timeout
        with self.lock:
            while number not in self.answers:
                left = deadline - time.monotonic()
                if self.closed:
                    raise ProtocolError(f'the browser closed the connection before answering '
                                        f'{method}')
                if left <= 0:
                    raise ProtocolError(f'no answer to {method} within {timeout} s')
                self.lock.wait(left)
            message = self.answers.pop(number)
        if 'error' in message:
            raise ProtocolError(f'{method}: {message["error"].get("message")} '
                                f'({message["error"].get("data", "")})')
        return message.get('result', {})

    def call(self, method, params=None, session=None, timeout=30):
        return self.answer(self.send(method, params, session), timeout, method)

    def wait_event(self, method, session=None, where=lambda params: True, timeout=10,
                   start=0):
        """The first event of this method (and session) from the start-th on that where()
        accepts, taken out of the list; a failure naming it when none comes in time."""
        deadline = time.monotonic() + timeout
        with self.lock:
            while True:
                for index in range(start, len(self.events)):
                    event = self.events[index]
                    if (event.get('method') == method and event.get('sessionId') == session
                            and where(event.get('params', {}))):
                        del self.events[index]
                        return event.get('params', {})
                left = deadline - time.monotonic()
                if left <= 0 or self.closed:
                    raise ProtocolError(f'no {method} event within {timeout} s')
                self.lock.wait(left)

    def take_events(self, method, session=None):
        """Every event of this method (and session) that has come, taken out of the list."""
        with self.lock:
            taken = [e for e in self.events
                     if e.get('method') == method and e.get('sessionId') == session]
            self.events = [e for e in self.events if e not in taken]
        return [e.get('params', {}) for e in taken]

    def new_tab(self, url='about:blank'):
        target = self.call('Target.createTarget', {'url': url})['targetId']
        session = self.call('Target.attachToTarget', {'targetId': target,
                                                      'flatten': True})['sessionId']
        return Tab(self, target, session)

    def page_targets(self):
        return [t for t in self.call('Target.getTargets')['targetInfos'] if t['type'] == 'page']

    def close_other_tabs(self, keep):
        for target in self.page_targets():
            if target['targetId'] not in keep:
                self.call('Target.closeTarget', {'targetId': target['targetId']})

    def process_group(self):
        return self.process.pid

    def close(self):
        """Ends the browser's whole process group and removes its profile."""
        if self.socket is not None:
            try:
                self.socket.close()
            except Exception:
                pass
        if self.process.poll() is None:
            try:
                os.killpg(self.process.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                pass
        # What is left of the group (renderers, the zygote) goes too.
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            pass
        shutil.rmtree(self.profile, ignore_errors=True)


class Tab:
    """One page target of a browser, attached in flat mode."""

    def __init__(self, browser, target, session):
        self.browser = browser
        self.target = target
        self.session = session

    def send(self, method, params=None):
        return self.browser.send(method, params, self.session)

    def answer(self, number, timeout=30, method='the call'):
        return self.browser.answer(number, timeout, method)

    def call(self, method, params=None, timeout=30):
        return self.browser.call(method, params, self.session, timeout)

    def wait_event(self, method, where=lambda params: True, timeout=10):
        return self.browser.wait_event(method, self.session, where, timeout)

    def take_events(self, method):
        return self.browser.take_events(method, self.session)

    def evaluate(self, expression, await_promise=False, timeout=30):
        """The value of a JavaScript expression in the page; a failure with the exception's
        text when it throws."""
        result = self.call('Runtime.evaluate', {'expression': expression,
                                                'returnByValue': True,
                                                'awaitPromise': await_promise}, timeout)
        if 'exceptionDetails' in result:
            details = result['exceptionDetails']
            text = details.get('exception', {}).get('description') or details.get('text')
            raise ProtocolError(f'{expression}: {text}')
        return result['result'].get('value')

    def poll(self, expression, timeout, what, interval=0.01):
        """Evaluates the expression until it is true; its value. A failure naming what did not
        come about when it is still false after timeout seconds."""
        deadline = time.monotonic() + timeout
        while True:
            value = self.evaluate(expression)
            if value:
                return value
            if time.monotonic() >= deadline:
                raise ProtocolError(f'{what} not within {timeout} s ({expression} is {value!r})')
            time.sleep(interval)

    def navigate(self, url, timeout=30):
        result = self.call('Page.navigate', {'url': url}, timeout)
        if result.get('errorText'):
            raise ProtocolError(f'navigating to {url}: {result["errorText"]}')
        return result

    def screenshot(self, x, y, width, height, scale=1):
        """A PNG of this part of the page (CSS pixels) as bytes."""
        result = self.call('Page.captureScreenshot', {
            'format': 'png', 'fromSurface': True,
            'clip': {'x': x, 'y': y, 'width': width, 'height': height, 'scale': scale}})
        return base64.b64decode(result['data'])

    def node(self, selector):
        """The DOM node id of the first element that the CSS selector names."""
        root = self.call('DOM.getDocument', {'depth': 0})['root']['nodeId']
        found = self.call('DOM.querySelector', {'nodeId': root, 'selector': selector})['nodeId']
        if not found:
            raise ProtocolError(f'the page has no element "{selector}"')
        return found

    def close(self):
        self.browser.call('Target.closeTarget', {'targetId': self.target})
