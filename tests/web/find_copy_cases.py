#!/usr/bin/python3
"""End-to-end cases of the page's find line and copying: the search field opened from the viewer
with Ctrl+F or '/', a query typed into it, the next and previous matches by Enter and F3 (with
Shift) and by the Previous and Next buttons, clicked and tapped, a query not found, the keys that
the field keeps (Home, End) and those it hands on (Page Down, Up), Escape closing the line and
then ending the viewer; the status line's "Line N of M" and "Not found"; the lines on show
copied with Ctrl+C, Ctrl+Insert and the "Copy lines" button, read back from the clipboard, with
the clipboard's own call and, where that is refused or missing, the copy command.

    find_copy_cases.py --page HTML --snapshot TOOL --work DIR [--browser PATH] CASE [PARAMETER...]

As in page_cases.py, each case starts a browser of its own and compares the canvas with what the
snapshot tool renders for the same file and events. The search field hands the viewer its whole
value: the tool is given it as query:TEXT. What the status line and the clipboard must say is
worked out here from the file's rows (reader_cases.reference_rows).

Each case's steps are in a function that takes the page's session (check_...), which asks it
for keys, typing, clicks, taps and the clipboard through the methods of FindSession: a session
of another browser with the same methods runs them as well.
"""

import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import reader_cases as reader  # noqa: E402

page = reader.page
expect = page.expect
log = page.log
render = page.render
table = page.table
write_file = page.write_file

TEXT_ROWS = reader.TEXT_ROWS

# The keys of these cases, by the snapshot tool's names: the browser's key, code and Windows
# virtual key code, and the text the key types (none with Ctrl): the viewer's own keys
# (page.KEYS) and Enter (reader.TYPING_KEYS), with those of the find line and of copying.
STROKES = {
    **{name: (*stroke, '') for name, stroke in page.KEYS.items()},
    'Enter': reader.TYPING_KEYS['Enter'],
    'F3': ('F3', 'F3', 114, ''),
    'Backspace': ('Backspace', 'Backspace', 8, ''),
    'Insert': ('Insert', 'Insert', 45, ''),
    'F': ('f', 'KeyF', 70, 'f'),
    'C': ('c', 'KeyC', 67, 'c'),
}
# DevTools' modifier bits.
SHIFT_BIT = 8
CTRL_BIT = 2


class FindSession(reader.ReaderSession):
    """A ReaderSession with what finding and copying need: a key with its modifiers, text typed
    key by key where the focus is, a finger's tap on an element, and the clipboard."""

    def stroke(self, chord):
        """A key by the snapshot tool's name after shift+ and ctrl+ (ctrl+F, shift+Enter),
        pressed and released where the focus is."""
        *held, name = chord.split('+')
        key, code, virtual, text = STROKES[name]
        modifiers = (SHIFT_BIT if 'shift' in held else 0) | (CTRL_BIT if 'ctrl' in held else 0)
        event = {'key': key, 'code': code, 'windowsVirtualKeyCode': virtual,
                 'modifiers': modifiers}
        down = dict(event, type='keyDown')
        if text and 'ctrl' not in held:
            down.update(text=text, unmodifiedText=text)
        self.tab.call('Input.dispatchKeyEvent', down)
        self.tab.call('Input.dispatchKeyEvent', dict(event, type='keyUp'))

    def type_text(self, text):
        """Each character typed by a key of its own where the focus is."""
        for character in text:
            virtual = ord(character.upper()) if character.isascii() and character.isalnum() else 0
            for kind in ('keyDown', 'keyUp'):
                event = {'type': kind, 'key': character, 'windowsVirtualKeyCode': virtual}
                if kind == 'keyDown':
                    event.update(text=character, unmodifiedText=character)
                self.tab.call('Input.dispatchKeyEvent', event)

    def tap(self, selector):
        """A finger put down in the middle of the element and lifted."""
        left, top, width, height = self.element_box(selector)
        self.touch('start', left + width / 2, top + height / 2)
        self.touch('end')

    def allow_clipboard(self, write):
        """Lets the page read the clipboard (for the case to read it back), and write it with
        navigator.clipboard only when write is true."""
        permissions = ['clipboardReadWrite'] + (['clipboardSanitizedWrite'] if write else [])
        self.browser.call('Browser.grantPermissions', {'permissions': permissions})

    def clipboard(self):
        """The text on the clipboard, read by the page."""
        result = self.tab.call('Runtime.evaluate', {
            'expression': 'navigator.clipboard.readText()', 'awaitPromise': True,
            'returnByValue': True, 'userGesture': True})
        expect('exceptionDetails' not in result,
               f'the clipboard could not be read: {result.get("exceptionDetails")}')
        return result['result'].get('value')

    def expect_clipboard(self, wanted, what, timeout=5):
        """Waits until the clipboard holds the wanted text; a failure naming what did not come
        about, with the text it holds, when it does not within timeout seconds."""
        deadline = time.monotonic() + timeout
        while True:
            held = self.clipboard()
            if held == wanted:
                return
            if time.monotonic() >= deadline:
                raise reader.Failure(f'{what} not within {timeout} s: the clipboard holds '
                                     f'{held!r}, not {wanted!r}')
            time.sleep(0.05)

    def field(self):
        """The search field's value and its caret (selection start and end)."""
        return self.evaluate('(() => { const q = document.getElementById("query");'
                             ' return [q.value, q.selectionStart, q.selectionEnd]; })()')


