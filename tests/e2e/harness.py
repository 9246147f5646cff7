"""Runs the Windows executable under Wine inside a private X server and looks at it.

A Session owns one Xvfb server on a free display, one Wine prefix of its own (a copy of the
build's template prefix) and every process started through it; closing the session ends them
all by process id. Screenshots are raw RGB bytes, 3 per pixel, top row first, the same form
that the snapshot tool's PNGs are read into, so that pictures compare byte for byte.
"""

import fcntl
import os
import re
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

# The XDND drag source that drops files on a window.
XDND_DROP = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'xdnd_drop.py')

# The most an X client (xdotool, xwininfo) may take; xdotool mousemove --sync to where the
# pointer already is waits for a move that never comes.
X_CLIENT_TIMEOUT = 30

# ImageMagick's own tools, by full path: another "convert" may come first on PATH.
IMPORT = '/usr/bin/import'
CONVERT = '/usr/bin/convert'


class Failure(Exception):
    """A check of a test case did not hold."""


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


def snapshot(tool, output, arguments=(), events=(), cwd=None):
    """The snapshot tool's picture of a start-up with these command-line arguments and input
    events, as raw RGB."""
    if not tool or not os.access(tool, os.X_OK):
        raise Failure(f'no snapshot tool at "{tool}": build the native preset first')
    command = [tool, output]
    for argument in arguments:
        command += ['--arg', argument]
    subprocess.run(command + list(events), check=True, cwd=cwd, stdout=subprocess.DEVNULL)
    return read_png(output)


def snapshots(tool, folder, arguments, event_lists, cwd=None):
    """The snapshot tool's pictures for several lists of events, as raw RGB, one for each list:
    the tool runs once per list, all at the same time, and one conversion reads them all."""
    if not tool or not os.access(tool, os.X_OK):
        raise Failure(f'no snapshot tool at "{tool}": build the native preset first')
    paths, runs = [], []
    for number, events in enumerate(event_lists):
        path = os.path.join(folder, f'candidate-{number}.png')
        command = [tool, path]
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


