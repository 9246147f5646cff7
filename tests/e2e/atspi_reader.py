#!/usr/bin/python3
"""A screen reader's side of the accessibility bus, for accessibility_cases.py. Run inside a
private D-Bus session, it starts the accessibility bus and its registry, starts the viewer on
that bus, listens to its events as a screen reader does and answers questions about it: one
line of JSON written for each line of JSON read.

    dbus-run-session -- atspi_reader.py DISPLAY [NAME=VALUE...] -- PROGRAM [ARGUMENT...]

The viewer runs on the X display DISPLAY, or with none for "-" (under Wayland, with
WAYLAND_DISPLAY=... among the settings), with the settings added to its environment. The first line written is
{"viewer": PID, "bus": ADDRESS}, or {"error": WHY}. Then, for each request:

    {"read": true}      the viewer's accessible tree as the registry gives it, or null when the
                        registry has no application of the viewer's process
    {"wait": {"name": NAME, "text": TEXT}, "timeout": S}
                        the tree once the frame has that name and the document that text (or
                        after S seconds, the last tree read), as {"held": BOOL, "tree": ...}
    {"events": true}    the viewer's events heard since last asked, oldest first
    {"exit": S}         the viewer's exit code once it has ended (null if it still runs after
                        S seconds), and whether the registry then lists it no longer, as
                        {"code": CODE, "gone": BOOL}

The standard input's end ends the viewer and the bus's programs.
"""

import json
import os
import queue
import subprocess
import sys
import threading
import time

import gi

gi.require_version('Atspi', '2.0')
from gi.repository import Gio, GLib  # noqa: E402

BUS_LAUNCHER = '/usr/libexec/at-spi-bus-launcher'
REGISTRY = '/usr/libexec/at-spi2-registryd'
EVENTS = ('object:text-changed', 'object:property-change:accessible-name',
          'object:state-changed:focused', 'object:state-changed:active', 'window:activate',
          'window:deactivate')
# A provider that does not answer blocks a client for 25 s by default: much less here.
CALL_TIMEOUT_MS = 2000


def answer(value):
    sys.stdout.write(json.dumps(value) + '\n')
    sys.stdout.flush()


def poll(condition, timeout, what):
    deadline = time.monotonic() + timeout
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise RuntimeError(f'{what} within {timeout} s')
        time.sleep(0.05)


def call(connection, name, path, interface, method, arguments=None):
    try:
        return connection.call_sync(name, path, interface, method, arguments, None,
                                    Gio.DBusCallFlags.NONE, CALL_TIMEOUT_MS, None).unpack()
    except GLib.Error:
        return None


