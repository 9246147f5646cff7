#!/usr/bin/python3
"""End-to-end benchmark of big files: the real viewer under Wine in a private X server, against
a floor program that only reads the file, under the same Wine prefix.

    bench/e2e_bench.py [--exe EXE] [--floor EXE] [--idle-floor EXE] [--snapshot TOOL]
                       [--native PATH] [--no-wine] [--idle-only] [--rounds N] [--size-mib N]
                       [--memory-limit-gib N] [--work DIR] [--keep] [--scale K]

It writes its own files into a temporary folder: a file of one line, SIZE MiB of prose (CR LF,
lines of 3 to 14 short words) and SIZE MiB of line feeds alone; SIZE is 256 unless given. For
each program and big file it reports:

- the load cost: the time from the start of the process to the first picture with the file
  shown, less the same for the one-line file; and the same for the floor, whose time runs from
  its start to its exit. The floor (bench/read_floor.cpp, built by the windows preset) opens the
  file as the viewer does, reads it with one ReadFile into a fresh block and counts its line
  feeds. Target: viewer / floor at most 1.25.
- the extra peak memory: VmHWM (/proc/PID/status) of the process that runs the executable, read
  once the file is shown, less the same for the one-line file. Target: at most 1.3 times the
  file's size.

Each figure is the median of the rounds (5 unless given), the page cache warm: every file is
read once before the first round. For the file of line feeds alone it also checks that End shows
the last page.

How "the file is shown" is seen: the script polls the window's title bar (the top 11 rows of the
canvas, 22 screen rows) with python3-xlib's get_image on the root window of the private Xvfb, a
fraction of a millisecond a grab, and compares it with the same rows of the picture that the
snapshot tool renders for the same file (the title bar names the file, and nothing is painted
before the load has ended). Once it matches, the whole window is compared with the snapshot.
Where the snapshot tool cannot render the file within the memory limit, the title bar is taken
from a small stand-in file of the same name and as many lines past a page, and the whole-window
check is left out; the output says so.

A viewer whose resident memory passes --memory-limit-gib (8 unless given), or that leaves less
than 2 GiB of the machine's memory available, is ended and its file reported as not shown; it is
not run on that file again.

--exe runs another executable (for example an older build, for figures before a change). The
native program (a Linux build of the same viewer) is run without Wine with --native PATH; its
floor is `wc -l` of the same file, and its target is at most 2 times that. Both programs are
started, and the process that runs each is found, as the end-to-end tests do it
(tests/e2e/harness.py: WindowsProgram, NativeProgram).

The idle cost: in the first round of each program and file, once the window has been checked and
a further second has passed, the viewer is left alone for 10 s with the file shown, and two
figures are taken of the process that runs it (under Wine the process that runs the .exe, not
the Wine server or Wine's desktop process):

- the share of one processor it used: user plus system time of the whole process, all its
  threads, from /proc/PID/stat, in clock ticks (10 ms on most kernels, so 0.1 % over 10 s);
- its wake-ups a second: the voluntary and involuntary context switches of all its threads, the
  sum over /proc/PID/task/*/status before and after.

Targets: the native program at most 1 wake-up a second and 0.1 % of a processor. For the .exe
the floor is the idle floor (bench/idle_floor.cpp, built by the windows preset), a Win32 program
that shows a window of the viewer's size and waits in GetMessageW, run once under the same prefix
and measured the same way in the same run; the target is at most its wake-ups + 1 a second.

--idle-only leaves the load and memory rounds out: each program shows one small prose file
(1 MiB unless --size-mib is given) once, after one warm-up start, and the idle floor runs once;
only the idle figures are reported.

--scale K runs both programs on a desktop of scale K: the prefix's DPI (LogPixels) and the X
resources' Xft.dpi are 96 K, the screen is 800 K x 600 K, and each picture is looked for
enlarged K times.
"""

import argparse
import os
import random
import resource
import signal
import statistics
import subprocess
import sys
import tempfile
import time

REPOSITORY = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(REPOSITORY, 'tests', 'e2e'))

from harness import (WINDOW_HEIGHT, WINDOW_WIDTH, Failure, NativeProgram,  # noqa: E402
                     WindowsProgram, enlarged, log, read_png, write_png)

