#!/usr/bin/python3
"""Benchmark of the page, build/web/marbelquintorvex.html, in headless Chromium, each figure a
ratio to a floor or a target measured in the same run.

    bench/web_bench.py [--page HTML] [--snapshot TOOL] [--browser PATH] [--rounds N]
                       [--size-mib N] [--work DIR] [--keep]

- first picture: from sending Page.navigate (a fresh tab, the page's file already read once) to
  document.body.dataset.viewer == "ready", polled with Runtime.evaluate. Target: at most
  150 ms (the median of the rounds).
- load: a file of SIZE MiB of prose (CR LF lines of 3 to 14 short words, e2e_bench.py's
  write_prose; 256 unless given) chosen in the page's input (DOM.setFileInputFiles) until the
  page is idle with that file taken (viewerPage.idle() and viewerPage.file.name, polled);
  then the canvas is compared with the snapshot tool's picture of the file. Against the page's
  own floor, in another fresh tab of the page: the same file chosen into a second
  <input type=file> made for it, then `await file.arrayBuffer()` alone, run in the page
  (Runtime.evaluate, awaitPromise); timed from sending DOM.setFileInputFiles to the
  evaluation's answer. Target: load / floor at most 1.2 (the median of the rounds' ratios); the
  range of the rounds is printed.
- memory: the resident memory (VmRSS, /proc) of the renderer process of a tab that shows the
  file, a second after the load and again after a garbage collection
  (HeapProfiler.collectGarbage), less the same for a tab with an empty page (about:blank), in a
  browser of its own. The renderer is the one process that SystemInfo.getProcessInfo lists
  as a renderer and that was not there before the tab was made. Target: at most 1.3 times the
  file's size.
- size: the page's bytes, and gzip -9 of them.

Every round runs in fresh tabs of one browser, the file in the page cache (read once before
the first round); one warm-up navigation goes first. Nothing fails on a slow figure: the table
says whether each target is met.
"""

import argparse
import json
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

REPOSITORY = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(REPOSITORY, 'tests', 'e2e'))
sys.path.insert(0, os.path.join(REPOSITORY, 'tests', 'web'))

import devtools  # noqa: E402
from harness import Failure, log, read_png, resident_kib  # noqa: E402

# The prose writer and the page cache warming of the desktop benchmark; the canvas screenshots
# of the page's tests.
import e2e_bench  # noqa: E402
import page_cases  # noqa: E402

MIB = 1024 * 1024
FIRST_PICTURE_TARGET = 0.150  # seconds
LOAD_TARGET = 1.2
MEMORY_TARGET = 1.3
SETTLE_SECONDS = 1.0




def page_url(options):
    return pathlib.Path(options.page).as_uri()


def open_tab(browser, url=None):
    tab = browser.new_tab()
    tab.call('Runtime.enable')
    tab.call('Page.enable')
    if url:
        tab.navigate(url)
    return tab


def wait_ready(tab, timeout=30):
    tab.poll('document.body !== null && document.body.dataset.viewer === "ready"', timeout,
             'document.body.dataset.viewer == "ready"', interval=0)
    tab.poll('window.viewerPage.idle()', timeout, 'window.viewerPage.idle()')


def first_picture(browser, options):
    """Seconds from sending Page.navigate to the first picture, in a fresh tab."""
    tab = open_tab(browser)
    try:
        started = time.monotonic()
        tab.navigate(page_url(options))
        tab.poll('document.body !== null && document.body.dataset.viewer === "ready"', 30,
                 'document.body.dataset.viewer == "ready"', interval=0)
        return time.monotonic() - started
    finally:
        tab.close()


def canvas_picture(tab):
    box = tab.evaluate('(() => { const r = document.getElementById("viewer")'
                       '.getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; })()')
    return page_cases.png_pixels(tab.screenshot(*box))


def viewer_load(browser, options, path, expected, keep_tab=False, before_choice=None):
    """Seconds from choosing the file in the page's input to the page idle with it taken, in a
    fresh tab; the canvas must then show the snapshot's picture. Returns the seconds and the
    tab when keep_tab, else closes it. before_choice is called with the tab once the page is
    ready."""
    tab = open_tab(browser, page_url(options))
    try:
        wait_ready(tab)
        if before_choice:
            before_choice(tab)
        node = tab.node('#file')
        name = os.path.basename(path)
        taken = ('window.viewerPage.file !== null && window.viewerPage.file.name === %s && '
                 'window.viewerPage.idle()' % json.dumps(name))
        started = time.monotonic()
        tab.call('DOM.setFileInputFiles', {'files': [path], 'nodeId': node})
        tab.poll(taken, 120, f'the page idle with {name} taken', interval=0)
        elapsed = time.monotonic() - started
        shown = canvas_picture(tab)
        if shown != expected:
            raise Failure(f'after the load of {name} the canvas does not show the snapshot\'s '
                          'picture')
        if keep_tab:
            return elapsed, tab
        return elapsed
    finally:
        if not keep_tab:
            tab.close()


