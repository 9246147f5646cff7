#!/usr/bin/python3
"""Shows a file in the viewer inside a private X server and saves a screenshot of the window.

    view_headless.py OUTPUT.png FILE PROGRAM [ARGUMENT...]

PROGRAM and its arguments start the viewer (the native program, or wine with the executable);
FILE is only named in messages. Waits until the window shows a settled first picture (or the
"Load Error" box is open), saves the window's pixels as OUTPUT.png and ends everything it
started.
"""

import os
import signal
import subprocess
import sys
import time

WIDTH, HEIGHT = 663, 506


def wait_until(condition, timeout, interval=0.05):
    deadline = time.monotonic() + timeout
    while True:
        result = condition()
        if result or time.monotonic() >= deadline:
            return result
        time.sleep(interval)


def free_display():
    for number in range(90, 190):
        if not os.path.exists(f'/tmp/.X11-unix/X{number}') and \
                not os.path.exists(f'/tmp/.X{number}-lock'):
            return f':{number}'
    raise RuntimeError('no free X display number')


def main():
    if len(sys.argv) < 4:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    output, path, command = sys.argv[1], sys.argv[2], sys.argv[3:]
    display = free_display()
    quiet = {'stdout': subprocess.DEVNULL, 'stderr': subprocess.DEVNULL}
    server = subprocess.Popen(['Xvfb', display, '-screen', '0', '1024x768x24', '-nolisten',
                               'tcp', '-r'], **quiet)
    env = dict(os.environ, DISPLAY=display, SDL_VIDEODRIVER='x11')
    viewer = None
    try:
        if not wait_until(lambda: os.path.exists(f'/tmp/.X11-unix/X{display[1:]}'), 10):
            print('view: the X server did not start', file=sys.stderr)
            return 1
        viewer = subprocess.Popen(command, env=env, start_new_session=True, **quiet)

        def window():
            found = subprocess.run(['xdotool', 'search', '--onlyvisible', '--name',
                                    '^Marbelquintorvex$'], env=env, capture_output=True,
                                   text=True).stdout.split()
            return found[0] if found else None

        found = wait_until(window, 60)
        if not found:
            print(f'view: no window appeared for {path}', file=sys.stderr)
            return 1
        geometry = subprocess.run(['xdotool', 'getwindowgeometry', '--shell', found], env=env,
                                  capture_output=True, text=True).stdout
        place = dict(line.split('=', 1) for line in geometry.split())
        crop = f'{WIDTH}x{HEIGHT}+{place["X"]}+{place["Y"]}'

        def screenshot():
            return subprocess.run(['/usr/bin/import', '-window', 'root', '-crop', crop,
                                   '-depth', '8', 'rgb:-'], env=env, capture_output=True).stdout

        def load_error_shown():
            return subprocess.run(['xdotool', 'search', '--onlyvisible', '--name', 'Load Error'],
                                  env=env, capture_output=True).returncode == 0

        def settled():
            # Drawn, the frame's top-left corner is white; the picture then stays as it is,
            # unless a box over the window waits for an answer.
            if load_error_shown():
                return True
            first = screenshot()
            time.sleep(0.3)
            return first[:3] == b'\xff\xff\xff' and screenshot() == first

        if not wait_until(settled, 60):
            print('view: the window shows no settled picture after 60 s', file=sys.stderr)
        subprocess.run(['/usr/bin/convert', '-size', f'{WIDTH}x{HEIGHT}', '-depth', '8', 'rgb:-',
                        output], input=screenshot(), check=True)
        if load_error_shown():
            print('view: the viewer shows its "Load Error" box', file=sys.stderr)
    finally:
        if viewer is not None and viewer.poll() is None:
            os.killpg(viewer.pid, signal.SIGKILL)
            viewer.wait()
        server.terminate()
        server.wait()
    print(os.path.abspath(output))
    return 0


if __name__ == '__main__':
    sys.exit(main())
