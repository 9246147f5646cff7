"""A client of Firefox's own WebDriver BiDi for driving the page in headless Firefox, with the
interface of devtools.py, so that the same cases run in either browser.

A Browser is one headless Firefox with a new empty profile, started in a session of its own
and ended as a whole group, as devtools.Browser is (whose waiting for events and ending it
takes over). It speaks BiDi over one WebSocket (python3-websocket), no driver program between:
Firefox prints the address of its BiDi server on stderr. With system access allowed, scripts
also run in the browser's own window, which holds what BiDi does not tell: the tab's title as
the tab strip shows it, the accessibility tree, the setting of prefers-color-scheme, and the
file chooser (one that closes as it opens).

A Tab is one top-level browsing context. It takes the DevTools calls that the cases make and
does each through BiDi (CALLS below), and gives BiDi's events under the DevTools names the
cases wait for (EVENTS). A call that Firefox has nothing for (CPU throttling, drags of files,
a mobile viewport, a pinch) fails with Unsupported, naming it: the cases that make one run in
Chromium only.
"""

import json
import math
import os
import re
import subprocess
import tempfile
import threading
import time

import websocket

import devtools
from devtools import ProtocolError

# Where a browser may be found when none is named.
BROWSER_NAMES = ('firefox-esr', 'firefox')
# The setting that names the browser, where it is not on PATH.
BROWSER_SETTING = 'VIEWER_FIREFOX'

BIDI_LINE = re.compile(r'WebDriver BiDi listening on (ws://\S+)')

# The viewport of a new tab, as Chromium's window size gives it.
VIEWPORT = (1280, 1024)


# A file chooser that closes as it opens, as if cancelled, in place of Firefox's own: a headless
# Firefox's chooser would stay open for ever, and an input whose chooser is open opens no other.
# A case hands the input its files through BiDi, as a chooser would.
CLOSING_FILE_PICKER = '''(() => {
  class Picker {
    constructor() {
      Object.assign(this, { mode: 0, defaultString: "", defaultExtension: "", filterIndex: 0,
                            displayDirectory: null, addToRecentDocs: false, okButtonLabel: "",
                            capture: 0, file: null, domFileOrDirectory: null });
    }
    init() {}
    appendFilters() {}
    appendFilter() {}
    appendRawFilter() {}
    open(callback) {
      Services.tm.dispatchToMainThread(() => callback.done(Ci.nsIFilePicker.returnCancel));
    }
    get files() { return [][Symbol.iterator](); }
    get domFileOrDirectoryEnumerator() { return [][Symbol.iterator](); }
  }
  Picker.prototype.QueryInterface = ChromeUtils.generateQI(["nsIFilePicker"]);
  const factory = { createInstance: (iid) => new Picker().QueryInterface(iid),
                    QueryInterface: ChromeUtils.generateQI(["nsIFactory"]) };
  Components.manager.QueryInterface(Ci.nsIComponentRegistrar).registerFactory(
    Components.ID(Services.uuid.generateUUID().toString()), "a file chooser that closes",
    "@mozilla.org/filepicker;1", factory);
})()'''


class Unsupported(ProtocolError):
    """A DevTools call that has no counterpart in Firefox's BiDi."""


def from_remote(remote):
    """A BiDi remote value as the Python value that DevTools' returnByValue gives: what JSON
    cannot hold (a node, a function) as {}."""
    kind = remote.get('type')
    value = remote.get('value')
    if kind in ('undefined', 'null'):
        return None
    if kind in ('string', 'boolean'):
        return value
    if kind == 'number':
        if isinstance(value, str):
            return {'NaN': math.nan, '-0': -0.0, 'Infinity': math.inf,
                    '-Infinity': -math.inf}[value]
        return value
    if kind == 'bigint':
        return int(value)
    if kind in ('array', 'set'):
        return [from_remote(item) for item in value or []]
    if kind in ('object', 'map'):
        return {key if isinstance(key, str) else from_remote(key): from_remote(item)
                for key, item in value or []}
    return {}


