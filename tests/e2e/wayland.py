"""Runs the native program under a real Wayland compositor and looks at it: weston with its X11
backend, inside a private Xvfb.

weston's output is an X window on the Xvfb display, so a screenshot of the X screen there shows
what the compositor shows, and xdotool on that display is weston's pointer and keyboard. The
compositor places the viewer's window where it likes: the viewer is found by searching the
output for its picture, and its place is given in output positions from then on.

weston's X11 backend moves its own pointer by the difference between two X pointer positions,
and sets it outright only when the X pointer enters its output window. So every press starts
by leaving the output into the margin of the X screen around it and coming back in at the
target, and moves with a button held are relative. From a press until it next draws, weston
holds the X pointer inside its output (see warp). weston paints its pointer into the output:
before a screenshot the pointer is parked in a corner of the output away from the viewer, and
a picture taken while a button is held leaves the pointer's box out of the comparison.
"""

import functools
import glob
import os
import shutil
import tempfile
import time

from harness import (WINDOW_HEIGHT, WINDOW_WIDTH, Failure, Session, crop, differing_pixels,
                     enlarged, log, native_environment, wait_until, write_png)

# The X screen, and weston's output inside it at its top-left corner: the margin right of and
# below the output is where the pointer leaves it.
SCREEN = (1100, 800)
OUTPUT = (1000, 700)
SOCKET = 'marbelquintorvex-wayland'
# The desktop shell's panel along the top of the output, over the windows.
PANEL_HEIGHT = 32
# weston names its output window only in _NET_WM_NAME, "Weston Compositor - screen0".
OUTPUT_TITLE = 'Weston Compositor'
# The programs the session needs.
TOOLS = ('Xvfb', 'weston', 'xdotool')
X11_BACKEND = '/usr/lib/*/libweston-*/x11-backend.so'

# weston's own settings, whatever the user's weston.ini says: nothing fades in or out, so that
# the output is still once the desktop is drawn and a window shows at once; and keys do not
# repeat (a rate of 0), as on the private X server, so that a key held while a case looks at
# the window is one press however long the look takes.
WESTON_INI = """\
[core]
idle-time=0

[keyboard]
repeat-rate=0

[shell]
startup-animation=none
animation=none
close-animation=none
focus-animation=none
"""

# How far from the viewer's rectangle the parked pointer's hot spot stays: the pointer's
# picture reaches right of and below it.
POINTER_ROOM = 48


def missing_tools():
    """What the session needs that this machine lacks."""
    missing = [tool for tool in TOOLS if shutil.which(tool) is None]
    if not glob.glob(X11_BACKEND):
        missing.append(f"weston's X11 backend ({X11_BACKEND})")
    return missing


@functools.lru_cache(maxsize=8)
def enlarge(pixels, width, height, scale):
    """A picture of raw RGB enlarged by a whole number: every pixel a scale x scale block.
    Kept for the next look: a wait enlarges the same picture every time it looks."""
    return enlarged(pixels, scale, width)


def telling_row(pixels, width, height):
    """The row of a picture, among every eighth, where the colour changes most often along
    it: searched for first, it is found at few places that are not the picture."""
    def changes(row):
        line = pixels[row * width * 3:(row + 1) * width * 3]
        return sum(line[i:i + 3] != line[i + 3:i + 6] for i in range(0, len(line) - 3, 3))
    return max(range(0, height, 8), key=changes)