MIB = 1024 * 1024
GIB = 1024 * MIB
SCREEN = (800, 600)
# The title bar: canvas rows 0..10, each shown twice.
TITLE_ROWS = 22
LOAD_TARGET = 1.25         # the executable against its floor program
NATIVE_LOAD_TARGET = 2.0   # the native program against wc -l
MEMORY_TARGET = 1.3
KEEP_AVAILABLE = 2 * GIB
CHUNK = 16 * MIB


def write_one_line(path):
    with open(path, 'wb') as out:
        out.write(b'A file of one line, the baseline of every figure.')


def write_prose(path, size):
    """size bytes of CR LF lines of 3 to 14 words of 1 to 7 letters, the same every time."""
    rng = random.Random(7)
    letters = 'abcdefghijklmnopqrstuvwxyz'
    words = [''.join(rng.choice(letters) for _ in range(rng.randint(1, 7))) for _ in range(2000)]
    lines = [(' '.join(rng.choice(words) for _ in range(rng.randint(3, 14))) + '\r\n').encode()
             for _ in range(20000)]
    written = 0
    with open(path, 'wb') as out:
        while written < size:
            chunk = b''.join(rng.choices(lines, k=20000))[:size - written]
            out.write(chunk)
            written += len(chunk)


def write_line_feeds(path, size):
    with open(path, 'wb') as out:
        for start in range(0, size, CHUNK):
            out.write(b'\n' * min(CHUNK, size - start))


def read_through(path):
    """Reads the file once (so that it is in the page cache) and counts its line feeds."""
    count = 0
    with open(path, 'rb') as data:
        while True:
            chunk = data.read(CHUNK)
            if not chunk:
                return count
            count += chunk.count(b'\n')


class TestFile:
    def __init__(self, label, path):
        self.label = label
        self.path = path
        self.name = os.path.basename(path)
        self.size = os.path.getsize(path)
        self.line_feeds = read_through(path)
        self.picture = None      # the snapshot, raw RGB; None when it could not be rendered
        self.title = None        # the title bar rows the window must show, raw RGB
        self.end_picture = None  # the snapshot after End, where it is checked


def limit_memory(limit):
    def apply():
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    return apply


def render(options, folder, name, events=()):
    """The snapshot tool's picture of a start-up with this file of the folder, given by its bare
    name so that the title names it as the viewer's does; None when the tool fails."""
    output = os.path.join(options.work, 'reference.png')
    command = [options.snapshot, output, '--arg', name, *events]
    result = subprocess.run(command, cwd=folder, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL,
                            preexec_fn=limit_memory(options.memory_limit))
    if result.returncode != 0:
        return None
    picture = read_png(output)
    os.remove(output)
    return picture


def title_rows(picture):
    return picture[:TITLE_ROWS * WINDOW_WIDTH * 3]


def prepare_references(options, files, startup_title):
    for item in files:
        picture = render(options, options.work, item.name)
        if picture is not None and title_rows(picture) != startup_title:
            item.picture = picture
            item.title = title_rows(picture)
            if item.label == 'lf_only':
                item.end_picture = render(options, options.work, item.name,
                                          ['key-down:End', 'key-up:End'])
            continue
        # The title bar shows the name and, past a page of lines, the position; a small file
        # of the same name and as many lines past a page gives the same title bar.
        log(f'{item.name}: the snapshot tool cannot show it within the memory limit; its title '
            'bar comes from a stand-in file, and the whole window is not checked')
        folder = os.path.join(options.work, 'stand-in')
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, item.name), 'wb') as out:
            out.write(b'x\n' * (40 if item.line_feeds >= 30 else 1))
        stand_in = render(options, folder, item.name)
        if stand_in is None or title_rows(stand_in) == startup_title:
            raise Failure(f'the snapshot tool shows no file for a stand-in of {item.name}')
        item.title = title_rows(stand_in)


def channels(rgb):
    """The red, green and blue bytes of raw RGB, each as one string."""
    return rgb[0::3], rgb[1::3], rgb[2::3]


