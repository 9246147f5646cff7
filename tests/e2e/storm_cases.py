"""The storm: 500 random inputs from one seed, keys, buttons, the wheel and pointer moves inside
and outside the window, that the viewer must come through, still answering as it should."""

import os
import random
import time

from common import BOTH, expect, expect_ended, file_snapshot, numbered_lines, start_viewer
from harness import WINDOW_HEIGHT, WINDOW_WIDTH, Failure, log, wait_until


# The storm's screen leaves room around the window for the pointer to be outside it.
STORM_SCREEN = (1280, 1024)
STORM_EVENTS = 500
# The viewer's keys and others; no Escape, which ends the viewer, and no Alt or F10, which
# start the system's menu and window keys (Alt+F4 closes the window).
STORM_KEYS = ['Up', 'Down', 'Prior', 'Next', 'Home', 'End', 'Left', 'Right', 'Return', 'space',
              'Tab', 'BackSpace', 'Delete', 'Insert', 'a', 'Z', '5', 'F1', 'F5', 'Shift_L',
              'Control_L']
# Pressed and released: left, middle, right, back and forward. Clicked: the wheel up and down,
# and left and right.
STORM_BUTTONS = [1, 2, 3, 8, 9]
STORM_WHEEL = [4, 5, 6, 7]
STORM_KINDS = [('key-down', 12), ('key-up', 10), ('key', 12), ('button-down', 9),
               ('button-up', 9), ('wheel', 10), ('move-inside', 26), ('move-outside', 12)]
# While the left button is down the window may be moving with the pointer: the pointer then
# goes only where the window stays this far inside the screen.
STORM_MARGIN = 60


def inside_close_gadget(x, y, window):
    wx, wy, _, _ = window
    return 0 <= x - wx <= 17 and 0 <= y - wy <= 21


def on_screen_part(window, left=0, top=0, right=WINDOW_WIDTH - 1, bottom=WINDOW_HEIGHT - 1):
    """The part of the window's rectangle left..right, top..bottom (window positions) that is
    on the storm's screen, in screen positions; None when none of it is."""
    x, y, _, _ = window
    box = (max(x + left, 0), max(y + top, 0), min(x + right, STORM_SCREEN[0] - 1),
           min(y + bottom, STORM_SCREEN[1] - 1))
    return box if box[0] <= box[2] and box[1] <= box[3] else None


def wholly_on_screen(window):
    x, y, width, height = window
    return 0 <= x <= STORM_SCREEN[0] - width and 0 <= y <= STORM_SCREEN[1] - height


class Storm:
    """Random input from one seed: keys, wheel and buttons pressed and released, pointer moves
    inside and outside the window. It keeps to what the viewer must survive: it never ends
    a press of the close gadget on the gadget, and keeps a moving window on the screen. Every
    xdotool command, and where the window was after each event, is kept in record."""

    def __init__(self, session, window, seed):
        self.session = session
        self.window = window
        self.random = random.Random(seed)
        self.keys_down = []
        self.buttons_down = []
        self.move_start = None  # the pointer and the window where the left button went down
        self.record = []

    def xdotool(self, *arguments):
        self.record.append(' '.join(str(a) for a in arguments))
        self.session.x('xdotool', *(str(a) for a in arguments))

    def geometry(self):
        return self.session.geometry(self.window)

    def pointer(self):
        output = self.session.x('xdotool', 'getmouselocation', '--shell')
        values = dict(line.split('=', 1) for line in output.split())
        return int(values['X']), int(values['Y'])

    def move(self, x, y):
        if self.move_start is not None:
            (px, py), (wx, wy, width, height) = self.move_start
            x = self.keep_window_inside(x, px, wx, width, STORM_SCREEN[0])
            y = self.keep_window_inside(y, py, wy, height, STORM_SCREEN[1])
        self.xdotool('mousemove', min(max(x, 0), STORM_SCREEN[0] - 1),
                     min(max(y, 0), STORM_SCREEN[1] - 1))

    @staticmethod
    def keep_window_inside(target, pressed, window, size, screen):
        # A moving window keeps its place under the pointer.
        lowest = pressed - window + STORM_MARGIN
        highest = pressed - window + screen - size - STORM_MARGIN
        return min(max(target, lowest), highest)

    def press(self, button):
        if button == 1:
            self.move_start = (self.pointer(), self.geometry())
        self.xdotool('mousedown', button)
        self.buttons_down.append(button)
        if button == 1:
            # A move right after the press can reach the viewer before it.
            time.sleep(0.1)

    def release(self, button):
        if button == 1:
            window = self.geometry()
            x, y = self.pointer()
            if inside_close_gadget(x, y, window):
                # Released there, a press of the close gadget ends the viewer.
                self.xdotool('mousemove', window[0] + 60, window[1] + 60)
            self.move_start = None
        self.xdotool('mouseup', button)
        self.buttons_down.remove(button)

    def step(self):
        kinds, weights = zip(*STORM_KINDS)
        kind = self.random.choices(kinds, weights)[0]
        if kind == 'key-up' and not self.keys_down:
            kind = 'key-down'
        if kind == 'key-down' and len(self.keys_down) == len(STORM_KEYS):
            kind = 'key-up'
        if kind == 'button-up' and not self.buttons_down:
            kind = 'button-down'
        if kind == 'button-down' and len(self.buttons_down) == len(STORM_BUTTONS):
            kind = 'button-up'
        if kind == 'key-down':
            key = self.random.choice([k for k in STORM_KEYS if k not in self.keys_down])
            self.xdotool('keydown', key)
            self.keys_down.append(key)
        elif kind == 'key-up':
            key = self.random.choice(self.keys_down)
            self.xdotool('keyup', key)
            self.keys_down.remove(key)
        elif kind == 'key':
            self.xdotool('key', self.random.choice(STORM_KEYS))
        elif kind == 'button-down':
            self.press(self.random.choice([b for b in STORM_BUTTONS
                                           if b not in self.buttons_down]))
        elif kind == 'button-up':
            self.release(self.random.choice(self.buttons_down))
        elif kind == 'wheel':
            self.xdotool('click', self.random.choice(STORM_WHEEL))
        else:
            window = self.geometry()
            box = on_screen_part(window) if kind == 'move-inside' else None
            while True:
                if box is not None:
                    x = self.random.randint(box[0], box[2])
                    y = self.random.randint(box[1], box[3])
                    break
                x = self.random.randrange(STORM_SCREEN[0])
                y = self.random.randrange(STORM_SCREEN[1])
                if on_screen_part(window) is None or not (
                        window[0] <= x < window[0] + window[2] and
                        window[1] <= y < window[1] + window[3]):
                    break
            self.move(x, y)
        self.record.append(f'# {kind}: window at {self.geometry()[:2]}')
        return kind

    def release_all(self):
        """Lets go of every key and button still down."""
        for key in list(self.keys_down):
            self.xdotool('keyup', key)
            self.keys_down.remove(key)
        for button in list(self.buttons_down):
            self.release(button)


