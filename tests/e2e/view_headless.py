#!/usr/bin/python3
"""Shows a file in the viewer inside a private X server and saves a screenshot of the window.

    view_headless.py EXE TEMPLATE_PREFIX WORK_DIR OUTPUT.png FILE

Waits until the window shows its first picture (or the "Load Error" box is open), saves the
window's pixels as OUTPUT.png and ends everything it started.
"""

import os
import sys
import time

from harness import (WINDOW_HEIGHT, WINDOW_WIDTH, Failure, Session, wait_until, write_png)


def main():
    if len(sys.argv) != 6:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    exe, template, work, output, path = sys.argv[1:]
    try:
        with Session(os.path.abspath(work), os.path.abspath(template)) as session:
            session.start_wine(exe, session.windows_path(path))
            window = session.find_window(timeout=60)
            x, y, _, _ = session.geometry(window)

            def settled():
                # Drawn, the frame's top-left corner is white; the picture then stays as it
                # is, unless a box over the window waits for an answer.
                if session.visible_windows('Load Error'):
                    return True
                first = session.screenshot(x, y)
                time.sleep(0.3)
                return first[:3] == b'\xff\xff\xff' and session.screenshot(x, y) == first

            if not wait_until(settled, 60):
                print('view: the window shows no settled picture after 60 s', file=sys.stderr)
            write_png(output, session.screenshot(x, y), WINDOW_WIDTH, WINDOW_HEIGHT)
            if session.visible_windows('Load Error'):
                print('view: the viewer shows its "Load Error" box', file=sys.stderr)
    except Failure as failure:
        print(f'view: {failure}', file=sys.stderr)
        return 1
    print(os.path.abspath(output))
    return 0


if __name__ == '__main__':
    sys.exit(main())
