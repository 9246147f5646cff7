#!/usr/bin/python3
"""Benchmark of the page, build/web/marbelquintorvex.html, in headless Chromium, in headless
Firefox (--engine=firefox) or in WebKit (--engine=webkit, the MiniBrowser in a private X
server), driven as the page's tests drive them (tests/web), each figure a ratio to a floor or
a target measured in the same run.

    bench/web_bench.py [--engine chromium|firefox|webkit] [--page HTML] [--snapshot TOOL]
                       [--browser PATH] [--rounds N] [--size-mib N] [--work DIR] [--keep]

- first picture: from sending Page.navigate (a fresh tab, the page's file already read once) to
  document.body.dataset.viewer == "ready", polled with Runtime.evaluate. Target: at most
  150 ms (the median of the rounds).
- load: a file of SIZE MiB of prose (CR LF lines of 3 to 14 short words, e2e_bench.py's
  write_prose; 256 unless given) chosen in the page's input (DOM.setFileInputFiles), timed in
  the page from the input's change event to the viewer's first picture of the file (the page's
  fileShown, called once the picture is on the canvas); the page must then be idle with the
  file taken and the canvas show the snapshot tool's picture of the file. Against the page's
  own floor, in another fresh tab of the page: the same file chosen into a second
  <input type=file> made for it, whose change event runs `await file.arrayBuffer()` alone,
  timed from the change event to the bytes. Timed in the page, neither figure holds the
  driver's own time. Target: load / floor at most 1.2 (the median of the rounds' ratios); the
  range of the rounds is printed.
- memory (in Chromium alone, whose DevTools tell the renderer's process): the resident memory
  (VmRSS, /proc) of the renderer process of a tab that shows the file, a second after the load
  and again after a garbage collection (HeapProfiler.collectGarbage), less the same for a tab
  with an empty page (about:blank), in a browser of its own. The renderer is the one process
  that SystemInfo.getProcessInfo lists as a renderer and that was not there before the tab was
  made. Target: at most 1.3 times the file's size.
- size: the page's bytes, and gzip -9 of them.

Every round runs in fresh tabs of one browser (in WebKit, fresh windows), the file in the page
cache (read once before the first round); one warm-up navigation goes first. Nothing fails on
a slow figure: the table says whether each target is met.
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

# The browsers, by the names that --engine takes: the module whose Browser drives each.
ENGINES = page_cases.ENGINES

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


# Times the page's load in the page: from the input's change event (heard before the page's
# own listener) to the first picture of the file (the page's fileShown, called once it is on
# the canvas).
LOAD_TIMER = '''(() => {
    window.benchTimes = {};
    document.getElementById('file').addEventListener('change', () => {
        benchTimes.chosen = performance.now();
    }, { capture: true });
    const shown = viewerPage.fileShown;
    viewerPage.fileShown = function () {
        shown.call(this);
        benchTimes.shown = performance.now();
    };
})()'''


def viewer_load(browser, options, path, expected, keep_tab=False, before_choice=None):
    """Seconds from the change event of the page's input, the file chosen, to the first
    picture of it, timed in the page, in a fresh tab; the page must then be idle with it taken
    and the canvas show the snapshot's picture. Returns the seconds and the tab when keep_tab,
    else closes it. before_choice is called with the tab once the page is ready."""
    tab = open_tab(browser, page_url(options))
    try:
        wait_ready(tab)
        if before_choice:
            before_choice(tab)
        tab.evaluate(LOAD_TIMER)
        node = tab.node('#file')
        name = os.path.basename(path)
        taken = ('window.viewerPage.file !== null && window.viewerPage.file.name === %s && '
                 'window.viewerPage.idle() && window.benchTimes.shown !== undefined'
                 % json.dumps(name))
        tab.call('DOM.setFileInputFiles', {'files': [path], 'nodeId': node})
        tab.poll(taken, 120, f'the page idle with {name} taken', interval=0.05)
        times = tab.evaluate('benchTimes')
        elapsed = (times['shown'] - times['chosen']) / 1000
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


# A second input in the page whose change event reads the file with arrayBuffer() alone, timed
# from the event to the bytes.
FLOOR_INPUT = '''(() => {
    const input = document.createElement('input');
    input.type = 'file';
    input.id = 'floor';
    document.body.append(input);
    window.benchFloor = null;
    input.addEventListener('change', async () => {
        const chosen = performance.now();
        const bytes = await input.files[0].arrayBuffer();
        benchFloor = { seconds: (performance.now() - chosen) / 1000, length: bytes.byteLength };
    });
})()'''


def floor_load(browser, options, path):
    """Seconds from the change event of a second input of a fresh tab of the page, the file
    chosen into it, to the end of its arrayBuffer(), timed in the page."""
    tab = open_tab(browser, page_url(options))
    try:
        wait_ready(tab)
        tab.evaluate(FLOOR_INPUT)
        node = tab.node('#floor')
        tab.call('DOM.setFileInputFiles', {'files': [path], 'nodeId': node})
        floor = tab.poll('window.benchFloor', 120, 'the floor\'s arrayBuffer()', interval=0.05)
        elapsed, length = floor['seconds'], floor['length']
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
    parser.add_argument('--engine', choices=sorted(ENGINES), default='chromium',
                        help='the browser to measure in (default: chromium)')
    parser.add_argument('--browser', help=page_cases.BROWSER_HELP)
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
    with ENGINES[options.engine].Browser(options.browser) as browser:
        first_picture(browser, options)  # warm-up
        for number in range(1, options.rounds + 1):
            firsts.append(first_picture(browser, options))
            loads.append(viewer_load(browser, options, path, expected))
            floors.append(floor_load(browser, options, path))
            log(f'round {number}: first picture {firsts[-1] * 1000:.1f} ms, load '
                f'{loads[-1] * 1000:.1f} ms, floor {floors[-1] * 1000:.1f} ms')
    measured = memory(options, path, expected) if options.engine == 'chromium' else None
    page_bytes = os.path.getsize(options.page)
    packed = gzip_size(options.page)

    ratios = [load / floor for load, floor in zip(loads, floors)]
    first = statistics.median(firsts)

    def ms(seconds):
        return f'{seconds * 1000:.1f}'

    print(f'\nweb page: {options.page} in {options.engine}; {options.rounds} rounds, each in '
          f'fresh tabs; {options.size_mib} MiB of prose')
    print(f'{"figure":<34} {"value":>22} {"floor":>12} {"ratio (range)":>20} {"target":>9}  '
          'verdict')
    print(f'{"first picture after navigation":<34} {ms(first) + " ms":>22} {"-":>12} '
          f'{"(" + ms(min(firsts)) + ".." + ms(max(firsts)) + " ms)":>20} {"≤ 150 ms":>9}  '
          f'{verdict(first <= FIRST_PICTURE_TARGET)}')
    print(f'{"load, chosen to first picture":<34} {ms(statistics.median(loads)) + " ms":>22} '
          f'{ms(statistics.median(floors)) + " ms":>12} '
          f'{f"{statistics.median(ratios):.2f} ({min(ratios):.2f}..{max(ratios):.2f})":>20} '
          f'{"≤ 1.2":>9}  {verdict(statistics.median(ratios) <= LOAD_TARGET)}')
    if measured is not None:
        print_memory(size, *measured)
    print(f'{"page size":<34} {f"{page_bytes} bytes":>22} {"gzip -9:":>12} '
          f'{f"{packed} bytes":>20}')
    print('rounds (first picture ms / load ms / floor ms / ratio):')
    for number, (a, b, c, r) in enumerate(zip(firsts, loads, floors, ratios), 1):
        print(f'  {number}: {ms(a)} / {ms(b)} / {ms(c)} / {r:.2f}')


def print_memory(size, empty, page_only, loaded, collected):
    file_kib = size / 1024
    after_load = (loaded - empty) / file_kib
    after_collection = (collected - empty) / file_kib
    print(f'{"memory after the load":<34} {f"{(loaded - empty) / 1024:.1f} MiB":>22} '
          f'{f"{size / MIB:.0f} MiB":>12} {f"{after_load:.2f}":>20} {"≤ 1.3":>9}  '
          f'{verdict(after_load <= MEMORY_TARGET)}')
    print(f'{"memory after a garbage collection":<34} '
          f'{f"{(collected - empty) / 1024:.1f} MiB":>22} {f"{size / MIB:.0f} MiB":>12} '
          f'{f"{after_collection:.2f}":>20} {"≤ 1.3":>9}  '
          f'{verdict(after_collection <= MEMORY_TARGET)}')
    print(f'renderer resident: empty page {empty / 1024:.1f} MiB, the page without a file '
          f'{page_only / 1024:.1f} MiB, with the file '
          f'{loaded / 1024:.1f} MiB, after a garbage collection {collected / 1024:.1f} MiB')


if __name__ == '__main__':
    sys.exit(main())
