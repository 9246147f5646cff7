// The copied text under Wayland, offered to the compositor by the viewer itself. SDL 2.26 sets
// its selection only once it holds the serial of a click or of a key that made text without
// Ctrl, so a Ctrl+C that is the first input after the start would be lost. The viewer keeps the
// serial of the last key or button press itself, from a keyboard and a pointer of its own on an
// event queue of its own, and offers the text from a data source of its own.
#pragma once

#include <SDL.h>

#include <string>

class WaylandClipboard {
  public:
    // The clipboard of the window's compositor, owned by the caller; null when the window is not
    // on Wayland or the compositor offers it no seat or data device manager (of version 2).
    static WaylandClipboard *open(SDL_Window *window);
    virtual ~WaylandClipboard() = default;

    // Takes in the presses that came with SDL's events: their serials. The compositor sends
    // them while the viewer handles SDL's events, so they are taken after those, and do not pile
    // up on the queue.
    virtual void take_input() = 0;

    // Makes text (UTF-8) the selection, offered to other programs until something else takes
    // its place. Nothing happens before the first key or button press on the window.
    virtual void offer(const std::string &text) = 0;
};
