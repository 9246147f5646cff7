"""Runs the viewer inside a private X server and looks at it: the Windows executable under
Wine, or the native program on SDL2's X11 backend.

A Session owns one Xvfb server on a free display (XServer), for the Windows executable one Wine
prefix of its own (WinePrefix, a copy of the build's template prefix), and every process started
through it; closing the session ends them all by process id. Through its own connection to the X
server it finds and looks at windows (XWindows), gives them input (XInput) and speaks for a
window manager (XMessages). A program (WindowsProgram, NativeProgram) knows how its home starts
the viewer, names files, shows titles and which process is the viewer. Screenshots are raw RGB
bytes, 3 per pixel, top row first, the same form that the snapshot tool's PNGs are read into, so
that pictures compare byte for byte.
"""

import fcntl
import operator
import os
import select
import shutil
import signal
import subprocess
import sys
import time

WINDOW_NAME = 'Marbelquintorvex'
WINDOW_WIDTH = 663
WINDOW_HEIGHT = 506

# Keeps Wine quiet and skips its Mono and Gecko installers and its desktop menu entries. Wine
# reads the command line and the Unix file names in the locale's character set: UTF-8 whatever
# the caller's locale, as the tests write them.
WINE_SETTINGS = {
    'WINEDEBUG': '-all',
    'WINEDLLOVERRIDES': 'mscoree,mshtml=;winemenubuilder.exe=',
    'LC_ALL': 'C.UTF-8',
}

# The native program on the X server of the session, whatever the desktop it is started from.
SDL_SETTINGS = {
    'SDL_VIDEODRIVER': 'x11',
}

# The XDND drag source that drops files on a window.
XDND_DROP = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'xdnd_drop.py')

# The most an X client (xdotool, xwininfo) may take; xdotool mousemove --sync to where the
# pointer already is waits for a move that never comes.
X_CLIENT_TIMEOUT = 30

# ImageMagick's own converter, by full path: another "convert" may come first on PATH.
CONVERT = '/usr/bin/convert'


class Failure(Exception):
    """A check of a test case did not hold."""


class WindowGone(Failure):
    """A window looked at is no longer there."""


def log(message):
    print(message, file=sys.stderr, flush=True)


def wait_until(condition, timeout, interval=0.05):
    """Calls condition until it returns something true, at most timeout seconds; returns the
    last result."""
    deadline = time.monotonic() + timeout
    while True:
        result = condition()
        if result or time.monotonic() >= deadline:
            return result
        time.sleep(interval)


def wine_environment(prefix, display=None):
    env = dict(os.environ, WINEPREFIX=prefix, **WINE_SETTINGS)
    env.pop('DISPLAY', None)
    if display is not None:
        env['DISPLAY'] = display
    return env


def native_environment(display=None):
    env = dict(os.environ, **SDL_SETTINGS)
    for name in ('DISPLAY', 'WAYLAND_DISPLAY', 'WINEPREFIX'):
        env.pop(name, None)
    if display is not None:
        env['DISPLAY'] = display
    return env


def process_tree(pid):
    """A process and all its descendants, children before their parents."""
    children = {}
    for entry in os.listdir('/proc'):
        if not entry.isdigit():
            continue
        try:
            with open(f'/proc/{entry}/stat') as stat:
                parent = int(stat.read().rsplit(')', 1)[1].split()[1])
        except (OSError, ValueError, IndexError):
            continue
        children.setdefault(parent, []).append(int(entry))
    order = []

    def visit(number):
        for child in children.get(number, []):
            visit(child)
        order.append(number)
    visit(pid)
    return order


def group_members(group):
    """The processes of a process group, or of a session of that number, as (process id,
    state, command line): a child that moved to a group of its own stays in the session."""
    members = []
    for entry in os.listdir('/proc'):
        if not entry.isdigit():
            continue
        try:
            with open(f'/proc/{entry}/stat') as stat:
                fields = stat.read().rsplit(')', 1)[1].split()
            with open(f'/proc/{entry}/cmdline', 'rb') as cmdline:
                command = cmdline.read().replace(b'\0', b' ').decode(errors='replace').strip()
        except (OSError, IndexError):
            continue  # gone meanwhile
        # After the name: state, parent, process group, session.
        if group in (int(fields[2]), int(fields[3])):
            members.append((int(entry), fields[0], command))
    return members