class Screen:
    """Fast reads of the private X server's screen: get_image on the root window."""

    def __init__(self, display_name):
        from Xlib import X, display
        self.z_pixmap = X.ZPixmap
        self.display = display.Display(display_name)
        self.root = self.display.screen().root
        probe = self.root.get_image(0, 0, 1, 1, self.z_pixmap, 0xFFFFFFFF)
        if probe.depth != 24 or len(probe.data) != 4:
            raise Failure(f'the screen has depth {probe.depth} with {len(probe.data)} bytes a '
                          'pixel, not 24 bits in 4 bytes')

    def grab(self, x, y, width, height):
        """Pixels as 4 bytes each, blue, green, red and one unused."""
        return self.root.get_image(x, y, width, height, self.z_pixmap, 0xFFFFFFFF).data

    @staticmethod
    def matches(grabbed, wanted):
        red, green, blue = wanted
        return grabbed[2::4] == red and grabbed[1::4] == green and grabbed[0::4] == blue

    def rgb(self, x, y, width, height):
        grabbed = self.grab(x, y, width, height)
        out = bytearray(width * height * 3)
        out[0::3] = grabbed[2::4]
        out[1::3] = grabbed[1::4]
        out[2::3] = grabbed[0::4]
        return bytes(out)

    def close(self):
        self.display.close()


def memory_status(pid):
    """VmRSS and VmHWM of a process in bytes; None when it is gone."""
    values = {}
    try:
        with open(f'/proc/{pid}/status') as status:
            for line in status:
                key, _, rest = line.partition(':')
                if key in ('VmRSS', 'VmHWM'):
                    values[key] = int(rest.split()[0]) * 1024
    except OSError:
        return None
    return values if len(values) == 2 else None


def available_memory():
    with open('/proc/meminfo') as meminfo:
        for line in meminfo:
            if line.startswith('MemAvailable:'):
                return int(line.split()[1]) * 1024
    return 1 << 62


class Measured:
    """A program that the bench measures, started through the harness's program of its home
    (harness), and its floors: read_floor.exe and idle_floor.exe under the same prefix for the
    executable, wc -l for the native program. The window is looked for centred on the
    screen."""

    def __init__(self, harness, floor=None, idle_floor=None):
        self.harness = harness
        windows = harness.home == 'windows'
        self.kind = 'wine' if windows else 'native'
        self.label = f'{self.kind}:{os.path.basename(harness.exe if windows else harness.program)}'
        self.load_target = LOAD_TARGET if windows else NATIVE_LOAD_TARGET
        self.floor = floor
        self.idle_floor = idle_floor

    def floor_command(self, session, path):
        if self.harness.home == 'native':
            return ['wc', '-l', path]
        return ['wine', self.floor, self.harness.path(session, path)]


class Run:
    def __init__(self):
        self.shown = None  # seconds from the start to the first picture with the file
        self.peak = None   # VmHWM once shown, bytes
        self.idle = None   # an Idle: the cost while the file is shown, untouched
        self.failure = None


IDLE_SECONDS = 10
# The pause between the window's checks (or its appearance) and the idle measurement.
IDLE_SETTLE_SECONDS = 1
NATIVE_IDLE_WAKE_UPS = 1.0  # a second
NATIVE_IDLE_SHARE = 0.001   # of a processor
WINE_IDLE_MARGIN = 1.0      # wake-ups a second over the idle floor's


def cpu_ticks_of(pid):
    """User and system time of a whole process so far, all its threads (those that have ended
    too), in clock ticks; None when it is gone."""
    try:
        with open(f'/proc/{pid}/stat') as stat:
            fields = stat.read().rsplit(')', 1)[1].split()
    except OSError:
        return None
    # After the name: state is field 3 of the whole line, utime 14 and stime 15.
    return int(fields[11]) + int(fields[12])


def context_switches_of(pid):
    """Voluntary plus involuntary context switches of each thread of a process so far, by
    thread id; None when the process is gone. A thread that ends while the folder is read is
    left out."""
    try:
        threads = os.listdir(f'/proc/{pid}/task')
    except OSError:
        return None
    counts = {}
    for tid in threads:
        total = 0
        try:
            with open(f'/proc/{pid}/task/{tid}/status') as status:
                for line in status:
                    key, _, rest = line.partition(':')
                    if key in ('voluntary_ctxt_switches', 'nonvoluntary_ctxt_switches'):
                        total += int(rest)
        except OSError:
            continue
        counts[int(tid)] = total
    return counts