class Browser(devtools.Browser):
    """One headless Firefox, its profile folder and its BiDi session."""

    def __init__(self, executable=None, timeout=30):
        self.executable = devtools.find_browser(executable, BROWSER_NAMES, BROWSER_SETTING)
        self.profile = tempfile.mkdtemp(prefix='viewer-firefox-')
        command = [self.executable, '--headless', '--remote-debugging-port=0',
                   '--remote-allow-system-access', '--profile', self.profile, '--no-remote',
                   'about:blank']
        environment = dict(os.environ, MOZ_CRASHREPORTER_DISABLE='1')
        self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                        start_new_session=True, env=environment)
        self.stderr_lines = []
        self.socket = None
        self.lock = threading.Condition()
        self.answers = {}
        self.events = []
        self.next_id = 0
        self.closed = False
        try:
            url = self.read_bidi_address(timeout)
            self.socket = websocket.create_connection(url + '/session', timeout=None,
                                                      suppress_origin=True)
            threading.Thread(target=self.drain_stderr, daemon=True).start()
            threading.Thread(target=self.read_messages, daemon=True).start()
            # Prompts stay open until a case handles them, as in Chromium.
            self.bidi('session.new', {'capabilities': {'alwaysMatch': {
                'unhandledPromptBehavior': {'default': 'ignore'}}}})
            self.bidi('session.subscribe', {'events': [
                'browsingContext.userPromptOpened', 'log.entryAdded']})
            self.chrome_evaluate(CLOSING_FILE_PICKER)
        except BaseException:
            self.close()
            raise

    def read_bidi_address(self, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            line = self.process.stderr.readline()
            if not line:
                break
            text = line.decode(errors='replace').rstrip()
            self.stderr_lines.append(text)
            found = BIDI_LINE.search(text)
            if found:
                return found.group(1)
        raise ProtocolError(f'{self.executable} printed no "WebDriver BiDi listening on" line '
                            f'(exit code {self.process.poll()}); its stderr:\n  ' +
                            '\n  '.join(self.stderr_lines[-20:]))

    def read_messages(self):
        """Files each answer under its command's id, and keeps each event, under its DevTools
        name where it has one (EVENTS), with its context as the session."""
        while True:
            try:
                text = self.socket.recv()
            except Exception:
                break
            if not text:
                break
            message = json.loads(text)
            with self.lock:
                if message.get('type') == 'event':
                    self.events.append(devtools_event(message))
                elif 'id' in message:
                    self.answers[message['id']] = message
                self.lock.notify_all()
        with self.lock:
            self.closed = True
            self.lock.notify_all()

    def bidi_send(self, method, params=None):
        """Sends a BiDi command; its id, for bidi_answer()."""
        with self.lock:
            self.next_id += 1
            number = self.next_id
        self.socket.send(json.dumps({'id': number, 'method': method, 'params': params or {}}))
        return number

    def bidi_answer(self, number, timeout=30, method='the command'):
        """The result of the BiDi command with this id, once it has come."""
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
        if message.get('type') == 'error':
            raise ProtocolError(f'{method}: {message.get("error")}: {message.get("message")}')
        return message.get('result', {})

    def bidi(self, method, params=None, timeout=30):
        return self.bidi_answer(self.bidi_send(method, params), timeout, method)

    def call(self, method, params=None, session=None, timeout=30):
        """A DevTools call to the browser (BROWSER_CALLS)."""
        if method not in BROWSER_CALLS:
            raise Unsupported(f'{method} has no counterpart in Firefox\'s WebDriver BiDi: '
                              'this case runs in Chromium only')
        return BROWSER_CALLS[method](self, params or {})

    def chrome_evaluate(self, expression):
        """The value of an expression in the browser's own window (where the tab strip is)."""
        contexts = self.bidi('browsingContext.getTree', {'moz:scope': 'chrome'})['contexts']
        result = self.bidi('script.evaluate', {
            'expression': expression, 'target': {'context': contexts[0]['context']},
            'awaitPromise': True, 'resultOwnership': 'none'})
        if result['type'] == 'exception':
            raise ProtocolError(f'{expression}: {result["exceptionDetails"]["text"]}')
        return from_remote(result['result'])

    def new_tab(self, url='about:blank'):
        context = self.bidi('browsingContext.create', {'type': 'tab'})['context']
        tab = Tab(self, context)
        tab.call('Emulation.setDeviceMetricsOverride', {
            'width': VIEWPORT[0], 'height': VIEWPORT[1], 'deviceScaleFactor': 1,
            'mobile': False})
        if url != 'about:blank':
            tab.navigate(url)
        return tab

    def page_targets(self):
        """Each tab: its context as targetId, its address, and the title that the tab strip
        shows for it."""
        contexts = self.bidi('browsingContext.getTree', {'maxDepth': 0})['contexts']
        # The address whole: the part before the path and the path with its query and ref.
        tabs = self.chrome_evaluate('gBrowser.tabs.map((tab) => [tab.linkedBrowser.currentURI'
                                    '.prePath + tab.linkedBrowser.currentURI.pathQueryRef,'
                                    ' tab.label])')
        if [url for url, _ in tabs] != [c['url'] for c in contexts]:
            raise ProtocolError(f'the tab strip shows {tabs}, not the top-level contexts '
                                f'{[c["url"] for c in contexts]} in their order')
        return [{'targetId': c['context'], 'type': 'page', 'url': c['url'], 'title': label}
                for c, (_, label) in zip(contexts, tabs)]

    def close_other_tabs(self, keep):
        for context in self.bidi('browsingContext.getTree', {'maxDepth': 0})['contexts']:
            if context['context'] not in keep:
                self.bidi('browsingContext.close', {'context': context['context']})


def devtools_event(message):
    """A BiDi event as the DevTools event the cases wait for, if it has one; else as it is.
    The context it came from is its session."""
    method, params = message['method'], message.get('params', {})
    context = params.get('context') or params.get('source', {}).get('context')
    made = EVENTS.get(method, lambda p: None)(params)
    if made is None:
        return {'method': method, 'params': params, 'sessionId': context}
    return {'method': made[0], 'params': made[1], 'sessionId': context}


# How Firefox writes an exception that nothing caught: "TypeError: ...", "uncaught exception:
# ...", "Uncaught (in promise) ...". Its other script errors are the browser's own reports (a
# refused connection, a blocked cross-origin read), which DevTools gives as log entries.
UNCAUGHT = re.compile(r'(Uncaught (\(in promise\) )?)?([A-Z]\w*(Error|Exception)\b|uncaught '
                      r'exception)')


def log_event(params):
    if params.get('type') == 'javascript':
        if params.get('level') == 'error' and UNCAUGHT.match(params.get('text') or ''):
            return 'Runtime.exceptionThrown', {'exceptionDetails': {'text': params.get('text')}}
        return 'Log.entryAdded', {'entry': {'source': 'javascript', 'level': params.get('level'),
                                            'text': params.get('text')}}
    if params.get('type') == 'console':
        return 'Runtime.consoleAPICalled', {
            'type': params.get('method'),
            'args': [{'value': from_remote(a)} for a in params.get('args', [])]}
    return None


EVENTS = {
    'browsingContext.userPromptOpened': lambda p: (
        'Page.javascriptDialogOpening', {'type': p.get('type'), 'message': p.get('message'),
                                         'defaultPrompt': p.get('defaultValue', '')}),
    'input.fileDialogOpened': lambda p: (
        'Page.fileChooserOpened', {'backendNodeId': p.get('element', {}).get('sharedId'),
                                   'mode': 'selectMultiple' if p.get('multiple')
                                   else 'selectSingle'}),
    'log.entryAdded': log_event,
}


# The keys that DevTools names and the WebDriver code points that press them.
KEY_VALUES = {
    'Escape': '\uE00C', 'ArrowUp': '\uE013', 'ArrowDown': '\uE015', 'ArrowLeft': '\uE012',
    'ArrowRight': '\uE014', 'PageUp': '\uE00E', 'PageDown': '\uE00F', 'Home': '\uE011',
    'End': '\uE010', 'Tab': '\uE004', 'Enter': '\uE006', 'Backspace': '\uE003',
    'Insert': '\uE016', 'Delete': '\uE017', 'Shift': '\uE008', 'Control': '\uE009',
    'Alt': '\uE00A', 'Meta': '\uE03D',
    **{f'F{n}': chr(0xE031 + n - 1) for n in range(1, 13)},
}
# DevTools' modifier bits and the keys that hold them.
MODIFIER_KEYS = {1: 'Alt', 2: 'Control', 4: 'Meta', 8: 'Shift'}
MOUSE_BUTTONS = {'left': 0, 'middle': 1, 'right': 2}


class Pending:
    """A DevTools call whose BiDi command has been sent: the command's id and what makes the
    DevTools result of its result."""

    def __init__(self, number, method, result=lambda answer: {}):
        self.number = number
        self.method = method
        self.result = result


class Tab(devtools.Tab):
    """One top-level browsing context, taking DevTools calls (CALLS) and giving DevTools
    events; evaluating, polling and screenshots are devtools.Tab's, over these calls."""

    def __init__(self, browser, context):
        super().__init__(browser, context, context)
        self.context = context
        self.ratio = 1
        self.modifiers = 0
        self.done = {}
        self.next_done = 0

    def send(self, method, params=None):
        """Starts the DevTools call; its number, for answer()."""
        if method not in CALLS:
            raise Unsupported(f'{method} has no counterpart in Firefox\'s WebDriver BiDi: '
                              'this case runs in Chromium only')
        outcome = CALLS[method](self, params or {})
        if isinstance(outcome, Pending):
            return outcome
        self.next_done += 1
        self.done[self.next_done] = outcome
        return self.next_done

    def answer(self, number, timeout=30, method='the call'):
        if isinstance(number, Pending):
            return number.result(self.browser.bidi_answer(number.number, timeout, number.method))
        return self.done.pop(number)

    def call(self, method, params=None, timeout=30):
        return self.answer(self.send(method, params), timeout, method)

    def bidi(self, method, params, result=lambda answer: {}):
        """Sends a BiDi command for this context; a Pending for its answer."""
        return Pending(self.browser.bidi_send(method, dict(params, context=self.context)), method,
                       result)

    def bidi_call(self, method, params, timeout=30):
        return self.browser.bidi(method, dict(params, context=self.context), timeout=timeout)

    def node(self, selector):
        """The shared id of the first element that the CSS selector names (DevTools' node ids
        stand for these in the calls)."""
        result = self.bidi_call('script.evaluate', {
            'expression': f'document.querySelector({json.dumps(selector)})',
            'target': {'context': self.context}, 'awaitPromise': False,
            'resultOwnership': 'none'})
        if result['type'] != 'success' or result['result'].get('type') != 'node':
            raise ProtocolError(f'the page has no element "{selector}"')
        return result['result']['sharedId']

    def close(self):
        self.browser.bidi('browsingContext.close', {'context': self.context})

    # Input: each event of the keyboard and the mouse as one action sequence. BiDi keeps what
    # is held (keys and buttons) between them; the modifiers that a DevTools event names are
    # pressed or released before it.

    def actions(self, actions):
        return self.bidi('input.performActions', {'actions': actions})

    def modifier_actions(self, wanted, key=None):
        actions = []
        for bit, name in MODIFIER_KEYS.items():
            if name == key:
                continue
            if wanted & bit and not self.modifiers & bit:
                actions.append({'type': 'keyDown', 'value': KEY_VALUES[name]})
            elif self.modifiers & bit and not wanted & bit:
                actions.append({'type': 'keyUp', 'value': KEY_VALUES[name]})
        self.modifiers = wanted
        return actions

    def key_event(self, params):
        kind, key = params['type'], params.get('key', '')
        if kind not in ('keyDown', 'rawKeyDown', 'keyUp'):
            raise Unsupported(f'Input.dispatchKeyEvent of type {kind}: a key down types its '
                              'text in BiDi')
        value = KEY_VALUES.get(key, key if len(key) == 1 else None)
        if value is None:
            raise ProtocolError(f'no WebDriver key for "{key}"')
        steps = self.modifier_actions(params.get('modifiers', 0), key)
        steps.append({'type': 'keyUp' if kind == 'keyUp' else 'keyDown', 'value': value})
        return self.actions([{'type': 'key', 'id': 'keyboard', 'actions': steps}])

    def mouse_event(self, params):
        kind = params['type']
        x, y = params['x'], params['y']
        keys = self.modifier_actions(params.get('modifiers', 0))
        sources = []
        if keys:
            sources.append({'type': 'key', 'id': 'keyboard', 'actions': keys})
        if kind == 'mouseWheel':
            # DevTools' wheel deltas are in device pixels, BiDi's in CSS pixels.
            sources.append({'type': 'wheel', 'id': 'wheel', 'actions': [{
                'type': 'scroll', 'x': round(x), 'y': round(y), 'origin': 'viewport',
                'deltaX': round(params.get('deltaX', 0) / self.ratio),
                'deltaY': round(params.get('deltaY', 0) / self.ratio)}]})
            return self.actions(sources)
        steps = [{'type': 'pointerMove', 'x': x, 'y': y, 'origin': 'viewport', 'duration': 0}]
        button = MOUSE_BUTTONS.get(params.get('button', 'left'), 0)
        if kind == 'mousePressed':
            steps.append({'type': 'pointerDown', 'button': button})
        elif kind == 'mouseReleased':
            steps.append({'type': 'pointerUp', 'button': button})
        elif kind != 'mouseMoved':
            raise Unsupported(f'Input.dispatchMouseEvent of type {kind}')
        sources.append({'type': 'pointer', 'id': 'mouse', 'parameters': {'pointerType': 'mouse'},
                        'actions': steps})
        return self.actions(sources)

    def touch_event(self, params):
        """A finger put down, moved or lifted, as a touch pointer's action."""
        kind, points = params['type'], params.get('touchPoints', [])
        if len(points) > 1:
            raise Unsupported('Input.dispatchTouchEvent with more than one finger')
        steps = [{'type': 'pointerMove', 'x': p['x'], 'y': p['y'], 'origin': 'viewport',
                  'duration': 0} for p in points]
        if kind == 'touchStart':
            steps.append({'type': 'pointerDown', 'button': 0})
        elif kind in ('touchEnd', 'touchCancel'):
            steps.append({'type': 'pointerUp', 'button': 0})
        elif kind != 'touchMove':
            raise Unsupported(f'Input.dispatchTouchEvent of type {kind}')
        return self.actions([{'type': 'pointer', 'id': 'finger',
                              'parameters': {'pointerType': 'touch'}, 'actions': steps}])

    def evaluate_call(self, params):
        def result(answer):
            if answer['type'] == 'exception':
                text = answer['exceptionDetails'].get('text')
                return {'exceptionDetails': {'text': text, 'exception': {'description': text}},
                        'result': {}}
            return {'result': {'value': from_remote(answer['result'])}}
        return self.bidi('script.evaluate', {
            'expression': params['expression'], 'target': {'context': self.context},
            'awaitPromise': bool(params.get('awaitPromise')), 'resultOwnership': 'none',
            'userActivation': bool(params.get('userGesture'))}, result)

    def navigate_call(self, params):
        try:
            answer = self.bidi_call('browsingContext.navigate', {'url': params['url'],
                                                                 'wait': 'interactive'})
        except ProtocolError as error:
            return {'errorText': str(error)}
        return {'frameId': self.context, 'loaderId': answer.get('navigation')}

    def screenshot_call(self, params):
        clip = params['clip']
        if clip.get('scale', 1) != 1:
            raise Unsupported('Page.captureScreenshot scaled other than by the device pixel '
                              'ratio')
        return self.bidi('browsingContext.captureScreenshot', {
            'origin': 'document' if params.get('captureBeyondViewport') else 'viewport',
            'format': {'type': 'image/png'},
            'clip': {'type': 'box', 'x': clip['x'], 'y': clip['y'], 'width': clip['width'],
                     'height': clip['height']}}, lambda answer: {'data': answer['data']})

    def set_files_call(self, params):
        element = params.get('nodeId') or params.get('backendNodeId')
        return self.bidi('input.setFiles', {'element': {'sharedId': element},
                                            'files': params['files']})

    def metrics_call(self, params):
        if params.get('mobile'):
            raise Unsupported('Emulation.setDeviceMetricsOverride with a mobile viewport')
        self.ratio = params.get('deviceScaleFactor') or 1
        return self.bidi('browsingContext.setViewport', {
            'viewport': {'width': params['width'], 'height': params['height']},
            'devicePixelRatio': self.ratio})

    def intercept_chooser_call(self, params):
        events = {'events': ['input.fileDialogOpened'], 'contexts': [self.context]}
        if params.get('enabled'):
            self.browser.bidi('session.subscribe', events)
        else:
            self.browser.bidi('session.unsubscribe', events)
        return {}


# The accessibility tree, as Firefox's accessibility service in the browser's own process holds
# it for the tab: each node's role (Firefox's name for it), name and description, depth first.
# The content's tree reaches that process after the page's next refresh.
ACCESSIBILITY_TREE = '''(async () => {
  const service = Cc["@mozilla.org/accessibilityService;1"]
    .getService(Ci.nsIAccessibilityService);
  for (let tries = 0; tries < 100; tries++) {
    const outer = service.getAccessibleFor(gBrowser.selectedBrowser);
    const root = outer && outer.firstChild;
    if (root && root.childCount > 0) {
      const nodes = [];
      const walk = (node) => {
        nodes.push([service.getStringRole(node.role), node.name, node.description]);
        for (let child = node.firstChild; child; child = child.nextSibling) { walk(child); }
      };
      walk(root);
      return nodes;
    }
    await new Promise((done) => setTimeout(done, 50));
  }
  return null;
})()'''
# Firefox's names of the roles the cases look for, and the names that DevTools gives them.
ROLE_NAMES = {'statusbar': 'status', 'pushbutton': 'button'}
# Firefox's setting of what prefers-color-scheme says to pages.
COLOR_SCHEME_SETTING = 'layout.css.prefers-color-scheme.content-override'
COLOR_SCHEMES = {'dark': 0, 'light': 1}


def accessibility_tree(tab, params):
    """Accessibility.getFullAXTree's nodes: role, name and description, none ignored."""
    tab.evaluate('new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)))',
                 await_promise=True)
    nodes = tab.browser.chrome_evaluate(ACCESSIBILITY_TREE)
    if nodes is None:
        raise ProtocolError('Firefox\'s accessibility service holds no tree of the page')
    return {'nodes': [{'role': {'value': ROLE_NAMES.get(role, role)}, 'name': {'value': name},
                       'description': {'value': description}, 'ignored': False}
                      for role, name, description in nodes]}


def emulated_media(tab, params):
    """prefers-color-scheme, through Firefox's own setting of it; no other media."""
    features = params.get('features', [])
    if params.get('media') or any(f['name'] != 'prefers-color-scheme' for f in features):
        raise Unsupported('Emulation.setEmulatedMedia of anything but prefers-color-scheme')
    for feature in features:
        tab.browser.chrome_evaluate(f'Services.prefs.setIntPref("{COLOR_SCHEME_SETTING}", '
                                    f'{COLOR_SCHEMES[feature["value"]]})')
    return {}


def nothing(tab, params):
    """A call that Firefox needs nothing for."""
    return {}


CALLS = {
    # BiDi's events come by the session's subscription.
    'Page.enable': nothing,
    'Runtime.enable': nothing,
    'DOM.enable': nothing,
    'Runtime.evaluate': Tab.evaluate_call,
    'Page.navigate': Tab.navigate_call,
    'Page.captureScreenshot': Tab.screenshot_call,
    'Page.handleJavaScriptDialog': lambda tab, params: tab.bidi(
        'browsingContext.handleUserPrompt', {'accept': params.get('accept', True),
                                             **({'userText': params['promptText']}
                                                if 'promptText' in params else {})}),
    'Page.setInterceptFileChooserDialog': Tab.intercept_chooser_call,
    'DOM.setFileInputFiles': Tab.set_files_call,
    'Input.dispatchKeyEvent': Tab.key_event,
    'Input.dispatchMouseEvent': Tab.mouse_event,
    'Input.dispatchTouchEvent': Tab.touch_event,
    # Firefox takes a touch pointer's actions as they are: nothing to turn on.
    'Emulation.setTouchEmulationEnabled': nothing,
    'Emulation.setDeviceMetricsOverride': Tab.metrics_call,
    'Emulation.setEmulatedMedia': emulated_media,
    'Accessibility.getFullAXTree': accessibility_tree,
}

# The permissions that DevTools grants for the clipboard: Firefox asks for none. A page writes
# the clipboard from a key's handler, and reads it with the user's activation (a Runtime.evaluate
# with userGesture).
CLIPBOARD_PERMISSIONS = {'clipboardReadWrite', 'clipboardSanitizedWrite'}


def grant_permissions(browser, params):
    others = set(params.get('permissions', [])) - CLIPBOARD_PERMISSIONS
    if others:
        raise Unsupported(f'Browser.grantPermissions of {sorted(others)}')
    return {}


BROWSER_CALLS = {
    'Browser.grantPermissions': grant_permissions,
}