def start_bus(children):
    """The accessibility bus of this session, started with DISPLAY unset so that nothing is
    written on an X server's root window, and its registry; returns the bus's address."""
    environment = {k: v for k, v in os.environ.items() if k != 'DISPLAY'}
    children.append(subprocess.Popen([BUS_LAUNCHER, '--launch-immediately'], env=environment,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    # Asked before the launcher holds its name, the session bus would start another launcher.
    poll(lambda: (call(session, 'org.freedesktop.DBus', '/org/freedesktop/DBus',
                       'org.freedesktop.DBus', 'NameHasOwner',
                       GLib.Variant('(s)', ('org.a11y.Bus',))) or (False,))[0],
         15, 'no org.a11y.Bus on the session bus')
    address = poll(lambda: call(session, 'org.a11y.Bus', '/org/a11y/bus', 'org.a11y.Bus',
                                'GetAddress'), 15, 'no address from org.a11y.Bus')[0]
    environment['AT_SPI_BUS_ADDRESS'] = address
    children.append(subprocess.Popen([REGISTRY], env=environment,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    bus = Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
        Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
    poll(lambda: (call(bus, 'org.freedesktop.DBus', '/org/freedesktop/DBus',
                       'org.freedesktop.DBus', 'NameHasOwner',
                       GLib.Variant('(s)', ('org.a11y.atspi.Registry',))) or (False,))[0],
         15, 'no org.a11y.atspi.Registry on the accessibility bus')
    return address


class Reader:
    # What a screen reader reads comes from libatspi's cache where it is kept there (the
    # name, the role, the states), which the viewer's events keep up to date.
    def __init__(self, viewer):
        from gi.repository import Atspi
        self.atspi = Atspi
        Atspi.set_timeout(CALL_TIMEOUT_MS, CALL_TIMEOUT_MS)
        self.viewer = viewer
        self.heard = []
        self.listener = Atspi.EventListener.new(self.hear)
        for event in EVENTS:
            self.listener.register(event)

    def application(self):
        desktop = self.atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            application = desktop.get_child_at_index(i)
            try:
                if application is not None and \
                        application.get_process_id() == self.viewer.pid:
                    return application
            except GLib.Error:
                continue  # an application that has just gone
        return None

    def hear(self, event):
        # Heard while the bus's messages are handed on, maybe inside a call of read: nothing
        # here may call the bus (libatspi's dispatch would wait for itself). The role is the
        # cache's; the viewer is the only application on this bus.
        data = event.any_data if isinstance(event.any_data, str) else None
        self.heard.append({'type': event.type, 'role': event.source.get_role_name(),
                           'detail1': event.detail1, 'detail2': event.detail2, 'data': data})

    @staticmethod
    def described(accessible):
        states = accessible.get_state_set().get_states()
        return {'name': accessible.get_name(), 'role': accessible.get_role_name(),
                'children': accessible.get_child_count(),
                'states': sorted(s.value_nick for s in states)}

    def read(self):
        application = self.application()
        if application is None:
            return None
        tree = {'application': self.described(application)}
        tree['application']['toolkit'] = application.get_toolkit_name()
        if application.get_child_count() < 1:
            return tree
        frame = application.get_child_at_index(0)
        tree['frame'] = self.described(frame)
        extents = frame.get_extents(self.atspi.CoordType.SCREEN)
        tree['frame']['extents'] = [extents.x, extents.y, extents.width, extents.height]
        if frame.get_child_count() < 1:
            return tree
        document = frame.get_child_at_index(0)
        tree['document'] = self.described(document)
        text = self.atspi.Text
        count = text.get_character_count(document)
        tree['document']['text'] = text.get_text(document, 0, count)
        lines = []
        offset = 0
        while offset < count and len(lines) <= count:
            line = text.get_string_at_offset(document, offset, self.atspi.TextGranularity.LINE)
            lines.append([line.start_offset, line.end_offset, line.content])
            if line.end_offset <= offset:
                break  # a line that does not move on: reported as it is
            offset = line.end_offset
        tree['document']['lines'] = lines
        return tree

    def wait(self, wanted, timeout):
        deadline = time.monotonic() + timeout
        while True:
            try:
                tree = self.read()
            except GLib.Error as error:
                tree = {'error': str(error)}
            held = tree is not None and all(
                (tree.get('frame', {}).get('name') if key == 'name'
                 else tree.get('document', {}).get('text')) == value
                for key, value in wanted.items())
            if held or time.monotonic() > deadline:
                return {'held': held, 'tree': tree}
            pump(0.1)

    def gone(self, timeout):
        deadline = time.monotonic() + timeout
        while self.application() is not None:
            if time.monotonic() > deadline:
                return False
            pump(0.1)
        return True

    def events(self):
        heard, self.heard = self.heard, []
        return heard


def pump(seconds):
    """Hands the bus's messages to the listener for a while."""
    context = GLib.MainContext.default()
    deadline = time.monotonic() + seconds
    while True:
        while context.pending():
            context.iteration(False)
        if time.monotonic() >= deadline:
            return
        time.sleep(0.01)


def main():
    if '--' not in sys.argv[2:]:
        sys.exit(__doc__)
    split = sys.argv.index('--', 2)
    display, settings, command = sys.argv[1], sys.argv[2:split], sys.argv[split + 1:]
    children = []
    viewer = None
    try:
        try:
            address = start_bus(children)
        except RuntimeError as error:
            answer({'error': str(error)})
            return 1
        os.environ['AT_SPI_BUS_ADDRESS'] = address  # read by libatspi when it first connects
        os.environ.pop('DISPLAY', None)
        environment = dict(os.environ)
        if display != '-':
            environment['DISPLAY'] = display
        environment.update(setting.split('=', 1) for setting in settings)
        viewer = subprocess.Popen(command, env=environment, stdout=subprocess.DEVNULL)
        reader = Reader(viewer)
        answer({'viewer': viewer.pid, 'bus': address})
        requests = queue.Queue()

        def read_requests():
            for line in sys.stdin:
                requests.put(line)
            requests.put(None)
        threading.Thread(target=read_requests, daemon=True).start()
        while True:
            pump(0)
            try:
                line = requests.get(timeout=0.02)
            except queue.Empty:
                continue
            if line is None:
                return 0
            request = json.loads(line)
            if 'read' in request:
                answer(reader.read())
            elif 'wait' in request:
                answer(reader.wait(request['wait'], request.get('timeout', 10)))
            elif 'exit' in request:
                try:
                    code = viewer.wait(timeout=request['exit'])
                except subprocess.TimeoutExpired:
                    code = None
                gone = code is not None and reader.gone(request['exit'])
                answer({'code': code, 'gone': gone})
            elif 'events' in request:
                pump(0.2)
                answer(reader.events())
            else:
                answer({'error': f'no such request: {line.strip()}'})
    finally:
        for child in ([viewer] if viewer else []) + children[::-1]:
            if child.poll() is None:
                child.terminate()
                try:
                    child.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    child.kill()


if __name__ == '__main__':
    sys.exit(main())
