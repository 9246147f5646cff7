// The web home: the viewer in a page. The page's script (page.html) decodes the browser's
// events into calls of the functions here, which hand them to the viewer as its events; the
// viewer's effects and its changed rectangles go back to the page. The browser owns the loop:
// the page asks for a tick every 10 ms only while the viewer needs one.
#include <emscripten.h>

#include <cstdint>
#include <memory>

#include "viewer/viewer.h"

namespace {

// The viewer and the picture in the page's byte order (RGBA), made once at start-up.
struct Page {
    std::unique_ptr<Viewer> viewer;
    uint32_t rgba[CANVAS_WIDTH * SCREEN_HEIGHT];
    bool ended;
};

Page *page = nullptr;

EM_JS(void, web_put_picture, (const uint32_t *rgba, int x, int y, int width, int height),
      { Module.viewerPage.putPicture(rgba, x, y, width, height); });
EM_JS(void, web_take_capture, (), { Module.viewerPage.takeCapture(); });
EM_JS(void, web_release_capture, (), { Module.viewerPage.releaseCapture(); });
EM_JS(void, web_start_move, (int x, int y), { Module.viewerPage.startMove(x, y); });
EM_JS(void, web_bring_to_front, (), { Module.viewerPage.bringToFront(); });
EM_JS(void, web_set_cursor, (int wait), { Module.viewerPage.setCursor(wait); });
EM_JS(void, web_error_box, (const char16_t *caption, const char16_t *text),
      { Module.viewerPage.errorBox(UTF16ToString(caption), UTF16ToString(text)); });
EM_JS(void, web_end, (), { Module.viewerPage.end(); });

// Shows the changed rectangles: the screen buffer's 0x00RRGGBB words as the canvas's RGBA
// bytes, opaque.
void show(const ScreenChange &changed) {
    Rect rects[ScreenChange::MOST];
    int count = 0;
    if (changed.whole) {
        rects[count++] = WHOLE_WINDOW;
    }
    for (int i = 0; i < changed.count; ++i) {
        rects[count++] = changed.rects[i];
    }
    const uint32_t *screen = page->viewer->screen.pixels;
    for (int i = 0; i < count; ++i) {
        const Rect &r = rects[i];
        const int top = first_window_row(r.y0);
        const int bottom = last_window_row(r.y1);
        for (int y = top; y <= bottom; ++y) {
            for (int x = r.x0; x <= r.x1; ++x) {
                const uint32_t word = screen[y * CANVAS_WIDTH + x];
                page->rgba[y * CANVAS_WIDTH + x] = 0xFF000000u | (word & 0x0000FF00u) |
                                                   (word >> 16 & 0xFFu) | (word & 0xFFu) << 16;
            }
        }
        web_put_picture(page->rgba, r.x0, top, width_of(r), bottom - top + 1);
    }
}

struct WebHome {
    void carry_out(const Effect &effect) {
        switch (effect.kind) {
        case Effect::TakeCapture:
            web_take_capture();
            break;
        case Effect::ReleaseCapture:
            web_release_capture();
            break;
        case Effect::StartWindowMove:
            web_start_move(effect.x, effect.y);
            break;
        case Effect::BringToFront:
            web_bring_to_front();
            break;
        case Effect::WaitCursor:
            web_set_cursor(1);
            break;
        case Effect::ArrowCursor:
            web_set_cursor(0);
            break;
        case Effect::ErrorBox:
            web_error_box(effect.caption, effect.text);
            break;
        case Effect::Load: // deliver runs the load
            break;
        case Effect::End:
            page->ended = true;
            free_viewer(*page->viewer);
            web_end();
            break;
        }
    }
};

void send(const Event &event) {
    if (page == nullptr || page->ended) {
        return;
    }
    WebHome home;
    deliver(*page->viewer, event, home);
    if (!page->ended) {
        show(draw(*page->viewer));
    }
}

} // namespace

// The page's calls. Each returns whether the viewer wants a tick in 10 ms.
extern "C" {

EMSCRIPTEN_KEEPALIVE int web_start() {
    page = new Page{make_viewer(), {}, false};
    send(Event{Event::Start});
    return needs_tick(*page->viewer);
}

EMSCRIPTEN_KEEPALIVE int web_key(int down, int key) {
    Event event{down != 0 ? Event::KeyDown : Event::KeyUp};
    event.key = key;
    send(event);
    return !page->ended && needs_tick(*page->viewer);
}

EMSCRIPTEN_KEEPALIVE int web_wheel(int delta) {
    Event event{Event::Wheel};
    event.delta = static_cast<int16_t>(delta);
    send(event);
    return !page->ended && needs_tick(*page->viewer);
}

// kind: 0 press, 1 move, 2 release; x and y relative to the canvas.
EMSCRIPTEN_KEEPALIVE int web_pointer(int kind, int x, int y) {
    Event event{kind == 0 ? Event::ButtonDown : kind == 1 ? Event::Move : Event::ButtonUp};
    event.x = static_cast<int16_t>(x);
    event.y = static_cast<int16_t>(y);
    send(event);
    return !page->ended && needs_tick(*page->viewer);
}

EMSCRIPTEN_KEEPALIVE int web_activate() {
    send(Event{Event::Activate});
    return !page->ended && needs_tick(*page->viewer);
}

// The page has a file for the viewer: its name as UTF-16, the file itself kept by the page.
EMSCRIPTEN_KEEPALIVE int web_open(const char16_t *name) {
    Event event{Event::Drop};
    event.path = name;
    send(event);
    return !page->ended && needs_tick(*page->viewer);
}

EMSCRIPTEN_KEEPALIVE int web_tick() {
    send(Event{Event::Tick});
    return !page->ended && needs_tick(*page->viewer);
}

EMSCRIPTEN_KEEPALIVE int web_paint() {
    send(Event{Event::Paint});
    return !page->ended && needs_tick(*page->viewer);
}

} // extern "C"

int main() {
    return 0;
}