def make_session(options, display='ratio_1', touch=False):
    return FindSession(options, display, touch=touch)


# The fixture: 300 lines, CR LF after each, "needle" on some of them (two on one, one in
# capitals); the view can go no further down than row 271 (the empty row after the last line's
# end is the 301st).
NEEDLES = {4: b'needle', 12: b'needle and then another needle', 150: b'NEEDLE', 290: b'needle'}


def needle_file():
    return b''.join(b'%4d a line with %s in it\r\n' % (row + 1, NEEDLES.get(row, b'thread'))
                    for row in range(300))


def match_rows(rows, query):
    """The rows of each match of the query, in order: an ASCII letter of the query matches
    either case unless the query holds a capital. (The fixtures' matches lie within a row, in
    ASCII.)"""
    folded = not any('A' <= c <= 'Z' for c in query)
    found = []
    for number, row in enumerate(rows):
        text = row.lower() if folded else row
        at = text.find(query)
        while at >= 0:
            found.append(number)
            at = text.find(query, at + 1)
    return found


def line_status(row, rows):
    return f'Line {row + 1} of {len(rows)}'


def shown_text(rows, top):
    """The lines on show from row top, as the clipboard and the description must have them."""
    return ''.join(row + '\n' for row in rows[top:top + TEXT_ROWS])


def shown_top(session, rows, label):
    """The first row on show as the description (#lines) tells it: a failure unless it tells
    exactly the rows from there."""
    text = session.text('#lines')
    first = text.split('\n', 1)[0]
    expect(first in rows, f'{label}: the description begins with {first!r}, no row of the file')
    top = rows.index(first)
    expect(text == shown_text(rows, top), f'{label}: the description is not the rows from '
                                          f'row {top}: {text[:200]!r}')
    return top


