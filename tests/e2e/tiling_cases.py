"""The native program under tiling window managers, which tile every window they are not told
to float: sway (headless, as a user other than root) under Wayland and under its Xwayland, and
i3 in the private X server. The viewer's window floats at its size in the desktop's units, and
sway centres it on its output; keys typed into it reach it."""

import json
import os
import shutil
import subprocess
import tempfile
import time

from common import NATIVE, Skipped, expect, expect_ended
from harness import (WINDOW_HEIGHT, WINDOW_NAME, WINDOW_WIDTH, Failure, group_members, kill,
                     log, native_environment, wait_until)

# sway refuses to run as root: it and the viewer run as nobody.
SWAY_USER = 65534
SWAY_TOOLS = ('sway', 'swaymsg', 'setpriv', 'wtype')
I3_TOOLS = ('i3', 'i3-msg')
# sway's settings for a compositor with no screen and no input devices, drawing in software.
SWAY_SETTINGS = {
    'WLR_BACKENDS': 'headless',
    'WLR_RENDERER': 'pixman',
    'WLR_LIBINPUT_NO_DEVICES': '1',
}


def nodes(tree, floating=False):
    """Every window of a sway or i3 tree, as (node, whether it floats)."""
    for node in tree.get('nodes', []):
        yield node, floating
        yield from nodes(node, floating)
    for node in tree.get('floating_nodes', []):
        yield node, True
        yield from nodes(node, True)


def viewer_node(tree, is_viewer):
    found = [(node, floating) for node, floating in nodes(tree) if is_viewer(node)]
    return found[0] if len(found) == 1 else None


def rectangle(node):
    r = node['rect']
    return r['x'], r['y'], r['width'], r['height']


class Sway:
    """sway on a headless output of its own, as another user, with Xwayland; and the viewer
    started under it. Everything it started ends with it."""

    def __init__(self, work, output, scale):
        # Short enough a path for the sockets in it (a Unix socket's path is short).
        self.runtime = tempfile.mkdtemp(prefix='sway-')
        os.chown(self.runtime, SWAY_USER, SWAY_USER)
        os.chmod(work, 0o755)
        self.config = os.path.join(work, 'sway.config')
        width, height = output
        with open(self.config, 'w') as config:
            config.write(f'output HEADLESS-1 resolution {width}x{height} scale {scale}\n'
                         'xwayland enable\n')
        os.chmod(self.config, 0o644)
        self.environment = dict(native_environment(), XDG_RUNTIME_DIR=self.runtime,
                                HOME=self.runtime, **SWAY_SETTINGS)
        for variable in ('SDL_VIDEODRIVER', 'DBUS_SESSION_BUS_ADDRESS', 'AT_SPI_BUS_ADDRESS'):
            self.environment.pop(variable, None)
        self.processes = []
        with open(os.path.join(work, 'sway.log'), 'wb') as sway_log:
            self.sway = self.start(['sway', '-c', self.config], self.environment, sway_log)
        try:
            self.wait_for_displays(width, height, scale)
        except BaseException:
            self.close()
            raise

    def wait_for_displays(self, width, height, scale):
        sockets = wait_until(lambda: [name for name in os.listdir(self.runtime)
                                      if name.startswith('sway-ipc.')], 15)
        if not sockets:
            raise Failure('sway made no IPC socket within 15 s')
        self.environment['SWAYSOCK'] = os.path.join(self.runtime, sockets[0])
        # The displays that sway gives its clients: Xwayland takes the first free X display.
        displays = os.path.join(self.runtime, 'displays')
        self.message('exec', f'echo "$WAYLAND_DISPLAY $DISPLAY" > {displays}')
        if not wait_until(lambda: os.path.exists(displays) and open(displays).read().strip()
                          .count(' ') == 1, 15):
            raise Failure('sway did not tell its displays within 15 s')
        self.wayland_display, self.x_display = open(displays).read().split()
        log(f'sway as user {SWAY_USER}: Wayland display {self.wayland_display}, Xwayland on '
            f'{self.x_display}, output {width} x {height} at scale {scale}')

    def start(self, command, environment, stderr=None):
        process = subprocess.Popen(
            ['setpriv', f'--reuid={SWAY_USER}', f'--regid={SWAY_USER}', '--clear-groups',
             *command], env=environment, stdout=subprocess.DEVNULL, stderr=stderr,
            start_new_session=True)
        self.processes.append(process)
        return process

    def message(self, *arguments):
        result = subprocess.run(['setpriv', f'--reuid={SWAY_USER}', f'--regid={SWAY_USER}',
                                 '--clear-groups', 'swaymsg', *arguments],
                                env=self.environment, capture_output=True, timeout=30)
        if result.returncode != 0:
            raise Failure(f'swaymsg {" ".join(arguments)} failed: '
                          f'{result.stderr.decode(errors="replace").strip()}')
        return json.loads(result.stdout)

    def start_viewer(self, program, driver, arguments=()):
        environment = dict(self.environment, SDL_VIDEODRIVER=driver)
        if driver == 'wayland':
            environment['WAYLAND_DISPLAY'] = self.wayland_display
        else:
            environment['DISPLAY'] = self.x_display
        return self.start([program, *arguments], environment)

    def close(self):
        for process in self.processes[::-1]:
            if process.poll() is None:
                kill(pid for pid, _, _ in group_members(process.pid))
            process.wait()
        shutil.rmtree(self.runtime, ignore_errors=True)