def ensure_template_prefix(template):
    """Creates the build's template Wine prefix once; safe when several tests ask at once."""
    os.makedirs(os.path.dirname(template), exist_ok=True)
    ready = os.path.join(template, 'ready')
    with open(template + '.lock', 'w') as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if os.path.exists(ready):
            return
        started = time.monotonic()
        shutil.rmtree(template, ignore_errors=True)
        partial = template + '.partial'
        shutil.rmtree(partial, ignore_errors=True)
        env = wine_environment(partial)
        quiet = {'stdout': subprocess.DEVNULL, 'stderr': subprocess.DEVNULL}
        subprocess.run(['wineboot', '-i'], env=env, check=True, **quiet)
        # Wine lets a window manager place and stack the windows it activates; there is none
        # in Xvfb, and hiding such a window then waits 2 s for a window manager's answer.
        # Unmanaged, the windows are placed and hidden by Wine at once.
        subprocess.run(['wine', 'reg', 'add', r'HKCU\Software\Wine\X11 Driver', '/v',
                        'Managed', '/d', 'N', '/f'], env=env, check=True, **quiet)
        # The server writes the registry when it ends; the prefix is complete only then.
        subprocess.run(['wineserver', '-w'], env=env, check=True)
        os.rename(partial, template)
        with open(ready, 'w') as marker:
            marker.write('made by wineboot -i\n')
        log(f'created the Wine prefix {template} in {time.monotonic() - started:.1f} s')


def copy_prefix(template, prefix):
    """A prefix of its own for one session, so that ending its Wine server ends nothing of
    another test. drive_c is hard-linked: the viewer writes nothing there, and the files that
    Wine rewrites, the registry files at the top, are copied."""
    shutil.rmtree(prefix, ignore_errors=True)
    os.makedirs(prefix)
    for name in os.listdir(template):
        source = os.path.join(template, name)
        target = os.path.join(prefix, name)
        if name == 'drive_c':
            subprocess.run(['cp', '-al', source, target], check=True)
        elif os.path.isdir(source) and not os.path.islink(source):
            shutil.copytree(source, target, symlinks=True)
        elif os.path.isfile(source) and name != 'ready':
            shutil.copy2(source, target)


def read_png(path, width=WINDOW_WIDTH, height=WINDOW_HEIGHT):
    pixels = subprocess.run([CONVERT, path, '-depth', '8', 'rgb:-'], check=True,
                            stdout=subprocess.PIPE).stdout
    if len(pixels) != width * height * 3:
        raise Failure(f'{path}: {len(pixels)} bytes of RGB, not {width} x {height} pixels')
    return pixels


def write_png(path, pixels, width=WINDOW_WIDTH, height=WINDOW_HEIGHT):
    subprocess.run([CONVERT, '-size', f'{width}x{height}', '-depth', '8', 'rgb:-', path],
                   input=pixels, check=True)


def crop(pixels, left, top, width, height, full_width=WINDOW_WIDTH):
    """A part of a picture of raw RGB that is full_width pixels wide."""
    if (left, top, width) == (0, 0, full_width):
        return pixels[:width * height * 3]
    rows = (pixels[((top + row) * full_width + left) * 3:][:width * 3] for row in range(height))
    return b''.join(rows)


def enlarged(pixels, k, width=WINDOW_WIDTH):
    """A picture of raw RGB with every pixel a k x k block, as a program shows it at scale k."""
    if k == 1:
        return pixels
    row_bytes = width * 3
    rows = []
    for start in range(0, len(pixels), row_bytes):
        row = pixels[start:start + row_bytes]
        wide = b''.join(row[i:i + 3] * k for i in range(0, row_bytes, 3))
        rows.append(wide * k)
    return b''.join(rows)


def shrunk(pixels, k, width=WINDOW_WIDTH):
    """The picture that, enlarged k times, is these pixels (width of the picture, not of
    the pixels); None when they are not whole k x k blocks."""
    if k == 1:
        return pixels
    wide = width * k * 3
    rows = []
    for start in range(0, len(pixels), wide * k):
        row = pixels[start:start + wide]
        rows.append(b''.join(row[i:i + 3] for i in range(0, wide, 3 * k)))
    picture = b''.join(rows)
    return picture if enlarged(picture, k, width) == pixels else None