class Idle:
    """What a process cost over a span in which nothing was asked of it."""

    def __init__(self, seconds, share, wake_ups, threads, started, ended):
        self.seconds = seconds    # the span measured
        self.share = share        # of one processor
        self.wake_ups = wake_ups  # a second
        self.threads = threads    # at the end of the span
        self.started = started    # threads that appeared in the span
        self.ended = ended        # threads that ended in the span


def measure_idle(pid):
    """The processor share and the wake-ups a second of a process over IDLE_SECONDS, during
    which the caller only sleeps; None when the process ended meanwhile.

    The processor time is the whole process's, ended threads included. The wake-ups are
    counted per thread: a thread there at both ends gives the difference of its counts; one that
    appeared in the span gives all of its count; one that ended in the span is gone from /proc
    with its count, so what it did between the first reading and its end is missed. The number
    of threads that came and went is returned so that the report can say so."""
    ticks_before = cpu_ticks_of(pid)
    switches_before = context_switches_of(pid)
    started = time.monotonic()
    time.sleep(IDLE_SECONDS)
    ticks_after = cpu_ticks_of(pid)
    switches_after = context_switches_of(pid)
    seconds = time.monotonic() - started
    if None in (ticks_before, switches_before, ticks_after, switches_after):
        return None
    wake_ups = sum(count - switches_before.get(tid, 0) for tid, count in switches_after.items())
    share = (ticks_after - ticks_before) / os.sysconf('SC_CLK_TCK') / seconds
    return Idle(seconds, share, wake_ups / seconds, len(switches_after),
                len(switches_after.keys() - switches_before.keys()),
                len(switches_before.keys() - switches_after.keys()))


def command_line_of(pid):
    """The arguments of a process; None when it is gone."""
    try:
        with open(f'/proc/{pid}/cmdline', 'rb') as cmdline:
            return cmdline.read().rstrip(b'\0').split(b'\0')
    except OSError:
        return None