FLOOR_SCRIPT = '''(async () => {
    const file = document.getElementById('floor').files[0];
    const bytes = await file.arrayBuffer();
    return bytes.byteLength;
})()'''


def floor_load(browser, options, path):
    """Seconds from choosing the file into a second input of a fresh tab of the page to the
    end of its arrayBuffer()."""
    tab = open_tab(browser, page_url(options))
    try:
        wait_ready(tab)
        tab.evaluate('(() => { const input = document.createElement("input");'
                     ' input.type = "file"; input.id = "floor";'
                     ' document.body.append(input); })()')
        node = tab.node('#floor')
        started = time.monotonic()
        tab.call('DOM.setFileInputFiles', {'files': [path], 'nodeId': node})
        length = tab.evaluate(FLOOR_SCRIPT, await_promise=True, timeout=120)
        elapsed = time.monotonic() - started
        if length != os.path.getsize(path):
            raise Failure(f'the floor read {length} bytes of {os.path.getsize(path)}')
        return elapsed
    finally:
        tab.close()


def renderers(browser):
    return {p['id'] for p in browser.call('SystemInfo.getProcessInfo')['processInfo']
            if p['type'] == 'renderer'}


def tab_renderer(browser, before, what):
    """The one renderer process that was not among before."""
    deadline = time.monotonic() + 10
    while True:
        new = renderers(browser) - before
        if len(new) == 1:
            return new.pop()
        if time.monotonic() >= deadline:
            raise Failure(f'{len(new)} new renderer processes for {what}: {sorted(new)}')
        time.sleep(0.1)


def memory(options, path, expected):
    """Resident KiB of the renderer of an empty tab, of a tab of the page before the file is
    chosen, and of that tab showing the file after the load and after a garbage collection;
    the empty tab and the page each in a browser of its own."""
    with devtools.Browser(options.browser) as browser:
        before = renderers(browser)
        tab = open_tab(browser, 'about:blank')
        browser.close_other_tabs({tab.target})
        pid = tab_renderer(browser, before, 'the empty page')
        time.sleep(SETTLE_SECONDS)
        empty = resident_kib(pid)
    with devtools.Browser(options.browser) as browser:
        before = renderers(browser)
        found = {}

        def measure_page(tab):
            browser.close_other_tabs({tab.target})
            found['pid'] = tab_renderer(browser, before, 'the page')
            time.sleep(SETTLE_SECONDS)
            found['page'] = resident_kib(found['pid'])

        _, tab = viewer_load(browser, options, path, expected, keep_tab=True,
                             before_choice=measure_page)
        pid = found['pid']
        time.sleep(SETTLE_SECONDS)
        loaded = resident_kib(pid)
        tab.call('HeapProfiler.enable')
        tab.call('HeapProfiler.collectGarbage')
        time.sleep(SETTLE_SECONDS)
        collected = resident_kib(pid)
    return empty, found['page'], loaded, collected


def gzip_size(path):
    return len(subprocess.run(['gzip', '-9nc', path], check=True,
                              stdout=subprocess.PIPE).stdout)


def verdict(met):
    return 'met' if met else 'not met'


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--page', default=os.path.join(REPOSITORY, 'build', 'web',
                                                       'marbelquintorvex.html'))
    parser.add_argument('--snapshot', default=os.path.join(REPOSITORY, 'build', 'native',
                                                           'tools', 'snapshot'))
    parser.add_argument('--browser', help='the Chromium to run (default: $VIEWER_CHROMIUM, or '
                                          'chromium-headless-shell or chromium on PATH)')
    parser.add_argument('--rounds', type=int, default=5)
    parser.add_argument('--size-mib', type=int, default=256)
    parser.add_argument('--work', help='the folder for the files (default: a temporary one)')
    parser.add_argument('--keep', action='store_true', help='keep the work folder')
    options = parser.parse_args()
    options.page = os.path.abspath(options.page)
    for name, what in (('page', 'build the web preset'), ('snapshot', 'build the native preset')):
        if not os.path.exists(getattr(options, name)):
            parser.error(f'no {name} at {getattr(options, name)}: {what} first')
    work = options.work or tempfile.mkdtemp(prefix='web-bench-')
    os.makedirs(work, exist_ok=True)
    try:
        run(options, work)
    except (Failure, devtools.ProtocolError) as failure:
        log(f'FAILED: {failure}')
        return 1
    finally:
        if not options.keep and not options.work:
            shutil.rmtree(work, ignore_errors=True)
    return 0


