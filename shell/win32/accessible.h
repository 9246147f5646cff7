// What screen readers find in the viewer's window (Microsoft Active Accessibility): its client
// area is one read-only document with no children, named as the viewer is named for readers,
// whose value is the lines on show, CR LF after each as the copy puts them on the clipboard.
// Readers ask for it with WM_GETOBJECT and hear of each change through NotifyWinEvent.
//
// All of it runs on the window's thread. COM starts there, as a single-threaded apartment, when
// a reader first asks for the document; the calls of readers in other processes then arrive as
// messages that the viewer's loop dispatches. Nothing runs while the viewer waits.
#pragma once

#include <windows.h>

#include "viewer/state.h"

// The answer to WM_GETOBJECT: the document for OBJID_CLIENT, made once and kept; for any other
// object, or when the document cannot be handed over, what the system answers by default.
LRESULT answer_reader(HWND window, WPARAM flags, LPARAM object, const Viewer &viewer);

// After each draw step: where the name or the lines on show differ from what readers were last
// told, tells them once (EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_VALUECHANGE).
void tell_readers(HWND window, const Viewer &viewer);

// When the window goes: readers that still hold the document are cut off from it, and the
// window's reference is released.
void release_reader_document();

// The text as Windows programs write lines: each LF as CR LF. Writes into out when it is not
// null, and returns the number of UTF-16 units, without the terminating zero that it also
// writes.
size_t with_crlf(const char16_t *text, wchar_t *out);