def drag_back(session, window):
    """Drags a window that is partly off the screen back to the middle of it, by a part of its
    text area that is on the screen."""
    for _ in range(4):
        geometry = session.geometry(window)
        if wholly_on_screen(geometry):
            return
        x, y, width, height = geometry
        # Left of the scroller, right of the close gadget: a press there moves the window.
        box = on_screen_part(geometry, left=18, right=644)
        if box is None:
            raise Failure(f'the window at ({x}, {y}) has no part on the screen to drag it by')
        px, py = (box[0] + box[2]) // 2, (box[1] + box[3]) // 2
        qx = min(max(px + (STORM_SCREEN[0] - width) // 2 - x, 0), STORM_SCREEN[0] - 1)
        qy = min(max(py + (STORM_SCREEN[1] - height) // 2 - y, 0), STORM_SCREEN[1] - 1)
        log(f'the window at ({x}, {y}) is partly off the screen: dragged from ({px}, {py}) to '
            f'({qx}, {qy})')
        session.move_pointer(px, py)
        session.button('mousedown')
        time.sleep(0.1)
        session.move_pointer(qx, qy)
        session.button('mouseup')
        wanted = (x + qx - px, y + qy - py)
        if not wait_until(lambda: session.geometry(window)[:2] == wanted, 5):
            raise Failure(f'dragged from ({px}, {py}) to ({qx}, {qy}), the window at ({x}, {y}) '
                          f'went to {session.geometry(window)[:2]}, not to {wanted}')
    raise Failure(f'the window at {session.geometry(window)[:2]} is still partly off the screen')


def case_storm(options, seed):
    """500 random inputs do not end the viewer; once every key and button is up again, no move
    of the window goes on (the pointer moving with no button held leaves it where it is), Home
    shows the first page, wherever the window now is, and Escape ends the viewer with exit
    code 0."""
    seed = int(seed)
    with options.program.session(options.work, *STORM_SCREEN) as session:
        viewer, window, _, _, path = start_viewer(session, options, 'storm.txt',
                                                  numbered_lines(300, 'a line of the storm file'))
        expected = file_snapshot(options, path, ['key-down:Home', 'key-up:Home'], label='home')
        storm = Storm(session, window, seed)
        counts = {}
        record = os.path.join(options.work, f'storm-{seed}.txt')
        started = time.monotonic()
        try:
            for number in range(1, STORM_EVENTS + 1):
                kind = storm.step()
                counts[kind] = counts.get(kind, 0) + 1
                expect(viewer.poll() is None, f'the viewer ended with exit code '
                                              f'{viewer.returncode} at event {number} ({kind})')
            storm.release_all()
        finally:
            with open(record, 'w') as out:
                out.write('\n'.join(storm.record) + '\n')
        log(f'seed {seed}: {STORM_EVENTS} events in {time.monotonic() - started:.1f} s, '
            f'{", ".join(f"{n} {k}" for k, n in sorted(counts.items()))}; what was sent is in '
            f'{record}')
        log(f'the window is at {session.geometry(window)[:2]}')
        drag_back(session, window)
        x, y, _, _ = session.geometry(window)
        # No button is held: no move of the window is left running, and the pointer moving
        # over it leaves it where it is.
        for dx, dy in ((300, 250), (340, 280), (260, 200), (330, 230)):
            session.move_pointer(*session.at(x, y, dx, dy))
            time.sleep(0.1)
        time.sleep(0.3)
        still = session.geometry(window)[:2]
        expect(still == (x, y), f'with no button held the window followed the pointer from '
                                f'{(x, y)} to {still}')
        log(f'with no button held the window stays at {(x, y)} while the pointer moves')
        moved = session.screenshot(x, y) != expected
        log(f'before Home the window shows {"another picture" if moved else "the first page"}')
        session.press_keys(window, 'Home')
        session.expect_picture(window, expected, 'home', timeout=5)
        session.press_keys(window, 'Escape')
        expect_ended(viewer, 'Escape')
        log('Escape ended the viewer with exit code 0')


CASES = {
    'storm': (BOTH, case_storm),
}