def differing_pixels(a, b, width=WINDOW_WIDTH):
    """The number of pixels that differ and the box around them (left, top, right, bottom)."""
    count = 0
    left = top = 1 << 30
    right = bottom = -1
    for i in range(0, min(len(a), len(b)), 3):
        if a[i:i + 3] != b[i:i + 3]:
            count += 1
            x, y = (i // 3) % width, (i // 3) // width
            left, top = min(left, x), min(top, y)
            right, bottom = max(right, x), max(bottom, y)
    return count, (left, top, right, bottom)


def snapshot(tool, output, arguments=(), events=(), cwd=None, flags=()):
    """The snapshot tool's picture of a start-up with these command-line arguments and input
    events, as raw RGB; flags are the tool's own options (--native)."""
    if not tool or not os.access(tool, os.X_OK):
        raise Failure(f'no snapshot tool at "{tool}": build the native preset first')
    command = [tool, output, *flags]
    for argument in arguments:
        command += ['--arg', argument]
    subprocess.run(command + list(events), check=True, cwd=cwd, stdout=subprocess.DEVNULL)
    return read_png(output)


def snapshots(tool, folder, arguments, event_lists, cwd=None, flags=()):
    """The snapshot tool's pictures for several lists of events, as raw RGB, one for each list:
    the tool runs once per list, all at the same time, and one conversion reads them all."""
    if not tool or not os.access(tool, os.X_OK):
        raise Failure(f'no snapshot tool at "{tool}": build the native preset first')
    paths, runs = [], []
    for number, events in enumerate(event_lists):
        path = os.path.join(folder, f'candidate-{number}.png')
        command = [tool, path, *flags]
        for argument in arguments:
            command += ['--arg', argument]
        paths.append(path)
        runs.append(subprocess.Popen(command + list(events), cwd=cwd,
                                     stdout=subprocess.DEVNULL))
    for run in runs:
        if run.wait() != 0:
            raise Failure(f'the snapshot tool failed with exit code {run.returncode}')
    if not paths:
        return []
    pixels = subprocess.run([CONVERT, *paths, '-depth', '8', 'rgb:-'], check=True,
                            stdout=subprocess.PIPE).stdout
    size = WINDOW_WIDTH * WINDOW_HEIGHT * 3
    if len(pixels) != size * len(paths):
        raise Failure(f'{len(paths)} snapshots gave {len(pixels)} bytes of RGB')
    for path in paths:
        os.remove(path)
    return [pixels[i:i + size] for i in range(0, len(pixels), size)]


def resident_kib(pid):
    """The resident memory of a process (VmRSS), in KiB."""
    with open(f'/proc/{pid}/status') as status:
        for line in status:
            if line.startswith('VmRSS:'):
                return int(line.split()[1])
    raise Failure(f'/proc/{pid}/status gives no VmRSS')


def cpu_seconds(pid):
    """User plus system time of a whole process so far, in seconds."""
    with open(f'/proc/{pid}/stat') as stat:
        fields = stat.read().rsplit(')', 1)[1].split()
    # After the name: state is field 3 of the whole line, utime 14 and stime 15.
    return (int(fields[11]) + int(fields[12])) / os.sysconf('SC_CLK_TCK')


def kill(pids):
    """Sends SIGKILL to each of these processes that is still there."""
    for pid in pids:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


class XServer:
    """One Xvfb on the first free display, its screen width x height at depth 24. With dpi the
    X resources say so (Xft.dpi), for native programs; Wine reads the prefix's instead."""

    def __init__(self, width, height, dpi=None):
        self.screen = (width, height)
        self.dpi = dpi
        self.process = None
        self.display = None

    def start(self):
        # Xvfb takes the first free display and writes its number once it accepts clients.
        # Without auto-repeat (-r) a key held down by a test sends one press however long the
        # test takes to look at the window.
        read_end, write_end = os.pipe()
        width, height = self.screen
        self.process = subprocess.Popen(
            ['Xvfb', '-displayfd', str(write_end), '-screen', '0', f'{width}x{height}x24',
             '-nolisten', 'tcp', '-noreset', '-r'],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b''
        deadline = time.monotonic() + 30
        while not number.endswith(b'\n') and time.monotonic() < deadline:
            if select.select([read_end], [], [], 0.5)[0]:
                chunk = os.read(read_end, 16)
                if not chunk:
                    break
                number += chunk
        os.close(read_end)
        if not number.strip().isdigit():
            raise Failure('Xvfb did not start')
        self.display = ':' + number.decode().strip()
        log(f'Xvfb on display {self.display}, screen {width} x {height}')
        if self.dpi is not None:
            # Xvfb runs with -noreset, so the resources stay when xrdb's connection ends.
            subprocess.run(['xrdb', '-merge'], input=f'Xft.dpi: {self.dpi}\n'.encode(),
                           env=native_environment(self.display), check=True)
            log(f'Xft.dpi: {self.dpi}')

    def stop(self):
        if self.process is None:
            return
        # Asked to end, Xvfb removes its lock file and socket.
        self.process.terminate()
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.process = None


class WinePrefix:
    """One session's own Wine prefix at path, a copy of the build's template prefix (made when
    missing), with dpi as its desktop's DPI (LogPixels) when given."""

    def __init__(self, path, template, dpi=None):
        self.path = path
        ensure_template_prefix(template)
        self.end_processes()  # left over from an interrupted run of this case
        copy_prefix(template, path)
        if dpi is not None:
            self.set_dpi(dpi)

    def env(self, display=None):
        return wine_environment(self.path, display)

    def set_dpi(self, dpi):
        """The DPI of the prefix's desktop (LogPixels), written before any program starts."""
        env = self.env()
        quiet = {'stdout': subprocess.DEVNULL, 'stderr': subprocess.DEVNULL}
        subprocess.run(['wine', 'reg', 'add', r'HKCU\Control Panel\Desktop', '/v', 'LogPixels',
                        '/t', 'REG_DWORD', '/d', str(dpi), '/f'], env=env, check=True, **quiet)
        subprocess.run(['wineserver', '-w'], env=env, check=True)

    def windows_path(self, path):
        """The path by which the programs in this prefix reach a Unix path: through the drive
        whose folder holds it, as Wine maps it. Read from the prefix's drive links rather than
        asked of winepath, which would start a Wine server for a string."""
        path = os.path.abspath(path)
        devices = os.path.join(self.path, 'dosdevices')
        best = None
        for name in os.listdir(devices):
            if len(name) != 2 or name[1] != ':' or not name[0].isalpha():
                continue
            folder = os.path.realpath(os.path.join(devices, name))
            if folder != '/' and not path.startswith(folder + '/'):
                continue
            if best is None or len(folder) > len(best[1]):
                best = (name[0].upper(), folder)
        if best is None:
            raise Failure(f'no drive of the prefix {self.path} holds {path}')
        below = os.path.relpath(path, best[1])
        return best[0] + ':\\' + below.replace('/', '\\')

    def processes(self):
        """Process ids of everything running in this prefix, its server included: Wine passes
        the environment on to every process it starts."""
        marker = f'WINEPREFIX={self.path}'.encode()
        found = []
        for entry in os.listdir('/proc'):
            if not entry.isdigit():
                continue
            try:
                with open(f'/proc/{entry}/environ', 'rb') as environ:
                    if marker in environ.read().split(b'\0'):
                        found.append(int(entry))
            except OSError:
                pass
        return found

    def end_processes(self):
        """Ends the Wine server of this prefix and every process still running in it, and
        waits until they are gone: a server left running would be found by the next prefix
        that gets the same inode number."""
        if os.path.isdir(self.path):
            subprocess.run(['wineserver', '-k'], env=self.env(), stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
        for _ in range(50):
            remaining = self.processes()
            if not remaining:
                return
            kill(remaining)
            time.sleep(0.1)
        raise Failure(f'processes {remaining} of the prefix {self.path} do not end')

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)


class XWindows:
    """The windows of one X server as another client sees them: found by name, their place and
    size, and their pixels on the screen, compared with the pictures they must show.

    display is the server's name once it runs; screen is its size; scale is the k at which the
    viewer shows its picture (every pixel a k x k block); a picture that does not show is saved
    in the work folder."""

    def __init__(self, work, screen, scale):
        self.work = work
        self.screen = screen
        self.scale = scale
        self.display = None
        self.x_client = None
        self.found_by_name = {}  # window id: the name it was found by

    def env(self):
        """The environment of the X clients run on the display."""
        return native_environment(self.display)

    def x(self, *command, check=True):
        """Runs an X client (xdotool) on this display; its output."""
        try:
            result = subprocess.run(command, env=self.env(), stdout=subprocess.PIPE,
                                    stderr=subprocess.DEVNULL, timeout=X_CLIENT_TIMEOUT)
        except subprocess.TimeoutExpired:
            raise Failure(f'{" ".join(command)} did not end within {X_CLIENT_TIMEOUT} s')
        if check and result.returncode != 0:
            raise Failure(f'{" ".join(command)} failed with exit code {result.returncode}')
        return result.stdout.decode()

    def x_display(self):
        """The own connection to the X server, opened once."""
        from Xlib import display
        if self.x_client is None:
            self.x_client = display.Display(self.display)
        return self.x_client

    def close_x_display(self):
        if self.x_client is not None:
            self.x_client.close()
            self.x_client = None

    def window_title(self, window):
        """The window's name: _NET_WM_NAME in UTF-8, else WM_NAME; None when it has none."""
        connection = self.x_display()
        value = window.get_full_property(connection.intern_atom('_NET_WM_NAME'),
                                         connection.intern_atom('UTF8_STRING'))
        if value is not None:
            text = value.value
            return text.decode('utf-8', 'replace') if isinstance(text, bytes) else text
        name = window.get_wm_name()
        return name.decode('latin-1') if isinstance(name, bytes) else name

    def visible_windows(self, name):
        """Ids of the mapped windows with exactly this name, at any depth below the root.
        (xdotool search misses a name set only as UTF8_STRING, as SDL's message box sets
        it.)"""
        from Xlib import X, error
        found = []

        def visit(window):
            try:
                children = window.query_tree().children
            except error.XError:
                return  # gone meanwhile
            for child in children:
                try:
                    if (child.get_attributes().map_state == X.IsViewable and
                            self.window_title(child) == name):
                        found.append(child.id)
                except error.XError:
                    continue
                visit(child)
        visit(self.x_display().screen().root)
        return found

    def find_window(self, name=WINDOW_NAME, timeout=30):
        found = wait_until(lambda: self.visible_windows(name), timeout)
        if not found:
            raise Failure(f'no window named "{name}" within {timeout} s')
        self.found_by_name[found[0]] = name
        return found[0]

    def window_exists(self, window):
        from Xlib import error
        try:
            self.x_display().create_resource_object('window', window).get_geometry()
            return True
        except error.XError:
            return False

    def live_window(self, window):
        """The window, or when it is gone the shown window of the name it was found by. SDL
        makes the native program's window anew at its first paint when it draws through
        OpenGL, so the window found first may be replaced before it shows anything."""
        if window in self.found_by_name and not self.window_exists(window):
            name = self.found_by_name[window]
            replacement = self.find_window(name, timeout=10)
            log(f'window {window} "{name}" is gone; window {replacement} of that name is shown')
            return replacement
        return window

    def window_size(self):
        """The size of the viewer's window at the scale."""
        return WINDOW_WIDTH * self.scale, WINDOW_HEIGHT * self.scale

    def at(self, x, y, wx, wy):
        """Where on the screen the picture's pixel (wx, wy) of a window at (x, y) is shown: the
        middle of its block at the scale."""
        k = self.scale
        return x + k * wx + k // 2, y + k * wy + k // 2

    def geometry(self, window):
        """Position on the screen and size of a window: x, y, width, height."""
        from Xlib import error
        connection = self.x_display()
        resource = connection.create_resource_object('window', window)
        try:
            size = resource.get_geometry()
            origin = connection.screen().root.translate_coords(resource, 0, 0)
        except error.XError:
            raise WindowGone(f'window {window} is gone')
        return (origin.x - size.border_width, origin.y - size.border_width, size.width,
                size.height)

    def screenshot(self, x, y, width=None, height=None):
        """The pixels of this part of the screen as raw RGB; by default the size of the
        viewer's window."""
        from Xlib import X
        if width is None:
            width, height = self.window_size()
        if x < 0 or y < 0 or x + width > self.screen[0] or y + height > self.screen[1]:
            raise Failure(f'{width} x {height} at ({x}, {y}) is not inside the '
                          f'{self.screen[0]} x {self.screen[1]} screen')
        image = self.x_display().screen().root.get_image(x, y, width, height, X.ZPixmap,
                                                          0xFFFFFFFF)
        data = image.data
        if image.depth != 24 or len(data) != width * height * 4:
            raise Failure(f'the screen gives {len(data)} bytes at depth {image.depth} for '
                          f'{width} x {height} pixels, not 4 bytes a pixel at depth 24')
        # Blue, green, red and an unused byte to red, green and blue.
        pixels = bytearray(width * height * 3)
        pixels[0::3] = data[2::4]
        pixels[1::3] = data[1::4]
        pixels[2::3] = data[0::4]
        return bytes(pixels)

    def on_screen_part(self, x, y, width=None, height=None):
        """The part of a window at x, y that is on the screen, in window positions: left, top,
        width, height; None when none of it is. By default the viewer's window."""
        if width is None:
            width, height = self.window_size()
        left, top = max(0, -x), max(0, -y)
        right = min(width, self.screen[0] - x)
        bottom = min(height, self.screen[1] - y)
        if left >= right or top >= bottom:
            return None
        return left, top, right - left, bottom - top

    def expect_picture(self, window, expected, label, timeout=15, interval=0.1):
        """Waits until the window shows exactly the expected pixels, enlarged to the scale, on
        the part of it that is on the screen; returns the window (see live_window). On a
        mismatch the last screenshot and the expected picture are saved as PNGs in the work
        folder."""
        part = None
        expected = enlarged(expected, self.scale)
        full_width, full_height = self.window_size()

        def shown_and_wanted():
            nonlocal window, part
            try:
                x, y, width, height = self.geometry(window)
            except WindowGone:
                window = self.live_window(window)
                x, y, width, height = self.geometry(window)
            if (width, height) != (full_width, full_height):
                raise Failure(f'the window is {width} x {height}, not {full_width} x '
                              f'{full_height}')
            part = self.on_screen_part(x, y)
            if part is None:
                raise Failure(f'the window at ({x}, {y}) is wholly off the screen')
            left, top, shown_width, shown_height = part
            return (self.screenshot(x + left, y + top, shown_width, shown_height),
                    crop(expected, left, top, shown_width, shown_height, full_width))

        if wait_until(lambda: operator.eq(*shown_and_wanted()), timeout, interval):
            log(f'{label}: the window shows the expected picture')
            return window
        shown, wanted = shown_and_wanted()
        left, top, shown_width, shown_height = part
        count, box = differing_pixels(shown, wanted, shown_width)
        shown_path = os.path.join(self.work, f'{label}-shown.png')
        expected_path = os.path.join(self.work, f'{label}-expected.png')
        write_png(shown_path, shown, shown_width, shown_height)
        write_png(expected_path, wanted, shown_width, shown_height)
        raise Failure(f'{label}: {count} pixels differ, within columns {box[0] + left}..'
                      f'{box[2] + left} and rows {box[1] + top}..{box[3] + top}\n'
                      f'  shown:    {shown_path}\n  expected: {expected_path}')

    def steady_screenshot(self, x, y, pause=0.3, timeout=10):
        """A screenshot once two taken pause seconds apart are equal, or None when the picture
        still changes after timeout seconds."""
        def steady():
            first = self.screenshot(x, y)
            time.sleep(pause)
            return first if self.screenshot(x, y) == first else None
        return wait_until(steady, timeout, interval=0)


class XInput:
    """Input to the windows of an X server from other clients, as a person gives it: xdotool's
    pointer, buttons and keys, files dropped from another client, and another client's window
    over them. Mixed into a class of XWindows, whose display it drives."""

    def move_pointer(self, x, y):
        """Moves the pointer to a position on the screen."""
        self.x('xdotool', 'mousemove', '--sync', str(x), str(y))

    def button(self, action, number=1):
        """Presses (mousedown), releases (mouseup) or clicks (click) a mouse button where the
        pointer is; buttons 4 and 5 are the wheel's two directions."""
        self.x('xdotool', action, str(number))

    def press_keys(self, window, *keys):
        """Types keys into a window. Without a window manager the focus is set by hand; plain
        key events then reach the program as real input."""
        self.x('xdotool', 'windowfocus', '--sync', str(window))
        self.x('xdotool', 'key', *keys)

    def focused_window(self):
        return int(self.x('xdotool', 'getwindowfocus'))

    def drop_files(self, window, x, y, paths):
        """Drags files from another X client and drops them on the window at the screen
        position x, y, as a file manager does (XDND); returns when the window has taken the
        drop."""
        result = subprocess.run([sys.executable, XDND_DROP, str(window), str(x), str(y), *paths],
                                env=self.env(), stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, timeout=30)
        if result.returncode != 0:
            raise Failure(f'the drop failed: {result.stderr.decode(errors="replace").strip()}')

    def cover(self, x, y, width, height):
        """Maps a white window of another X client over this part of the screen, on top of the
        others and with the keyboard focus. It stays until the connection closes."""
        from Xlib import X
        connection = self.x_display()
        screen = connection.screen()
        window = screen.root.create_window(x, y, width, height, 0, X.CopyFromParent,
                                           background_pixel=screen.white_pixel,
                                           override_redirect=True)
        window.map()
        window.raise_window()
        window.set_input_focus(X.RevertToPointerRoot, X.CurrentTime)
        connection.sync()
        return window.id


class XMessages:
    """What a window manager sends to the windows of an X server and hears from them, for an X
    server that has none (Xvfb) or one whose requests are to be checked: the close request,
    the requests to make a window active or to move it, and the windows mapped. Mixed into a
    class of XWindows, on whose connection it listens."""

    def ask_to_close(self, window):
        """Asks the window to close as a window manager does: a WM_DELETE_WINDOW message,
        which the window must have listed in its WM_PROTOCOLS."""
        from Xlib import X, protocol
        connection = self.x_display()
        resource = connection.create_resource_object('window', window)
        delete = connection.intern_atom('WM_DELETE_WINDOW')
        listed = resource.get_wm_protocols() or []
        if delete not in listed:
            raise Failure(f'window {window} does not take WM_DELETE_WINDOW (its WM_PROTOCOLS: '
                          f'{[connection.get_atom_name(a) for a in listed]})')
        message = protocol.event.ClientMessage(
            window=resource, client_type=connection.intern_atom('WM_PROTOCOLS'),
            data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        resource.send_event(message, event_mask=0)
        connection.flush()

    def watch_activation(self):
        """From now on hears the requests of programs to make a window active
        (_NET_ACTIVE_WINDOW, sent to the root window for the window manager)."""
        from Xlib import X
        self.x_display().screen().root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.x_display().sync()

    def answer_activation(self):
        """Answers the activation requests heard since the last call as a window manager does,
        by giving the window the keyboard focus; the ids of the windows asked for. Xvfb has no
        window manager, and without one a native program cannot take the focus itself."""
        from Xlib import X
        connection = self.x_display()
        wanted = connection.intern_atom('_NET_ACTIVE_WINDOW')
        asked = []
        while connection.pending_events():
            event = connection.next_event()
            if event.type == X.ClientMessage and event.client_type == wanted:
                asked.append(event.window.id)
                event.window.set_input_focus(X.RevertToPointerRoot, X.CurrentTime)
        connection.sync()
        return asked

    def watch_client_messages(self):
        """From now on hears the messages that clients send to the root window for the window
        manager (_NET_ACTIVE_WINDOW, _NET_WM_MOVERESIZE)."""
        self.watch_activation()
        connection = self.x_display()
        while connection.pending_events():
            connection.next_event()

    def client_messages(self, name):
        """The messages of this type heard since watch_client_messages or the last call, as
        (window id, data) pairs."""
        from Xlib import X
        connection = self.x_display()
        connection.sync()
        wanted = connection.intern_atom(name)
        heard = []
        while connection.pending_events():
            event = connection.next_event()
            if event.type == X.ClientMessage and event.client_type == wanted:
                heard.append((event.window.id, list(event.data[1])))
        return heard

    def watch_maps(self):
        """From now on hears of every window that a client creates or maps at the top level
        (below the root window), where the windows of programs appear without a window
        manager."""
        from Xlib import X
        connection = self.x_display()
        connection.screen().root.change_attributes(event_mask=X.SubstructureNotifyMask)
        connection.sync()
        while connection.pending_events():
            connection.next_event()

    def windows_mapped(self):
        """The top-level windows created and those mapped since watch_maps or the last call,
        as two lists of window ids. The server has handled the requests of a client that has
        ended before it answers this one's."""
        from Xlib import X
        connection = self.x_display()
        connection.sync()
        created, mapped = [], []
        while connection.pending_events():
            event = connection.next_event()
            if event.type == X.CreateNotify:
                created.append(event.window.id)
            elif event.type == X.MapNotify:
                mapped.append(event.window.id)
        return created, mapped


class Session(XInput, XMessages, XWindows):
    """One X server, the processes started in it and, for the Windows executable, one Wine
    prefix (wine, a WinePrefix). A session made without a template prefix has no Wine: it runs
    native programs.

    scale is the k at which the program shows its picture (every pixel a k x k block); with
    dpi the desktop says so: the prefix's LogPixels for Wine, Xft.dpi in the X resources for
    native programs."""

    def __init__(self, work, template=None, width=800, height=600, scale=1, dpi=None):
        super().__init__(work, (width, height), scale)
        self.dpi = dpi
        self.processes = []
        self.groups = []  # process groups that processes started in sessions of their own lead
        self.server = XServer(width, height, dpi)
        self.wine = None
        os.makedirs(work, exist_ok=True)
        if template:
            self.wine = WinePrefix(os.path.join(work, 'prefix'), template, dpi)

    def __enter__(self):
        try:
            self.server.start()
            self.display = self.server.display
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exception):
        self.close()

    def env(self):
        if self.wine:
            return self.wine.env(self.display)
        return native_environment(self.display)

    def start_wine(self, exe, *arguments):
        """Starts a Windows program; the process is the program itself once Wine has loaded."""
        if not self.wine:
            raise Failure('this session has no Wine prefix')
        process = subprocess.Popen(['wine', exe, *arguments], env=self.env(),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(process)
        return process

    def run_wine(self, exe, *arguments, timeout=60):
        """Runs a Windows program to its end; its exit code and output."""
        if not self.wine:
            raise Failure('this session has no Wine prefix')
        process = subprocess.Popen(['wine', exe, *arguments], env=self.env(),
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.processes.append(process)
        output, _ = process.communicate(timeout=timeout)
        return process.returncode, output.decode(errors='replace')

    def start_native(self, program, *arguments, env=None, cwd=None, own_group=False,
                     stdout=None, stderr=None):
        """Starts a native program, by default on the session's X server with the environment
        of native programs there. stdout and stderr name files to keep what it writes there;
        without them stdout is dropped and stderr goes to the test's log. With own_group the
        program leads a new session and process group, whose number is its process id:
        whatever it starts stays in that group, and closing the session ends the whole
        group."""
        if env is None:
            env = native_environment(self.display)
        outputs = []
        try:
            for path, otherwise in ((stdout, subprocess.DEVNULL), (stderr, None)):
                outputs.append(open(path, 'wb') if path else otherwise)
            process = subprocess.Popen([program, *arguments], env=env, cwd=cwd,
                                       stdout=outputs[0], stderr=outputs[1],
                                       start_new_session=own_group)
        finally:
            for output in outputs:
                if output not in (None, subprocess.DEVNULL):
                    output.close()
        self.processes.append(process)
        if own_group:
            self.groups.append(process.pid)
        return process

    def start_window_manager(self):
        """Starts openbox on the session's X server and waits until it offers to move windows
        for their clients (_NET_WM_MOVERESIZE in _NET_SUPPORTED on the root window)."""
        from Xlib import Xatom
        process = subprocess.Popen(['openbox', '--sm-disable'], env=self.env(),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(process)
        connection = self.x_display()
        root = connection.screen().root
        supported = connection.intern_atom('_NET_SUPPORTED')
        wanted = connection.intern_atom('_NET_WM_MOVERESIZE')

        def offered():
            value = root.get_full_property(supported, Xatom.ATOM)
            return value is not None and wanted in value.value
        if not wait_until(offered, 15):
            raise Failure('openbox did not list _NET_WM_MOVERESIZE in _NET_SUPPORTED within '
                          '15 s')
        log('openbox runs and moves windows for their clients')

    def close(self):
        """Ends everything this session started: the Wine server of its prefix with all its
        processes, then each remaining process by id with the processes it started, then
        what is left of the process groups of programs started in sessions of their own, then
        the X server."""
        try:
            if self.wine:
                self.wine.end_processes()
        finally:
            for process in self.processes:
                if process.poll() is None:
                    kill(process_tree(process.pid))
                process.wait()
            self.processes = []
            for group in self.groups:
                # What a program in a session of its own left behind when it ended.
                kill(pid for pid, _, _ in group_members(group))
            self.groups = []
            self.close_x_display()
            self.server.stop()
            if self.wine:
                self.wine.remove()


def runs_executable(pid, exe):
    """Whether a process under Wine runs this .exe: Wine sets the arguments of the process that
    runs a Windows program to the program's path and its arguments. The process started as
    `wine EXE` is first the shell script or loader that finds Wine, with other arguments."""
    try:
        with open(f'/proc/{pid}/cmdline', 'rb') as cmdline:
            arguments = cmdline.read().rstrip(b'\0').split(b'\0')
    except OSError:
        return False
    program = arguments[0].decode(errors='replace').replace('\\', '/').rsplit('/', 1)[-1]
    return program.lower() == os.path.basename(exe).lower()


class WindowsProgram:
    """The Windows executable under Wine, each session with a prefix of its own."""

    home = 'windows'
    separator = '\\'
    # The snapshot tool's own title rule is the executable's: the name after the last '\'.
    snapshot_flags = ()
    # Wine gives the window the focus itself when the viewer brings it to the front.
    activated_by_window_manager = False

    def __init__(self, exe, template, send_close=None, scale=1):
        self.exe = exe
        self.template = template
        self.send_close = send_close
        # The executable takes its scale from the desktop's DPI, set in the prefix.
        self.scale = scale

    def session(self, work, width=None, height=None):
        """A session at the program's scale, its screen 800 x 600 times that unless given."""
        k = self.scale
        return Session(work, self.template, width or 800 * k, height or 600 * k, k,
                       dpi=96 * k if k != 1 else None)

    def start(self, session, *arguments):
        return session.start_wine(self.exe, *arguments)

    @staticmethod
    def path(session, path):
        """A file's path as the program takes it on its command line and in a drop."""
        return session.wine.windows_path(path)

    @staticmethod
    def reference(path):
        """How the snapshot tool is given the file at path so that its title shows what the
        program's title shows: its argument and the folder to run in. The tool cannot open
        the Windows path; the bare name in the file's folder gives the same base name."""
        return os.path.basename(path), os.path.dirname(os.path.abspath(path))

    def process_id(self, session, process, exe=None):
        """The id of the process that runs the .exe (the program's unless given) started as
        process: the process started, once Wine's loader has replaced the script that finds
        it, or else the one process of the prefix that runs the .exe."""
        exe = exe or self.exe
        if runs_executable(process.pid, exe):
            return process.pid
        found = [pid for pid in session.wine.processes() if runs_executable(pid, exe)]
        if len(found) != 1:
            raise Failure(f'{len(found)} processes of the prefix run {os.path.basename(exe)}, '
                          f'not one: {found}')
        return found[0]

    def viewer_processes(self, session, process):
        """The processes that are the viewer, and the other processes of its session."""
        pid = self.process_id(session, process)
        return [pid], [p for p in session.wine.processes() if p != pid]

    def ask_to_close(self, session, window):
        """The system's close request: WM_CLOSE posted by another Windows program."""
        if not self.send_close:
            raise Failure('no send_close program: give --send-close')
        code, output = session.run_wine(self.send_close)
        if code != 0:
            raise Failure(f'send_close failed with exit code {code}: {output.strip()}')


class NativeProgram:
    """The native program on SDL2, run directly on the session's X server."""

    home = 'native'
    separator = '/'
    # The title's folder part ends at '/'.
    snapshot_flags = ('--native',)
    # Brought to the front, the window asks the window manager for the focus; SDL2 on X11
    # sets no focus itself.
    activated_by_window_manager = True

    def __init__(self, program, scale=1, desktop_scale=False):
        if not program or not os.access(program, os.X_OK):
            raise Failure(f'no native program at "{program}": build the native preset first')
        self.program = program
        # The program is told its scale with --scale, or with desktop_scale it finds it in the
        # X resources (Xft.dpi).
        self.scale = scale
        self.desktop_scale = desktop_scale

    def session(self, work, width=None, height=None):
        """A session at the program's scale, its screen 800 x 600 times that unless given."""
        k = self.scale
        return Session(work, None, width or 800 * k, height or 600 * k, k,
                       dpi=96 * k if self.desktop_scale else None)

    def start(self, session, *arguments, program=None, **settings):
        """Starts the program, or a copy of it at program; settings are those of
        Session.start_native."""
        if self.scale != 1 and not self.desktop_scale:
            arguments = ('--scale', str(self.scale), *arguments)
        return session.start_native(program or self.program, *arguments, **settings)

    @staticmethod
    def path(session, path):
        return os.path.abspath(path)

    @staticmethod
    def reference(path):
        """The snapshot tool opens the very path the program is given."""
        return os.path.abspath(path), None

    @staticmethod
    def process_id(session, process):
        """The id of the viewer's process: the one started."""
        return process.pid

    @staticmethod
    def viewer_processes(session, process):
        """The viewer and the processes it started; nothing else runs in its session."""
        return process_tree(process.pid), []

    @staticmethod
    def ask_to_close(session, window):
        """The window manager's close request."""
        session.ask_to_close(window)