class Flow:
    """The steps of a case in one session: the snapshot tool's events so far, the picture after
    each step checked against the tool's, and the status line and the description."""

    def __init__(self, session, options, path, rows):
        self.session = session
        self.options = options
        self.path = path
        self.rows = rows
        self.events = []
        self.steps = 0

    def expect_picture(self, label, new_events=()):
        self.events += new_events
        self.steps += 1
        expected = render(self.options, f'step-{self.steps}', self.events, self.path)
        return self.session.expect_picture(expected, f'{self.steps}-{label}')

    def expect_status(self, wanted, label):
        shown = self.session.text('#status')
        expect(shown == wanted, f'{label}: the status line says {shown!r}, not {wanted!r}')

    def expect_found(self, row, label):
        """The status line tells the match's row, and the description the rows on show, among
        them the match's."""
        self.expect_status(line_status(row, self.rows), label)
        top = shown_top(self.session, self.rows, label)
        expect(top <= row < top + TEXT_ROWS, f'{label}: the match on row {row} is not among '
                                             f'the rows on show from {top}')
        log(f'{label}: {line_status(row, self.rows)}, rows {top} to {top + TEXT_ROWS - 1} '
            'described')

    def expect_name(self, shown, label):
        """The viewer's name: the program's, what the title bar shows, and the position
        indicator of the rows on show."""
        top = shown_top(self.session, self.rows, label)
        wanted = reader.accessible_name(shown, reader.position_indicator(top, len(self.rows)))
        name, _ = reader.viewer_node(self.session)
        expect(name == wanted, f'{label}: the viewer is named {name!r}, not {wanted!r}')
        log(f'{label}: the viewer is named {name!r}')

    def expect_focus(self, wanted, label):
        focused = self.session.focused()
        expect(focused == wanted, f'{label}: the focus is on {focused}, not {wanted}')


def field_step(chord):
    """The events that a key in the search field stands for: its whole value first, then Enter
    (Enter and F3 alike) with Shift if held."""
    return ['key-down:shift+Enter' if chord.startswith('shift+') else 'key-down:Enter',
            'key-up:Enter']


def check_find(session, options, opening):
    """Opened from the focused viewer with Ctrl+F or '/', the find line has an empty query and
    the focus is in the search field; the query typed there is found as it is typed, Enter and
    F3 go to the next match, with Shift to the previous, the view going to a match out of sight,
    and the status line tells the line or that nothing more was found. Home and End stay in the
    field, Page Down and Up move the view. Escape in the field closes the line and gives the
    focus to the viewer; a second Escape ends the viewer. The viewer's name follows the title
    bar: "Find: " or "Not found: " and the query while the line is open, the file's name once
    it is closed, each with the position indicator."""
    path = write_file(os.path.join(options.work, 'needles.txt'), needle_file())
    rows = reader.reference_rows(needle_file())
    matches = match_rows(rows, 'needle')
    expect(matches == [4, 12, 12, 150, 290], f'the fixture has needles on rows {matches}')
    session.choose(path)
    flow = Flow(session, options, path, rows)
    flow.expect_picture('shown')
    flow.expect_focus('viewer', 'shown')
    flow.expect_name('needles.txt', 'shown')
    # Whether the page kept the browser from acting on the key itself (its own find).
    session.evaluate('window.keysSeen = [];'
                     ' for (const kind of ["keydown", "keypress"]) {'
                     '   window.addEventListener(kind, (e) => keysSeen.push('
                     '     [e.type, e.key, e.defaultPrevented])); }')
    if opening == 'ctrl+F':
        session.stroke('ctrl+F')
        opened, kind = ['key-down:ctrl+F'], 'keydown'
    else:
        session.type_text('/')
        opened, kind = ['text:/'], 'keypress'
    flow.expect_picture('opened-by-' + ('slash' if opening == '/' else opening), opened)
    flow.expect_focus('query', f'opened by {opening}')
    expect(session.field()[0] == '', f'opened by {opening}, the field holds {session.field()}')
    seen = session.evaluate('keysSeen')
    expect([kind, opening[-1].lower(), True] in seen,
           f'the {kind} of {opening} was not kept from the browser: the keys went {seen}')
    flow.expect_status('Showing needles.txt.', 'opened')
    flow.expect_name('Find: ', 'opened')
    log(f'{opening} on the viewer opened the find line and put the focus in the field')

    session.type_text('needle')
    flow.expect_picture('typed', ['query:needle'])
    flow.expect_found(matches[0], 'typed')
    flow.expect_name('Find: needle', 'typed')
    # Forward through every match and one step beyond the last, then back.
    at = 0
    for chord in ('Enter', 'F3', 'Enter', 'F3', 'Enter', 'shift+Enter', 'shift+F3'):
        session.stroke(chord)
        flow.expect_picture(chord, ['query:needle'] + field_step(chord))
        step = -1 if chord.startswith('shift+') else 1
        if 0 <= at + step < len(matches):
            at += step
            flow.expect_found(matches[at], chord)
            flow.expect_name('Find: needle', chord)
        else:
            flow.expect_status('Not found', chord)
            flow.expect_name('Not found: needle', chord)
            log(f'{chord}: no match beyond row {matches[at]}: "Not found"')
        flow.expect_focus('query', chord)

    # Home and End move the field's caret, not the view; Page Down and Up move the view.
    session.stroke('Home')
    expect(session.field() == ['needle', 0, 0], f'after Home the field is {session.field()}')
    session.stroke('End')
    expect(session.field() == ['needle', 6, 6], f'after End the field is {session.field()}')
    flow.expect_picture('home-end-in-the-field')
    for name in ('PageDown', 'Up'):
        session.stroke(name)
        flow.expect_picture(f'{name}-from-the-field', [f'key-down:{name}', f'key-up:{name}'])
    flow.expect_focus('query', 'the keys that move the view')
    flow.expect_name('Find: needle', 'moved from the field')
    log('in the field Home and End moved the caret alone; Page Down and Up moved the view')

    session.stroke('Escape')
    flow.expect_picture('closed', ['key-down:Escape'])
    flow.expect_focus('viewer', 'the first Escape')
    flow.expect_name('needles.txt', 'closed')
    expect(session.field()[0] == 'needle', f'the closed line left the field {session.field()}')
    log('Escape in the field closed the find line and gave the focus to the viewer')
    session.stroke('Escape')
    session.tab.poll('document.getElementById("viewer") === null', 5,
                     'the second Escape ending the viewer')
    log('the second Escape ended the viewer')