def expect_floating(label, tree, is_viewer, size, centre=None):
    """The viewer's window floats at this size, its middle at centre where given."""
    found = viewer_node(tree, is_viewer)
    expect(found is not None, f'{label}: the tree has no one window of the viewer')
    node, floating = found
    x, y, width, height = rectangle(node)
    expect(floating, f'{label}: the viewer\'s window is tiled at {width} x {height}')
    expect((width, height) == size,
           f'{label}: the viewer\'s window floats at {width} x {height}, not {size[0]} x {size[1]}')
    if centre is not None:
        middle = (x + width // 2, y + height // 2)
        expect(all(abs(a - b) <= 1 for a, b in zip(middle, centre)),
               f'{label}: the viewer\'s window is centred on {middle}, not {centre}')
    log(f'{label}: the viewer\'s window floats at {width} x {height}, at ({x}, {y})')


def case_sway(options, driver, output_scale="1", scale="1"):
    """Under sway, by Wayland or Xwayland: the window floats at the viewer's size in the
    desktop's units (times --scale), centred; Escape typed into it ends it."""
    if driver not in ('wayland', 'x11'):
        raise Failure(f'no driver "{driver}": wayland or x11')
    missing = [tool for tool in SWAY_TOOLS if shutil.which(tool) is None]
    if missing:
        raise Skipped(f'missing: {", ".join(missing)}')
    k = int(scale)
    output = (1400 * k * int(output_scale), 1100 * k * int(output_scale))
    sway = Sway(options.work, output, int(output_scale))
    try:
        arguments = ['--scale', scale] if k != 1 else []
        viewer = sway.start_viewer(options.native, driver, arguments)
        # The viewer's by its Wayland application id, or under Xwayland by its X class.
        wanted = (lambda node: node.get('app_id') == 'marbelquintorvex') if driver == 'wayland' \
            else (lambda node: (node.get('window_properties') or {}).get('class')
                  == 'marbelquintorvex')
        shell = 'xdg_shell' if driver == 'wayland' else 'xwayland'
        tree = wait_until(lambda: (lambda t: t if viewer_node(t, wanted) else None)(
            sway.message('-t', 'get_tree')), 15)
        expect(tree, 'no window of the viewer in sway\'s tree within 15 s')
        node, _ = viewer_node(tree, wanted)
        expect(node.get('shell') == shell, f'the viewer\'s window is of {node.get("shell")}')
        # A picture of the window's first buffer is mapped: the size is read then.
        time.sleep(0.5)
        tree = sway.message('-t', 'get_tree')
        logical = (output[0] // int(output_scale), output[1] // int(output_scale))
        expect_floating(f'sway, {shell}', tree, wanted, (WINDOW_WIDTH * k, WINDOW_HEIGHT * k),
                        (logical[0] // 2, logical[1] // 2))
        # Keys reach it: wtype types into the focused window, pausing after it has made its
        # keyboard until the viewer has taken the keyboard's map.
        typing = dict(sway.environment, WAYLAND_DISPLAY=sway.wayland_display)
        sway.start(['wtype', '-s', '1000', '-k', 'Escape'], typing)
        expect_ended(viewer, 'Escape was typed into it')
        log('Escape typed into the window ended the viewer with exit code 0')
    finally:
        sway.close()


def case_i3(options):
    """Under i3 in the private X server: the window floats at the viewer's size."""
    missing = [tool for tool in I3_TOOLS if shutil.which(tool) is None]
    if missing:
        raise Skipped(f'missing: {", ".join(missing)}')
    config = os.path.join(options.work, 'i3.config')
    with open(config, 'w') as out:
        out.write('# i3 config file (v4)\nfont pango:monospace 8\n')
    with options.program.session(options.work, 1280, 800) as session:
        environment = native_environment(session.display)
        session.processes.append(subprocess.Popen(['i3', '-c', config], env=environment,
                                                  stdout=subprocess.DEVNULL,
                                                  stderr=subprocess.DEVNULL))

        def tree():
            result = subprocess.run(['i3-msg', '-t', 'get_tree'], env=environment,
                                    capture_output=True, timeout=30)
            return json.loads(result.stdout) if result.returncode == 0 else None
        if not wait_until(tree, 15):
            raise Failure('i3 did not answer on its IPC socket within 15 s')
        log('i3 runs on the private X server')
        options.program.start(session)
        window = session.find_window()
        wanted = lambda node: node.get('window') == window  # noqa: E731
        found = wait_until(lambda: (lambda t: t if t and viewer_node(t, wanted) else None)(
            tree()), 15)
        expect(found, 'no window of the viewer in i3\'s tree within 15 s')
        expect_floating('i3', found, wanted, (WINDOW_WIDTH, WINDOW_HEIGHT))
        expect(session.visible_windows(WINDOW_NAME), 'the viewer\'s window is not shown')


CASES = {
    'sway': (NATIVE, case_sway),
    'i3': (NATIVE, case_i3),
}