class Session:
    """One X server, one Wine prefix and the processes started in them."""

    def __init__(self, work, template, width=800, height=600):
        self.work = work
        self.prefix = os.path.join(work, 'prefix')
        self.screen = (width, height)
        self.processes = []
        self.xvfb = None
        self.display = None
        self.x_client = None
        os.makedirs(work, exist_ok=True)
        ensure_template_prefix(template)
        self.end_prefix_processes()  # left over from an interrupted run of this case
        copy_prefix(template, self.prefix)

    def __enter__(self):
        try:
            self.start_x_server()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exception):
        self.close()

    def start_x_server(self):
        # Xvfb takes the first free display and writes its number once it accepts clients.
        # Without auto-repeat (-r) a key held down by a test sends one press however long the
        # test takes to look at the window.
        read_end, write_end = os.pipe()
        width, height = self.screen
        self.xvfb = subprocess.Popen(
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

    def env(self):
        return wine_environment(self.prefix, self.display)

    def start_wine(self, exe, *arguments):
        """Starts a Windows program; the process is the program itself once Wine has loaded."""
        process = subprocess.Popen(['wine', exe, *arguments], env=self.env(),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(process)
        return process

    def run_wine(self, exe, *arguments, timeout=60):
        """Runs a Windows program to its end; its exit code and output."""
        process = subprocess.Popen(['wine', exe, *arguments], env=self.env(),
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.processes.append(process)
        output, _ = process.communicate(timeout=timeout)
        return process.returncode, output.decode(errors='replace')

    def windows_path(self, path):
        result = subprocess.run(['winepath', '-w', os.path.abspath(path)], env=self.env(),
                                check=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        return result.stdout.decode().strip()

    def x(self, *command, check=True):
        """Runs an X client (xdotool, xwininfo) on this session's display; its output."""
        try:
            result = subprocess.run(command, env=self.env(), stdout=subprocess.PIPE,
                                    stderr=subprocess.DEVNULL, timeout=X_CLIENT_TIMEOUT)
        except subprocess.TimeoutExpired:
            raise Failure(f'{" ".join(command)} did not end within {X_CLIENT_TIMEOUT} s')
        if check and result.returncode != 0:
            raise Failure(f'{" ".join(command)} failed with exit code {result.returncode}')
        return result.stdout.decode()

    def visible_windows(self, name):
        """Ids of the mapped windows with exactly this name."""
        output = self.x('xdotool', 'search', '--onlyvisible', '--name', f'^{re.escape(name)}$',
                        check=False)
        return [int(line) for line in output.split()]

    def find_window(self, name=WINDOW_NAME, timeout=30):
        found = wait_until(lambda: self.visible_windows(name), timeout)
        if not found:
            raise Failure(f'no window named "{name}" within {timeout} s')
        return found[0]

    def geometry(self, window):
        """Position on the screen and size of a window: x, y, width, height."""
        info = self.x('xwininfo', '-id', str(window))
        values = {}
        for key in ('Absolute upper-left X', 'Absolute upper-left Y', 'Width', 'Height'):
            match = re.search(rf'^\s*{key}:\s*(-?\d+)', info, re.MULTILINE)
            if not match:
                raise Failure(f'xwininfo gave no "{key}" for window {window}')
            values[key] = int(match.group(1))
        return (values['Absolute upper-left X'], values['Absolute upper-left Y'],
                values['Width'], values['Height'])

    def screenshot(self, x, y, width=WINDOW_WIDTH, height=WINDOW_HEIGHT):
        pixels = subprocess.run(
            [IMPORT, '-window', 'root', '-crop', f'{width}x{height}+{x}+{y}', '-depth', '8',
             'rgb:-'], env=self.env(), check=True, stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL).stdout
        if len(pixels) != width * height * 3:
            raise Failure(f'the screenshot has {len(pixels)} bytes, not {width} x {height} '
                          'pixels: is the window inside the screen?')
        return pixels

    def expect_picture(self, window, expected, label, timeout=15, interval=0.1):
        """Waits until the window shows exactly the expected pixels. On a mismatch the last
        screenshot and the expected picture are saved as PNGs in the work folder."""
        x, y, width, height = self.geometry(window)
        if (width, height) != (WINDOW_WIDTH, WINDOW_HEIGHT):
            raise Failure(f'the window is {width} x {height}, not {WINDOW_WIDTH} x '
                          f'{WINDOW_HEIGHT}')
        if wait_until(lambda: self.screenshot(x, y) == expected, timeout, interval):
            log(f'{label}: the window shows the expected picture')
            return
        shown = self.screenshot(x, y)
        count, box = differing_pixels(shown, expected)
        shown_path = os.path.join(self.work, f'{label}-shown.png')
        expected_path = os.path.join(self.work, f'{label}-expected.png')
        write_png(shown_path, shown)
        write_png(expected_path, expected)
        raise Failure(f'{label}: {count} pixels differ, within columns {box[0]}..{box[2]} and '
                      f'rows {box[1]}..{box[3]}\n  shown:    {shown_path}\n'
                      f'  expected: {expected_path}')

    def steady_screenshot(self, x, y, pause=0.3, timeout=10):
        """A screenshot once two taken pause seconds apart are equal, or None when the picture
        still changes after timeout seconds."""
        def steady():
            first = self.screenshot(x, y)
            time.sleep(pause)
            return first if self.screenshot(x, y) == first else None
        return wait_until(steady, timeout, interval=0)

    def move_pointer(self, x, y):
        """Moves the pointer to a position on the screen."""
        self.x('xdotool', 'mousemove', '--sync', str(x), str(y))

    def button(self, action, number=1):
        """Presses (mousedown), releases (mouseup) or clicks (click) a mouse button where the
        pointer is; buttons 4 and 5 are the wheel's two directions."""
        self.x('xdotool', action, str(number))

    def focused_window(self):
        return int(self.x('xdotool', 'getwindowfocus'))

    def cover(self, x, y, width, height):
        """Maps a white window of another X client over this part of the screen, on top of the
        others and with the keyboard focus. It stays until the session ends."""
        from Xlib import X, display
        if self.x_client is None:
            self.x_client = display.Display(self.display)
        screen = self.x_client.screen()
        window = screen.root.create_window(x, y, width, height, 0, X.CopyFromParent,
                                           background_pixel=screen.white_pixel,
                                           override_redirect=True)
        window.map()
        window.raise_window()
        window.set_input_focus(X.RevertToPointerRoot, X.CurrentTime)
        self.x_client.sync()
        return window.id

    def drop_files(self, window, x, y, paths):
        """Drags files from another X client and drops them on the window at the screen
        position x, y, as a file manager does (XDND); returns when the window has taken the
        drop."""
        result = subprocess.run([sys.executable, XDND_DROP, str(window), str(x), str(y), *paths],
                                env=self.env(), stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, timeout=30)
        if result.returncode != 0:
            raise Failure(f'the drop failed: {result.stderr.decode(errors="replace").strip()}')

    def press_keys(self, window, *keys):
        """Types keys into a window. Without a window manager the focus is set by hand; plain
        key events then reach the program as real input."""
        self.x('xdotool', 'windowfocus', '--sync', str(window))
        self.x('xdotool', 'key', *keys)

    def prefix_processes(self):
        """Process ids of everything running in this session's Wine prefix, its server
        included: Wine passes the environment on to every process it starts."""
        marker = f'WINEPREFIX={self.prefix}'.encode()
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

    def end_prefix_processes(self):
        """Ends the Wine server of this session's prefix and every process still running in
        the prefix, and waits until they are gone: a server left running would be found by
        the next prefix that gets the same inode number."""
        if os.path.isdir(self.prefix):
            subprocess.run(['wineserver', '-k'], env=self.env(), stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
        for _ in range(50):
            remaining = self.prefix_processes()
            if not remaining:
                return
            for pid in remaining:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            time.sleep(0.1)
        raise Failure(f'processes {remaining} of the prefix {self.prefix} do not end')

    def close(self):
        """Ends everything this session started: the Wine server of its prefix with all its
        processes, then each remaining process by id, then the X server."""
        try:
            self.end_prefix_processes()
        finally:
            for process in self.processes:
                if process.poll() is None:
                    process.kill()
                process.wait()
            self.processes = []
            if self.x_client is not None:
                self.x_client.close()
                self.x_client = None
            if self.xvfb is not None:
                # Asked to end, Xvfb removes its lock file and socket.
                self.xvfb.terminate()
                try:
                    self.xvfb.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    self.xvfb.kill()
                    self.xvfb.wait()
                self.xvfb = None
            shutil.rmtree(self.prefix, ignore_errors=True)