def check_viewer_keys(session, options):
    """With the focus on the viewer and the find line open, Backspace takes back the query's
    last character and the field follows; Escape closes the line, and F3 opens it again with
    the last query, searching from the top line. A query with a capital finds only capitals;
    one that finds nothing says so in the title bar and the status line."""
    path = write_file(os.path.join(options.work, 'needles.txt'), needle_file())
    rows = reader.reference_rows(needle_file())
    session.choose(path)
    flow = Flow(session, options, path, rows)
    flow.expect_picture('shown')
    session.type_text('/')
    session.type_text('NEEDLE')
    flow.expect_picture('capitals', ['text:/', 'query:NEEDLE'])
    flow.expect_found(match_rows(rows, 'NEEDLE')[0], 'capitals')
    session.type_text('zz')
    flow.expect_picture('not-found', ['query:NEEDLEzz'])
    flow.expect_status('Not found', 'NEEDLEzz')
    session.evaluate('document.getElementById("viewer").focus()')
    for query in ('NEEDLEz', 'NEEDLE'):
        session.stroke('Backspace')
        flow.expect_picture(f'backspace-to-{query}', ['key-down:Backspace', 'key-up:Backspace'])
        expect(session.field()[0] == query, f'after Backspace on the viewer the field holds '
                                            f'{session.field()[0]!r}, not {query!r}')
    flow.expect_found(match_rows(rows, 'NEEDLE')[0], 'backspace')
    flow.expect_focus('viewer', 'Backspace on the viewer')
    session.stroke('Escape')
    flow.expect_picture('closed', ['key-down:Escape', 'key-up:Escape'])
    top = shown_top(session, rows, 'closed')
    session.stroke('PageUp')
    flow.expect_picture('page-up', ['key-down:PageUp', 'key-up:PageUp'])
    top = shown_top(session, rows, 'page up')
    session.stroke('F3')
    flow.expect_picture('reopened', ['key-down:F3', 'key-up:F3'])
    first = next(row for row in match_rows(rows, 'NEEDLE') if row >= top)
    flow.expect_found(first, 'F3 reopening')
    expect(session.field()[0] == 'NEEDLE', f'reopened, the field holds {session.field()}')
    log('F3 on the viewer reopened the line with the last query, found from the top line')