def find_picture(shot, shot_width, shot_height, picture, width=WINDOW_WIDTH,
                 height=WINDOW_HEIGHT, scale=1):
    """Where a picture of raw RGB, width x height, lies whole in a screenshot, enlarged by
    scale, as the position of its top-left corner; None when it is nowhere."""
    picture = enlarge(picture, width, height, scale)
    width, height = width * scale, height * scale
    row = telling_row(picture, width, height)
    needle = picture[row * width * 3:(row + 1) * width * 3]
    start = shot.find(needle)
    while start >= 0:
        x, y = (start // 3) % shot_width, (start // 3) // shot_width - row
        if (start % 3 == 0 and x + width <= shot_width and 0 <= y <= shot_height - height
                and crop(shot, x, y, width, height, shot_width) == picture):
            return x, y
        start = shot.find(needle, start + 1)
    return None


def row_places(shot, shot_width, picture, width, row, most=10):
    """The places of the picture's top-left corner that the picture's row gives wherever it
    lies in a screenshot, at most that many."""
    needle = picture[row * width * 3:(row + 1) * width * 3]
    places = []
    start = shot.find(needle)
    while start >= 0 and len(places) < most:
        if start % 3 == 0 and (start // 3) % shot_width + width <= shot_width:
            places.append(((start // 3) % shot_width, (start // 3) // shot_width - row))
        start = shot.find(needle, start + 1)
    return places


def blacked_out(pixels, width, box, scale=1):
    """A picture of raw RGB, width pixels wide, with a box of it (left, top, right, bottom,
    in pixels before the enlargement by scale, the edges included) black; the picture itself
    when box is None."""
    if box is None:
        return pixels
    height = len(pixels) // (3 * width)
    left, top = max(0, box[0] * scale), max(0, box[1] * scale)
    right, bottom = min(width, (box[2] + 1) * scale), min(height, (box[3] + 1) * scale)
    if left >= right or top >= bottom:
        return pixels
    out = bytearray(pixels)
    black = bytes(3 * (right - left))
    for row in range(top, bottom):
        out[(row * width + left) * 3:(row * width + right) * 3] = black
    return bytes(out)


def wayland_environment(socket, runtime, extra=None):
    """The environment of a client of the compositor: its socket, the runtime folder that
    holds it, SDL's Wayland driver, and no X display to fall back to."""
    env = dict(os.environ, WAYLAND_DISPLAY=socket, XDG_RUNTIME_DIR=runtime,
               SDL_VIDEODRIVER='wayland')
    for name in ('DISPLAY', 'WINEPREFIX'):
        env.pop(name, None)
    env.update(extra or {})
    return env


class WaylandSession(Session):
    """One Xvfb, weston on it with its X11 backend and desktop shell, and the Wayland clients
    started in it. extra_env is added to the environment of every client; scale is the whole
    number by which the viewer's pictures are shown enlarged."""

    def __init__(self, work, extra_env=None, screen=SCREEN, output=OUTPUT, scale=1,
                 output_scale=1):
        super().__init__(work, None, *screen)
        self.output_size = output  # in the output's pixels
        self.output_scale = output_scale  # weston's --scale: pixels per unit of its desktop
        self.scale = scale
        self.extra_env = dict(extra_env or {})
        self.runtime = None
        self.compositor = None
        self.output_window = None
        self.origin = None  # the output's top-left corner on the X screen

    def __enter__(self):
        super().__enter__()
        try:
            self.start_compositor()
        except BaseException:
            self.close()
            raise
        return self

    def start_compositor(self):
        # A private runtime folder (0700, as mkdtemp makes it) for weston's socket; it lies
        # outside the work folder to keep the socket's path short.
        self.runtime = tempfile.mkdtemp(prefix='marbelquintorvex-wayland-')
        config = os.path.join(self.work, 'weston.ini')
        with open(config, 'w') as out:
            out.write(WESTON_INI)
        env = native_environment(self.display)
        env['XDG_RUNTIME_DIR'] = self.runtime
        width, height = self.output_size
        log_path = os.path.join(self.work, 'weston.log')
        started = time.monotonic()
        # In a session of its own: the shell and the keyboard it starts end with it.
        self.compositor = self.start_native(
            'weston', '--backend=x11-backend.so', '--use-pixman', f'--socket={SOCKET}',
            '--idle-time=0', f'--width={width // self.output_scale}',
            f'--height={height // self.output_scale}', f'--scale={self.output_scale}',
            f'--config={config}',
            env=env, own_group=True, stderr=log_path)
        socket = os.path.join(self.runtime, SOCKET)
        wait_until(lambda: os.path.exists(socket) or self.compositor.poll() is not None, 30)
        if self.compositor.poll() is not None:
            raise Failure(f'weston ended with exit code {self.compositor.returncode} (see '
                          f'{log_path})')
        if not os.path.exists(socket):
            raise Failure(f'weston made no socket {socket} within 30 s (see {log_path})')
        self.output_window = self.find_output_window()
        x, y, shown_width, shown_height = self.geometry(self.output_window)
        if (shown_width, shown_height) != (width, height):
            raise Failure(f"weston's output window is {shown_width} x {shown_height}, not "
                          f'{width} x {height}')
        if x + width >= self.screen[0] or y + height >= self.screen[1]:
            raise Failure(f"weston's output window at ({x}, {y}) leaves no margin of the X "
                          'screen right of and below it')
        self.origin = (x, y)
        self.park()
        self.focus_output()
        if not self.desktop_still():
            raise Failure('the desktop is not drawn, or still changes, 30 s after weston started')
        log(f'weston on {self.display}: output {width} x {height} at ({x}, {y}), desktop drawn '
            f'after {time.monotonic() - started:.2f} s')

    def find_output_window(self, timeout=30):
        """The X window that is weston's output."""
        def output_windows():
            root = self.x_display().screen().root
            return [child.id for child in root.query_tree().children
                    if (self.window_title(child) or '').startswith(OUTPUT_TITLE)]
        found = wait_until(output_windows, timeout)
        if not found:
            raise Failure(f'weston showed no output window "{OUTPUT_TITLE} ..." within '
                          f'{timeout} s')
        if len(found) != 1:
            raise Failure(f'weston shows {len(found)} output windows: {found}')
        return found[0]

    def desktop_still(self, pause=0.5, timeout=30):
        """Waits until the desktop is drawn (the output is not of one colour) and two
        screenshots pause seconds apart are equal."""
        def still():
            first = self.output_shot()
            if len(set(first[i:i + 3] for i in range(0, len(first), 3 * 997))) < 2:
                time.sleep(0.1)
                return False
            time.sleep(pause)
            return self.output_shot() == first
        return wait_until(still, timeout, interval=0)

    def client_env(self):
        """The environment of the session's Wayland clients."""
        return wayland_environment(SOCKET, self.runtime, self.extra_env)

    def start_client(self, program, *arguments, **settings):
        """Starts a Wayland client of the compositor; settings are those of start_native."""
        return self.start_native(program, *arguments, env=self.client_env(), **settings)

    def output_shot(self):
        """The output's pixels as raw RGB."""
        return self.screenshot(*self.origin, *self.output_size)

    def viewer_size(self):
        """The size of the viewer's rectangle on the output."""
        return WINDOW_WIDTH * self.scale, WINDOW_HEIGHT * self.scale

    def locate(self, picture):
        """Where the output shows the viewer's picture (663 x 506, enlarged by the session's
        scale), as the output position of its top-left corner; None when it shows it nowhere.
        """
        return find_picture(self.output_shot(), *self.output_size, picture, scale=self.scale)

    def nowhere(self, picture, label, when):
        """The failure of a search for the viewer's picture, saying where the output shows its
        most telling row and how much of the picture differs there; the output and the picture
        are saved as PNGs."""
        shot = self.output_shot()
        wanted = enlarge(picture, WINDOW_WIDTH, WINDOW_HEIGHT, self.scale)
        width, height = self.viewer_size()
        shot_path = os.path.join(self.work, f'{label}-output.png')
        expected_path = os.path.join(self.work, f'{label}-expected.png')
        write_png(shot_path, shot, *self.output_size)
        write_png(expected_path, wanted, width, height)
        row = telling_row(wanted, width, height)
        near = ''
        for x, y in row_places(shot, self.output_size[0], wanted, width, row):
            if 0 <= y <= self.output_size[1] - height:
                count, _ = differing_pixels(crop(shot, x, y, width, height, self.output_size[0]),
                                            wanted, width)
                near += f'\n  at {(x, y)} its row {row} is shown, and {count} pixels differ'
        return Failure(f'{label}: the output shows the expected picture nowhere {when}{near}\n'
                       f'  output:   {shot_path}\n  expected: {expected_path}')

    def shown_at(self, place, hidden=None):
        """The viewer's rectangle at place of the output, as raw RGB; hidden is a box of it
        (left, top, right, bottom, in the viewer's pixels) that is blacked out."""
        return blacked_out(crop(self.output_shot(), *place, *self.viewer_size(),
                                self.output_size[0]), self.viewer_size()[0], hidden, self.scale)

    def expect_shown(self, place, picture, label, timeout=5, hidden=None, interval=0.05):
        """Waits until the viewer's rectangle at place shows exactly the picture, but for the
        box hidden (see shown_at). On a mismatch the last screenshot of it and the expected
        picture are saved as PNGs."""
        width, height = self.viewer_size()
        wanted = blacked_out(enlarge(picture, WINDOW_WIDTH, WINDOW_HEIGHT, self.scale), width,
                             hidden, self.scale)
        if wait_until(lambda: self.shown_at(place, hidden) == wanted, timeout, interval):
            log(f'{label}: the viewer shows the expected picture'
                + (f' but for the box {hidden}' if hidden else ''))
            return
        shown = self.shown_at(place, hidden)
        count, box = differing_pixels(shown, wanted, width)
        shown_path = os.path.join(self.work, f'{label}-shown.png')
        expected_path = os.path.join(self.work, f'{label}-expected.png')
        write_png(shown_path, shown, width, height)
        write_png(expected_path, wanted, width, height)
        elsewhere = self.locate(picture)
        raise Failure(f'{label}: at {place} of the output {count} pixels differ, within columns '
                      f'{box[0]}..{box[2]} and rows {box[1]}..{box[3]}'
                      + (f'; the whole picture is shown at {elsewhere}' if elsewhere else '') +
                      f'\n  shown:    {shown_path}\n  expected: {expected_path}')

    def still_shown(self, place, pause=0.3, timeout=10):
        """The viewer's rectangle at place once two screenshots pause seconds apart are
        equal, or None when it still changes after timeout seconds."""
        def still():
            first = self.shown_at(place)
            time.sleep(pause)
            return first if self.shown_at(place) == first else None
        return wait_until(still, timeout, interval=0)

    def point(self, place, wx, wy):
        """The X screen position of the viewer's pixel wx, wy when it is at place."""
        return (self.origin[0] + place[0] + wx * self.scale,
                self.origin[1] + place[1] + wy * self.scale)

    def pointer(self):
        """Where the X pointer is on the X screen."""
        reply = self.x_display().screen().root.query_pointer()
        return reply.root_x, reply.root_y

    def warp(self, x, y, tries=5):
        """Moves the X pointer to x, y of the X screen and waits until it is there. weston's
        X11 backend holds the X pointer inside its output from a press until it has sent the
        ungrab of the release, which it may keep until it next draws: the first move out of
        the output stops at its edge, which makes weston draw, and the next one gets out."""
        for _ in range(tries):
            self.x('xdotool', 'mousemove', str(x), str(y))
            if wait_until(lambda: self.pointer() == (x, y), 0.5, interval=0.01):
                return
        raise Failure(f'the X pointer does not go to ({x}, {y}): it stays at {self.pointer()}')

    def enter(self, x, y):
        """Sets weston's pointer to the output position x, y: the X pointer leaves the output
        into the margin and comes back in there."""
        width, height = self.output_size
        if not (0 <= x < width and 0 <= y < height):
            raise Failure(f'({x}, {y}) is not on the {width} x {height} output')
        self.warp(self.origin[0] + width + (self.screen[0] - self.origin[0] - width) // 2,
                  self.origin[1] + height + (self.screen[1] - self.origin[1] - height) // 2)
        self.warp(self.origin[0] + x, self.origin[1] + y)

    def enter_viewer(self, place, wx, wy):
        """Sets weston's pointer over the viewer's pixel wx, wy when it is at place."""
        x, y = self.point(place, wx, wy)
        self.enter(x - self.origin[0], y - self.origin[1])

    def move_by(self, dx, dy):
        """Moves the pointer by dx, dy output pixels, as weston's X11 backend follows it while
        a button is held."""
        x, y = self.pointer()
        target = (x + dx, y + dy)
        self.x('xdotool', 'mousemove_relative', '--', str(dx), str(dy))
        if not wait_until(lambda: self.pointer() == target, 2, interval=0.01):
            raise Failure(f'moved by ({dx}, {dy}), the X pointer went to {self.pointer()}, not '
                          f'to {target}')

    def wait_for_move(self, place, picture, hidden, timeout=10):
        """After a press that moves the window, with the button held: waits until weston moves
        the window with the pointer. weston begins the move when the viewer asks for it, which
        is when the viewer has read the press, and then moves the window at the pointer's next
        motion: a motion that comes first is not a move, and the window would stay where it is
        until another. So the pointer goes one pixel right and back until the window followed
        it there; place is the window's place, picture what it shows but for the box hidden
        (see shown_at)."""
        width = self.viewer_size()[0]
        wanted = blacked_out(enlarge(picture, WINDOW_WIDTH, WINDOW_HEIGHT, self.scale), width,
                             hidden, self.scale)
        moved = (place[0] + 1, place[1])
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.move_by(1, 0)
            followed = wait_until(lambda: self.shown_at(moved, hidden) == wanted, 0.5)
            self.move_by(-1, 0)
            if followed:
                return
        raise Failure(f'the window at {place} of the output followed the pointer not once '
                      f'within {timeout} s of the press: weston began no move')

    def park(self, place=None):
        """Puts weston's pointer in a bottom corner of the output that is away from the
        viewer's rectangle at place (anywhere when place is None)."""
        width, height = self.output_size
        corners = [(width - 1, height - 1), (0, height - 1)]
        if place is not None:
            vw, vh = self.viewer_size()
            left, top = place[0] - POINTER_ROOM, place[1] - POINTER_ROOM
            right, bottom = place[0] + vw + POINTER_ROOM, place[1] + vh + POINTER_ROOM
            corners = [(x, y) for x, y in corners
                       if not (left <= x < right and top <= y < bottom)]
            if not corners:
                raise Failure(f'the viewer at {place} leaves no bottom corner of the output '
                              'free for the pointer')
        self.enter(*corners[0])

    def focus_output(self):
        """Gives weston's output window the X keyboard focus, where weston hears the keys. The
        session does it once, before any client starts: a key sent right after the focus came
        was now and then lost (1 in 10 cases that pressed one at once), never one sent later."""
        self.x('xdotool', 'windowfocus', '--sync', str(self.output_window))

    def close(self):
        try:
            super().close()
        finally:
            if self.runtime:
                shutil.rmtree(self.runtime, ignore_errors=True)
                self.runtime = None


def time_to_first_window(session, program, picture, *arguments, timeout=15, **settings):
    """Starts the program as a client of the session and measures the time from its start
    until its first picture is on the output. Returns the seconds, the longest gap between two
    looks at the output (how close the figure is), the process and the picture's place. The
    picture is the snapshot tool's of the same start-up; settings are those of start_native."""
    started = time.monotonic()
    process = session.start_client(program, *arguments, **settings)
    looked, gap = started, 0.0
    while True:
        place = session.locate(picture)
        now = time.monotonic()
        gap, looked = max(gap, now - looked), now
        if place:
            return now - started, gap, process, place
        if process.poll() is not None:
            raise session.nowhere(picture, 'start', 'before the program ended with exit code '
                                  f'{process.returncode}')
        if now - started > timeout:
            raise session.nowhere(picture, 'start', f'{timeout} s after the program started')
