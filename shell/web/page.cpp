// The web home: the viewer in a page. The page's script (page.html) decodes the browser's
// events into calls of the functions here, which hand them to the viewer as its events; the
// viewer's effects and its changed rectangles go back to the page. The browser owns the loop:
// the page asks for a tick every 10 ms only while the viewer needs one.
#include <emscripten.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "render/text_view.h"
#include "viewer/accessible_name.h"
#include "viewer/home.h"

// The page's files, memory and workers (platform.cpp).
Platform &web_platform();

namespace {

// The viewer and the picture in the page's byte order (RGBA), made once at start-up; and the
// viewer's name and the text of the lines on show, for the page's readers.
struct Page {
    std::unique_ptr<Viewer> viewer;
    uint32_t rgba[CANVAS_WIDTH * SCREEN_HEIGHT];
    bool ended;
    AccessibleName name;
    ShownText shown;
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
EM_JS(void, web_describe, (const char16_t *name, const char16_t *lines),
      { Module.viewerPage.describe(UTF16ToString(name), UTF16ToString(lines)); });
EM_JS(void, web_file_shown, (), { Module.viewerPage.fileShown(); });
EM_JS(void, web_copy, (const char16_t *text), { Module.viewerPage.copy(UTF16ToString(text)); });

// Tells the page what the viewer shows, as text: the viewer's name (what its title bar shows)
// and the lines on show.
void describe() {
    const Viewer &viewer = *page->viewer;
    accessible_name(viewer, page->name);
    shown_text(viewer, page->shown);
    web_describe(page->name.text, page->shown.text);
}

// Shows the changed rectangles: the screen buffer's 0x00RRGGBB words as the canvas's RGBA
// bytes, opaque.
void show(const ScreenChange &changed) {
    WindowRect rects[ScreenChange::MOST];
    const int count = window_rects(changed, rects);
    const uint32_t *screen = page->viewer->screen.pixels;
    for (int i = 0; i < count; ++i) {
        const WindowRect &r = rects[i];
        for (int y = r.y; y < r.y + r.height; ++y) {
            for (int x = r.x; x < r.x + r.width; ++x) {
                const uint32_t word = screen[y * CANVAS_WIDTH + x];
                page->rgba[y * CANVAS_WIDTH + x] = 0xFF000000u | (word & 0x0000FF00u) |
                                                   (word >> 16 & 0xFFu) | (word & 0xFFu) << 16;
            }
        }
        web_put_picture(page->rgba, r.x, r.y, r.width, r.height);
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
        case Effect::Copy:
            web_copy(effect.text);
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
        const ScreenChange changed = draw(*page->viewer);
        show(changed);
        if (!changed.empty()) {
            describe();
        }
    }
}

} // namespace

// The page's calls. Each returns whether the viewer wants a tick in 10 ms.
extern "C" {

EMSCRIPTEN_KEEPALIVE int web_start() {
    page = new Page{make_viewer(web_platform()), {}, false, {}, {}};
    send(Event{Event::Start});
    return needs_tick(*page->viewer);
}

// A fresh viewer in the page after the last one ended: its first picture, no file.
EMSCRIPTEN_KEEPALIVE int web_restart() {
    page->viewer = make_viewer(web_platform());
    page->ended = false;
    send(Event{Event::Start});
    return needs_tick(*page->viewer);
}

// Whether a touch at x, y of the canvas lands on the text, where a swipe scrolls the text
// rather than moving the viewer.
EMSCRIPTEN_KEEPALIVE int web_touch_scrolls(int x, int y) {
    const int row = canvas_row(y);
    return x >= TEXT_AREA.x0 && x <= TEXT_AREA.x1 && row >= TEXT_AREA.y0 && row <= TEXT_AREA.y1;
}

// name: the browser's name of the key (KeyboardEvent.key); shift and ctrl: whether Shift and
// Ctrl (a Mac's Command) are held.
EMSCRIPTEN_KEEPALIVE int web_key(int down, const char *name, int shift, int ctrl) {
    struct Named {
        const char *name;
        Key key;
    };
    static const Named keys[] = {{"Escape", KEY_ESCAPE},
                                 {"PageUp", KEY_PAGE_UP},
                                 {"PageDown", KEY_PAGE_DOWN},
                                 {"End", KEY_END},
                                 {"Home", KEY_HOME},
                                 {"ArrowUp", KEY_UP},
                                 {"ArrowDown", KEY_DOWN},
                                 {"Enter", KEY_ENTER},
                                 {"F3", KEY_F3},
                                 {"Backspace", KEY_BACKSPACE},
                                 {"Insert", KEY_INSERT},
                                 {"f", KEY_F},
                                 {"F", KEY_F},
                                 {"c", KEY_C},
                                 {"C", KEY_C}};
    Event event{down != 0 ? Event::KeyDown : Event::KeyUp};
    for (const Named &named : keys) {
        if (std::strcmp(name, named.name) == 0) {
            event.key = named.key;
        }
    }
    event.modifiers =
        static_cast<uint8_t>((shift != 0 ? MODIFIER_SHIFT : 0) | (ctrl != 0 ? MODIFIER_CTRL : 0));
    send(event);
    return !page->ended && needs_tick(*page->viewer);
}

// Typed text (UTF-16): each character one Text event, a pair of surrogates as one character.
EMSCRIPTEN_KEEPALIVE int web_text(const char16_t *text) {
    for (const char16_t *c = text; *c != 0 && !page->ended; ++c) {
        Event event{Event::Text};
        event.character = *c;
        if (*c >= 0xD800 && *c <= 0xDBFF && c[1] >= 0xDC00 && c[1] <= 0xDFFF) {
            event.character = 0x10000 + ((char32_t{*c} - 0xD800) << 10) + (c[1] - 0xDC00);
            ++c;
        }
        send(event);
    }
    return !page->ended && needs_tick(*page->viewer);
}

// The search field's whole value (UTF-16) as the find line's query.
EMSCRIPTEN_KEEPALIVE int web_query(const char16_t *text) {
    Event event{Event::FindQuery};
    event.text = text;
    send(event);
    return !page->ended && needs_tick(*page->viewer);
}

// The find line, for the page's field and status line: whether it is open; the last search's
// outcome (1 a match shown, -1 not found, 0 neither: no query); the line of the match's first
// byte, from 0; the document's line count; and the query.
EMSCRIPTEN_KEEPALIVE int web_find_open() {
    return page->viewer->find.open;
}

EMSCRIPTEN_KEEPALIVE int web_find_found() {
    const FindLine &find = page->viewer->find;
    return find.not_found ? -1 : find.open && find.has_match ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE int web_find_line() {
    return page->viewer->find.match_line;
}

EMSCRIPTEN_KEEPALIVE int web_line_count() {
    return page->viewer->document.line_count;
}

EMSCRIPTEN_KEEPALIVE const char16_t *web_find_query() {
    return page->viewer->find.query;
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

// The page has a file for the viewer, read into its block already (web_reserve): its name as
// UTF-16. When the file's load takes, the page is told that it is the file shown.
EMSCRIPTEN_KEEPALIVE int web_open(const char16_t *name) {
    const Document &document = page->viewer->document;
    const uint8_t *const before = document.data;
    const uint32_t size_before = document.size;
    char title_before[sizeof(TitleName::text)];
    std::memcpy(title_before, page->viewer->title_name.text, sizeof title_before);
    Event event{Event::Drop};
    event.path = name;
    send(event);
    if (!page->ended && name != nullptr &&
        (document.data != before || document.size != size_before ||
         std::memcmp(title_before, page->viewer->title_name.text, sizeof title_before) != 0)) {
        web_file_shown();
    }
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
