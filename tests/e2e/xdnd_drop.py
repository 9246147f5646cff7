#!/usr/bin/python3
"""Drops files on an X window the way a file manager does: an XDND drag source that offers
the files as text/uri-list, moves over the target, drops and waits until the target has
finished. Wine turns such a drop into WM_DROPFILES for the window under the pointer.

    xdnd_drop.py WINDOW_ID X Y FILE...     (X, Y: root position of the drop)
"""
import sys
import time
import urllib.parse

from Xlib import X, display, protocol

XDND_VERSION = 5


def uri_list(paths):
    return ''.join('file://' + urllib.parse.quote(path) + '\r\n' for path in paths).encode()


def drop(window_id, x, y, paths, timeout=10.0):
    d = display.Display()
    atom = lambda name: d.intern_atom(name)
    root = d.screen().root
    target = d.create_resource_object('window', window_id)
    source = root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
    uri_type = atom('text/uri-list')
    selection = atom('XdndSelection')
    source.set_selection_owner(selection, X.CurrentTime)
    data = uri_list(paths)

    def send(name, values):
        values = (list(values) + [0] * 5)[:5]
        event = protocol.event.ClientMessage(window=target, client_type=atom(name),
                                             data=(32, values))
        target.send_event(event, event_mask=0)
        d.flush()

    def answer(request):
        # Hand the file list to whoever asks for the selection.
        prop = request.property or request.target
        if request.target == uri_type:
            request.requestor.change_property(prop, uri_type, 8, data)
        else:
            prop = X.NONE
        notify = protocol.event.SelectionNotify(time=request.time, requestor=request.requestor,
                                                selection=request.selection,
                                                target=request.target, property=prop)
        request.requestor.send_event(notify, event_mask=0)
        d.flush()

    def wait_for(name):
        wanted = atom(name)
        end = time.time() + timeout
        while time.time() < end:
            while d.pending_events():
                event = d.next_event()
                if event.type == X.SelectionRequest:
                    answer(event)
                elif event.type == X.ClientMessage and event.client_type == wanted:
                    return event
            time.sleep(0.01)
        raise TimeoutError('no %s from the target' % name)

    send('XdndEnter', [source.id, XDND_VERSION << 24, uri_type])
    send('XdndPosition', [source.id, 0, (x << 16) | y, X.CurrentTime, atom('XdndActionCopy')])
    status = wait_for('XdndStatus')
    if not status.data[1][1] & 1:
        send('XdndLeave', [source.id])
        raise RuntimeError('the target does not accept the drop')
    send('XdndDrop', [source.id, 0, X.CurrentTime])
    wait_for('XdndFinished')
    source.destroy()
    d.close()


if __name__ == '__main__':
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    drop(int(sys.argv[1], 0), int(sys.argv[2]), int(sys.argv[3]), sys.argv[4:])