# Each row: how the controls are worked: by the mouse, or by a finger on a phone.
BUTTON_ROWS = {'click': ('ratio_1', False), 'touch': ('phone', True)}


def check_buttons(session, options, by_touch):
    """The search field, Previous, Next and Copy lines follow the file chooser in the Tab
    order. Worked by the mouse or a finger: the field takes the query, Next and Previous go to
    the next and previous matches as Enter and Shift+Enter do, and Copy lines puts the lines on
    show on the clipboard."""
    path = write_file(os.path.join(options.work, 'needles.txt'), needle_file())
    rows = reader.reference_rows(needle_file())
    matches = match_rows(rows, 'needle')
    session.allow_clipboard(write=True)
    session.choose(path)
    flow = Flow(session, options, path, rows)
    flow.expect_picture('shown')
    session.evaluate('document.getElementById("file").focus()')
    order = []
    for _ in range(4):
        session.press('Tab')
        order.append(session.focused())
    expect(order == ['query', 'previous', 'next', 'copy'], f'Tab from the file chooser went '
                                                           f'through {order}')
    log(f'Tab from the file chooser: {order}')
    work = session.tap if by_touch else session.click
    work('#query')
    flow.expect_focus('query', 'the field worked')
    session.type_text('needle')
    flow.expect_picture('typed', ['query:needle'])
    flow.expect_found(matches[0], 'typed')
    at = 0
    for button in ('next', 'next', 'previous', 'next', 'next', 'next', 'next', 'previous'):
        work(f'#{button}')
        chord = 'shift+Enter' if button == 'previous' else 'Enter'
        flow.expect_picture(button, ['query:needle'] + field_step(chord))
        step = -1 if button == 'previous' else 1
        if 0 <= at + step < len(matches):
            at += step
            flow.expect_found(matches[at], button)
        else:
            flow.expect_status('Not found', button)
    work('#copy')
    flow.expect_picture('copied', ['key-down:ctrl+C', 'key-up:C'])
    wanted = shown_text(rows, shown_top(session, rows, 'copied'))
    session.expect_clipboard(wanted, 'the lines on show on the clipboard after Copy lines')
    log(f'{"tapped" if by_touch else "clicked"}: the field, Next and Previous, and Copy lines '
        f'({wanted.count(chr(10))} rows on the clipboard)')


# Each row: whether the page may write with navigator.clipboard, and what the case does to its
# writeText before the copies: nothing; nothing, the write refused for want of the permission;
# makes it refuse every write (as a browser does that wants another permission); makes it
# missing.
COPY_ROWS = {
    'granted': (True, None),
    'refused': (False, None),
    'rejecting': (True, 'navigator.clipboard.writeText = () =>'
                        ' Promise.reject(new DOMException("refused", "NotAllowedError"))'),
    'missing': (True, 'navigator.clipboard.writeText = undefined'),
}
# What the page's clipboard calls did, recorded by the case: each writeText and its outcome, and
# each copy event (the copy command's).
WATCH_COPIES = '''(() => {
  window.copiesSeen = [];
  const clipboard = navigator.clipboard;
  const write = clipboard.writeText && clipboard.writeText.bind(clipboard);
  if (write) {
    clipboard.writeText = (text) => {
      copiesSeen.push('writeText');
      return write(text).then(() => { copiesSeen.push('written'); },
                              (error) => { copiesSeen.push('refused'); throw error; });
    };
  }
  document.addEventListener('copy', () => copiesSeen.push('copy event'), true);
})()'''