def run(options, work):
    size = options.size_mib * MIB
    path = os.path.join(work, f'prose_{options.size_mib}mib.txt')
    if not os.path.exists(path) or os.path.getsize(path) != size:
        log(f'writing {options.size_mib} MiB of prose to {path}')
        e2e_bench.write_prose(path, size)
    e2e_bench.read_through(path)
    reference = os.path.join(work, 'reference.png')
    subprocess.run([options.snapshot, reference, '--native', '--arg', os.path.basename(path)],
                   cwd=work, check=True, stdout=subprocess.DEVNULL)
    expected = read_png(reference)

    firsts, loads, floors = [], [], []
    with devtools.Browser(options.browser) as browser:
        first_picture(browser, options)  # warm-up
        for number in range(1, options.rounds + 1):
            firsts.append(first_picture(browser, options))
            loads.append(viewer_load(browser, options, path, expected))
            floors.append(floor_load(browser, options, path))
            log(f'round {number}: first picture {firsts[-1] * 1000:.1f} ms, load '
                f'{loads[-1] * 1000:.1f} ms, floor {floors[-1] * 1000:.1f} ms')
    empty, page_only, loaded, collected = memory(options, path, expected)
    page_bytes = os.path.getsize(options.page)
    packed = gzip_size(options.page)

    ratios = [load / floor for load, floor in zip(loads, floors)]
    first = statistics.median(firsts)
    file_kib = size / 1024
    after_load = (loaded - empty) / file_kib
    after_collection = (collected - empty) / file_kib

    def ms(seconds):
        return f'{seconds * 1000:.1f}'

    print(f'\nweb page: {options.page}; {options.rounds} rounds, each in fresh tabs; '
          f'{options.size_mib} MiB of prose')
    print(f'{"figure":<34} {"value":>22} {"floor":>12} {"ratio (range)":>20} {"target":>9}  '
          'verdict')
    print(f'{"first picture after navigation":<34} {ms(first) + " ms":>22} {"-":>12} '
          f'{"(" + ms(min(firsts)) + ".." + ms(max(firsts)) + " ms)":>20} {"≤ 150 ms":>9}  '
          f'{verdict(first <= FIRST_PICTURE_TARGET)}')
    print(f'{"load, chosen to first picture":<34} {ms(statistics.median(loads)) + " ms":>22} '
          f'{ms(statistics.median(floors)) + " ms":>12} '
          f'{f"{statistics.median(ratios):.2f} ({min(ratios):.2f}..{max(ratios):.2f})":>20} '
          f'{"≤ 1.2":>9}  {verdict(statistics.median(ratios) <= LOAD_TARGET)}')
    print(f'{"memory after the load":<34} {f"{(loaded - empty) / 1024:.1f} MiB":>22} '
          f'{f"{size / MIB:.0f} MiB":>12} {f"{after_load:.2f}":>20} {"≤ 1.3":>9}  '
          f'{verdict(after_load <= MEMORY_TARGET)}')
    print(f'{"memory after a garbage collection":<34} '
          f'{f"{(collected - empty) / 1024:.1f} MiB":>22} {f"{size / MIB:.0f} MiB":>12} '
          f'{f"{after_collection:.2f}":>20} {"≤ 1.3":>9}  '
          f'{verdict(after_collection <= MEMORY_TARGET)}')
    print(f'{"page size":<34} {f"{page_bytes} bytes":>22} {"gzip -9:":>12} '
          f'{f"{packed} bytes":>20}')
    print(f'renderer resident: empty page {empty / 1024:.1f} MiB, the page without a file '
          f'{page_only / 1024:.1f} MiB, with the file '
          f'{loaded / 1024:.1f} MiB, after a garbage collection {collected / 1024:.1f} MiB')
    print('rounds (first picture ms / load ms / floor ms / ratio):')
    for number, (a, b, c, r) in enumerate(zip(firsts, loads, floors, ratios), 1):
        print(f'  {number}: {ms(a)} / {ms(b)} / {ms(c)} / {r:.2f}')


if __name__ == '__main__':
    sys.exit(main())