class Bench:
    def __init__(self, options, session, screen):
        self.options = options
        self.session = session
        self.screen = screen
        self.k = options.scale
        self.width, self.height = WINDOW_WIDTH * self.k, WINDOW_HEIGHT * self.k
        self.x = (SCREEN[0] * self.k - self.width) // 2
        self.y = (SCREEN[1] * self.k - self.height) // 2
        self.notes = {}  # program label: what the checks of its window found

    def shown(self, picture):
        """A picture of the window as the screen shows it at the bench's scale, as the three
        channels that title_shows compares."""
        return channels(enlarged(picture, self.k))

    def title_shows(self, wanted):
        return Screen.matches(self.screen.grab(self.x, self.y, self.width, TITLE_ROWS * self.k),
                              wanted)

    def wait_title_gone(self, wanted):
        deadline = time.monotonic() + 10
        while self.title_shows(wanted):
            if time.monotonic() > deadline:
                raise Failure('the title bar of the last run is still on the screen')
            time.sleep(0.01)

    def end(self, process):
        if process.poll() is None:
            try:
                os.kill(process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        process.wait()

    def run_viewer(self, program, item, check=False):
        wanted = self.shown(item.title)
        argument = program.harness.path(self.session, item.path)
        self.wait_title_gone(wanted)
        result = Run()
        started = time.monotonic()
        process = program.harness.start(self.session, argument)
        last_memory_check = 0.0
        try:
            while True:
                now = time.monotonic()
                if self.title_shows(wanted):
                    result.shown = now - started
                    break
                if process.poll() is not None:
                    result.failure = f'the viewer ended with exit code {process.returncode}'
                    return result
                if now - last_memory_check >= 0.02:
                    last_memory_check = now
                    memory = memory_status(process.pid)
                    if memory is not None and memory['VmRSS'] > self.options.memory_limit:
                        result.failure = (f'ended at {memory["VmRSS"] / GIB:.1f} GiB resident '
                                          f'after {now - started:.1f} s, the file not shown')
                        return result
                    if available_memory() < KEEP_AVAILABLE:
                        result.failure = (f'ended when the machine had less than '
                                          f'{KEEP_AVAILABLE // GIB} GiB available, after '
                                          f'{now - started:.1f} s, the file not shown')
                        return result
                if now - started > self.options.timeout:
                    result.failure = f'the file not shown within {self.options.timeout} s'
                    return result
                time.sleep(0.001)
            # The load is over once the picture shows; the peak is read a moment later.
            time.sleep(0.2)
            memory = memory_status(process.pid)
            if memory is None:
                result.failure = 'the viewer ended after showing the file'
                return result
            result.peak = memory['VmHWM']
            if check:
                self.check_window(program, item)
                pid = program.harness.process_id(self.session, process)
                time.sleep(IDLE_SETTLE_SECONDS)
                result.idle = measure_idle(pid)
                if result.idle is None:
                    result.failure = 'the viewer ended while it was left idle'
                    return result
                log_idle(f'{program.label} {item.label}', pid, result.idle)
            return result
        finally:
            self.end(process)

    def check_window(self, program, item):
        """Once a program and file: the window stands where it should and shows the snapshot;
        for the file that has one, End shows the snapshot's last page."""
        window = self.session.find_window(timeout=5)
        geometry = self.session.geometry(window)
        if geometry != (self.x, self.y, self.width, self.height):
            raise Failure(f'{program.label}: the window is at {geometry}, not where the title '
                          'bar was looked for')
        notes = self.notes.setdefault(program.label, [])
        if item.picture is None:
            notes.append(f'{item.label}: the title bar as the stand-in\'s; no snapshot of the '
                         'whole window to compare')
            return
        self.expect_window(program, item, item.picture, 'start')
        notes.append(f'{item.label}: the window shows the snapshot')
        if item.end_picture is None:
            return
        end_title = self.shown(title_rows(item.end_picture))
        self.session.x('xdotool', 'windowfocus', '--sync', str(window))
        pressed = time.monotonic()
        self.session.x('xdotool', 'key', 'End')
        deadline = pressed + 10
        while not self.title_shows(end_title):
            if time.monotonic() > deadline:
                break
            time.sleep(0.001)
        took = time.monotonic() - pressed
        self.expect_window(program, item, item.end_picture, 'end')
        notes.append(f'{item.label}: after End the window shows the snapshot\'s last page, '
                     f'{took * 1000:.0f} ms after the key (xdotool included)')

    def expect_window(self, program, item, picture, label):
        deadline = time.monotonic() + 5
        picture = enlarged(picture, self.k)
        while True:
            shown = self.screen.rgb(self.x, self.y, self.width, self.height)
            if shown == picture:
                log(f'{program.label} {item.label}: the window shows the snapshot ({label})')
                return
            if time.monotonic() > deadline:
                path = os.path.join(self.options.work, f'{item.label}-{label}-shown.png')
                write_png(path, shown, self.width, self.height)
                raise Failure(f'{program.label} {item.label}: the window does not show the '
                              f'snapshot ({label}); it shows {path}')
            time.sleep(0.05)

    def run_idle_floor(self, program):
        """The idle floor's cost under the program's prefix, measured as the viewer's is, once
        its window is shown."""
        name = os.path.basename(program.idle_floor)
        process = self.session.start_wine(program.idle_floor)
        try:
            window = self.session.find_window('idle_floor', timeout=30)
            geometry = self.session.geometry(window)
            if geometry[2:] != (WINDOW_WIDTH, WINDOW_HEIGHT):
                raise Failure(f'{name}: the window is {geometry[2]} x {geometry[3]}, not '
                              f'{WINDOW_WIDTH} x {WINDOW_HEIGHT}')
            pid = program.harness.process_id(self.session, process, program.idle_floor)
            time.sleep(IDLE_SETTLE_SECONDS)
            idle = measure_idle(pid)
            if idle is None:
                raise Failure(f'{name} ended while it was left idle')
            log_idle(f'{program.label} {name}', pid, idle)
            return idle
        finally:
            self.end(process)

    def run_floor(self, program, item):
        command = program.floor_command(self.session, item.path)
        started = time.monotonic()
        result = subprocess.run(command, env=self.session.env(),
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        took = time.monotonic() - started
        words = result.stdout.split()
        if result.returncode != 0 or not words or int(words[0]) != item.line_feeds:
            raise Failure(f'{program.label}: the floor gave exit code {result.returncode} and '
                          f'{result.stdout!r} for {item.name}, which has {item.line_feeds} '
                          'line feeds')
        return took


def log_idle(label, pid, idle):
    arguments = b' '.join(command_line_of(pid) or [b'?']).decode(errors='replace')
    log(f'{label}: idle measured on process {pid} ({arguments}): {threads(idle.threads)} at the '
        f'end, {idle.started} started and {idle.ended} ended meanwhile')


def threads(count):
    return f'{count} thread' + ('' if count == 1 else 's')


def idle_figures(idle):
    return (f'{100 * idle.share:.2f} % of a processor, {idle.wake_ups:.1f} wake-ups/s over '
            f'{idle.seconds:.0f} s')


def thread_note(idle):
    """What the wake-ups leave out, when threads came and went."""
    if not idle.started and not idle.ended:
        return ''
    return (f'; {threads(idle.started)} started and {idle.ended} ended meanwhile, the last '
            'switches of the ended ones not counted')


def report_idle(program, files, viewer, idle_floor):
    """The idle lines of a program: each file's first run, and the idle floor's beside the .exe."""
    for item in files:
        idle = [run.idle for run in viewer[item.label] if run.idle is not None]
        if not idle:
            continue
        idle = idle[0]
        if program.kind == 'native':
            met = idle.wake_ups <= NATIVE_IDLE_WAKE_UPS and idle.share <= NATIVE_IDLE_SHARE
            target = (f'target ≤ {NATIVE_IDLE_WAKE_UPS:g} /s, '
                      f'≤ {100 * NATIVE_IDLE_SHARE:g} %')
        elif idle_floor is not None:
            limit = idle_floor.wake_ups + WINE_IDLE_MARGIN
            met = idle.wake_ups <= limit
            target = (f'target ≤ {limit:.1f} /s: the idle floor\'s '
                      f'{idle_floor.wake_ups:.1f} + {WINE_IDLE_MARGIN:g}')
        else:
            met, target = None, 'no idle floor measured'
        verdict = '' if met is None else (': met' if met else ': not met')
        print(f'idle: {program.kind} {item.label}: {idle_figures(idle)} ({target}){verdict}'
              f'{thread_note(idle)}')
    if idle_floor is not None:
        print(f'idle: {program.kind} idle floor ({os.path.basename(program.idle_floor)}): '
              f'{idle_figures(idle_floor)}{thread_note(idle_floor)}')


def median(values):
    return statistics.median(values) if values else None


def measure(bench, program, files, rounds):
    """Per file: the viewer's runs and the floor's times."""
    viewer = {item.label: [] for item in files}
    floor = {item.label: [] for item in files}
    failures = {}
    # Warm-up: the first start of a prefix and of a program is slower than the others.
    bench.run_viewer(program, files[0])
    bench.run_floor(program, files[0])
    for number in range(rounds):
        for item in files:
            if item.label not in failures:
                run = bench.run_viewer(program, item, check=number == 0)
                if run.failure is not None:
                    failures[item.label] = run.failure
                    log(f'{program.label} {item.label}: {run.failure}')
                else:
                    viewer[item.label].append(run)
            floor[item.label].append(bench.run_floor(program, item))
        log(f'{program.label}: round {number + 1} of {rounds} done')
    return viewer, floor, failures


def report(program, files, viewer, floor, failures, notes, idle_floor):
    base = files[0].label
    base_shown = median([run.shown for run in viewer[base]])
    base_peak = median([run.peak for run in viewer[base]])
    base_floor = median(floor[base])
    if base_shown is None:
        print(f'{program.label}: the one-line file was not shown: {failures.get(base)}')
        return
    print(f'\n{program.label}: medians of {len(floor[base])} rounds; baseline (one-line file): '
          f'first picture {base_shown * 1000:.0f} ms, floor {base_floor * 1000:.0f} ms, '
          f'peak {base_peak / MIB:.1f} MiB')
    print(f'{"file":<12} {"size_MiB":>8} {"load_ms":>9} {"floor_ms":>9} {"ratio":>6} '
          f'{"(<=" + str(program.load_target) + ")":>8} {"extra_MiB":>10} {"ratio":>6} '
          f'{"(<=" + str(MEMORY_TARGET) + ")":>8}')
    for item in files[1:]:
        floor_cost = median(floor[item.label]) - base_floor
        size = f'{item.size / MIB:8.1f}'
        if item.label in failures and not viewer[item.label]:
            print(f'{item.label:<12} {size} {"-":>9} {floor_cost * 1000:9.1f}   not shown: '
                  f'{failures[item.label]}')
            continue
        load = median([run.shown for run in viewer[item.label]]) - base_shown
        extra = median([run.peak for run in viewer[item.label]]) - base_peak
        load_ratio = load / floor_cost if floor_cost > 0 else float('inf')
        memory_ratio = extra / item.size
        print(f'{item.label:<12} {size} {load * 1000:9.1f} {floor_cost * 1000:9.1f} '
              f'{load_ratio:6.2f} {"met" if load_ratio <= program.load_target else "not met":>8} '
              f'{extra / MIB:10.1f} {memory_ratio:6.2f} '
              f'{"met" if memory_ratio <= MEMORY_TARGET else "not met":>8}')
    report_idle(program, files, viewer, idle_floor)
    for note in notes:
        print(f'check: {note}')
    print('rounds (first picture ms / floor ms / peak MiB):')
    for item in files:
        runs = ' '.join(f'{run.shown * 1000:.0f}' for run in viewer[item.label]) or '-'
        floors = ' '.join(f'{seconds * 1000:.0f}' for seconds in floor[item.label])
        peaks = ' '.join(f'{run.peak / MIB:.0f}' for run in viewer[item.label]) or '-'
        print(f'  {item.label:<12} {runs} / {floors} / {peaks}')


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    build = os.path.join(REPOSITORY, 'build')
    parser.add_argument('--exe', default=os.path.join(build, 'windows', 'marbelquintorvex.exe'),
                        help='the Windows executable (default: %(default)s)')
    parser.add_argument('--floor', default=os.path.join(build, 'windows', 'bench',
                                                        'read_floor.exe'),
                        help='the floor program (default: %(default)s)')
    parser.add_argument('--idle-floor', default=os.path.join(build, 'windows', 'bench',
                                                             'idle_floor.exe'),
                        help='the idle floor program (default: %(default)s)')
    parser.add_argument('--snapshot', default=os.path.join(build, 'native', 'tools', 'snapshot'),
                        help='the snapshot tool (default: %(default)s)')
    parser.add_argument('--template', default=os.path.join(build, 'windows', 'wineprefix'),
                        help='the template Wine prefix, made when missing (default: '
                             '%(default)s)')
    parser.add_argument('--native', help='also run this native viewer, without Wine')
    parser.add_argument('--no-wine', action='store_true', help='run the native viewer only')
    parser.add_argument('--idle-only', action='store_true',
                        help='only the idle figures: one prose file per program, and the idle '
                             'floor')
    parser.add_argument('--rounds', type=int, default=5)
    parser.add_argument('--size-mib', type=int,
                        help='size of the big files (default: 256, with --idle-only 1)')
    parser.add_argument('--memory-limit-gib', type=float, default=8)
    parser.add_argument('--timeout', type=float, default=120,
                        help='seconds a viewer is given to show a file')
    parser.add_argument('--work', help='the folder for the files and the prefix (default: a new '
                                       'temporary folder)')
    parser.add_argument('--keep', action='store_true', help='keep the work folder')
    parser.add_argument('--scale', type=int, default=1,
                        help='the desktop\'s scale: the prefix\'s DPI and Xft.dpi are 96 times '
                             'it, and the screen 800 x 600 times it (default: 1)')
    options = parser.parse_args()
    options.memory_limit = int(options.memory_limit_gib * GIB)
    if options.size_mib is None:
        options.size_mib = 1 if options.idle_only else 256
    for name in ('exe', 'floor', 'idle_floor', 'snapshot', 'template', 'native'):
        if getattr(options, name):
            setattr(options, name, os.path.abspath(getattr(options, name)))
    wine_needed = [options.exe, options.idle_floor] + ([] if options.idle_only else [options.floor])
    needed = [options.snapshot] + ([] if options.no_wine else wine_needed) + \
        ([options.native] if options.native else [])
    for path in needed:
        if not os.path.isfile(path):
            log(f'no file at {path}: build the native and windows presets first')
            return 1
    if options.no_wine and not options.native:
        log('--no-wine needs --native')
        return 1
    created = options.work is None
    options.work = os.path.abspath(options.work or tempfile.mkdtemp(prefix='e2e_bench-'))
    os.makedirs(options.work, exist_ok=True)
    try:
        return benchmark(options)
    except (Failure, OSError, subprocess.SubprocessError) as failure:
        log(f'FAILED: {failure}')
        return 1
    finally:
        if not options.keep:
            for name in ('one_line.txt', 'prose_crlf.txt', 'lf_only.txt'):
                path = os.path.join(options.work, name)
                if os.path.exists(path):
                    os.remove(path)
            if created:
                subprocess.run(['rm', '-rf', options.work])


def measure_idle_only(bench, program, item):
    """One start of the viewer with the file, after a warm-up start, whose idle cost is taken
    once the window has been checked."""
    bench.run_viewer(program, item)
    run = bench.run_viewer(program, item, check=True)
    if run.failure is not None:
        log(f'{program.label} {item.label}: {run.failure}')
        return {item.label: []}
    return {item.label: [run]}


def benchmark(options):
    size = options.size_mib * MIB
    started = time.monotonic()
    names = ('prose_crlf',) if options.idle_only else ('one_line', 'prose_crlf', 'lf_only')
    paths = {name: os.path.join(options.work, name + '.txt') for name in names}
    if 'one_line' in paths:
        write_one_line(paths['one_line'])
    write_prose(paths['prose_crlf'], size)
    if 'lf_only' in paths:
        write_line_feeds(paths['lf_only'], size)
    files = [TestFile(label, path) for label, path in paths.items()]
    log(f'wrote the files in {time.monotonic() - started:.1f} s')

    startup = os.path.join(options.work, 'startup.png')
    subprocess.run([options.snapshot, startup], stdout=subprocess.DEVNULL, check=True)
    startup_title = title_rows(read_png(startup))
    os.remove(startup)
    prepare_references(options, files, startup_title)
    log('rendered the reference pictures')

    k = options.scale
    programs = []
    if not options.no_wine:
        programs.append(Measured(WindowsProgram(options.exe, options.template, scale=k),
                                 options.floor, options.idle_floor))
    if options.native:
        # Of the desktop's scale, from Xft.dpi, as the executable's is from the prefix's DPI.
        programs.append(Measured(NativeProgram(options.native, k, desktop_scale=k != 1)))
    # One session for all: the first program's, with a prefix for the executable; the desktop
    # of scale k either way.
    with programs[0].harness.session(os.path.join(options.work, 'session'), SCREEN[0] * k,
                                     SCREEN[1] * k) as session:
        screen = Screen(session.display)
        try:
            bench = Bench(options, session, screen)
            results = []
            for program in programs:
                if options.idle_only:
                    measured = (measure_idle_only(bench, program, files[0]), None, None)
                else:
                    measured = measure(bench, program, files, options.rounds)
                idle_floor = bench.run_idle_floor(program) if program.kind == 'wine' else None
                results.append((program, *measured, idle_floor))
        finally:
            screen.close()
    for program, viewer, floor, failures, idle_floor in results:
        notes = bench.notes.get(program.label, [])
        if options.idle_only:
            print(f'\n{program.label}:')
            report_idle(program, files, viewer, idle_floor)
            for note in notes:
                print(f'check: {note}')
        else:
            report(program, files, viewer, floor, failures, notes, idle_floor)
    sys.stdout.flush()
    return 0


if __name__ == '__main__':
    sys.exit(main())