def short_file():
    return b''.join(b'line %d of a short file  \n' % n for n in range(1, 11))


def check_copy(session, options, write, change):
    """Ctrl+C and Ctrl+Insert on the viewer and the Copy lines button put the lines on show on
    the clipboard: each row's glyphs as the characters they read as, without the blanks at its
    end, a LF after each, the rows below the end of a short file left out. Where navigator's
    clipboard may write, its writeText carries the text; where it is refused or missing, the
    copy command does."""
    data = reader.cutting_fixture()
    path = write_file(os.path.join(options.work, 'cutting.txt'), data)
    rows = reader.reference_rows(data)
    short = write_file(os.path.join(options.work, 'short.txt'), short_file())
    short_rows = reader.reference_rows(short_file())
    session.allow_clipboard(write=write)
    session.choose(path)
    flow = Flow(session, options, path, rows)
    flow.expect_picture('shown')
    if change:
        session.evaluate(change)
    session.evaluate(WATCH_COPIES)
    missing = not session.evaluate('!!navigator.clipboard.writeText')
    wanted_calls = (['copy event'] if missing else
                    ['writeText', 'written'] if write and not change else
                    ['writeText', 'refused', 'copy event'])
    copies = [('shown', 'ctrl+C', [], lambda: session.stroke('ctrl+C'), rows),
              ('end', 'ctrl+Insert', ['End'], lambda: session.stroke('ctrl+Insert'), rows),
              ('page-up', 'Copy lines', ['PageUp'], lambda: session.click('#copy'), rows),
              ('short', 'ctrl+C', None, lambda: session.stroke('ctrl+C'), short_rows)]
    before = None
    for label, how, keys, copy, of in copies:
        if keys is None:
            session.choose(short)
            session.wait_idle()
            session.evaluate('document.getElementById("viewer").focus()')
        for key in keys or ():
            session.stroke(key)
            flow.expect_picture(label, [f'key-down:{key}', f'key-up:{key}'])
        wanted = shown_text(of, shown_top(session, of, label))
        expect(wanted != before, f'{label}: the text to copy is the one copied before')
        session.evaluate('copiesSeen.length = 0')
        copy()
        session.expect_clipboard(wanted, f'{label}: the lines on show on the clipboard after '
                                         f'{how}')
        calls = session.evaluate('copiesSeen')
        expect(calls == wanted_calls, f'{label}: the page\'s clipboard calls were {calls}, not '
                                      f'{wanted_calls}')
        log(f'{label}: {how} put {wanted.count(chr(10))} rows on the clipboard by {calls}')
        if label == 'shown':
            flow.expect_picture('copied', ['key-down:ctrl+C', 'key-up:C'])
        before = wanted


def case_find(options, opening):
    expect(opening in ('ctrl_f', 'slash'), f'no row "{opening}"; the rows are ctrl_f, slash')
    with make_session(options) as session:
        check_find(session, options, 'ctrl+F' if opening == 'ctrl_f' else '/')


def case_viewer_keys(options):
    with make_session(options) as session:
        check_viewer_keys(session, options)


def case_buttons(options, row):
    display, touch = table(BUTTON_ROWS, row)
    with make_session(options, display, touch) as session:
        check_buttons(session, options, touch)


def case_copy(options, row):
    write, change = table(COPY_ROWS, row)
    with make_session(options) as session:
        check_copy(session, options, write, change)


case_find.__doc__ = check_find.__doc__
case_viewer_keys.__doc__ = check_viewer_keys.__doc__
case_buttons.__doc__ = check_buttons.__doc__
case_copy.__doc__ = check_copy.__doc__

CASES = {
    'find': case_find,
    'viewer_keys': case_viewer_keys,
    'buttons': case_buttons,
    'copy': case_copy,
}


if __name__ == '__main__':
    sys.exit(page.main(CASES, __doc__))
