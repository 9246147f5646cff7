/*
 * Turns each event into state changes, redraw marks and effects, and later turns the marks into
 * pixels. handle passes input on to the find line, key and pointer code; opening a file takes two
 * events, the first asking for the wait cursor and the second loading. Nothing is drawn while an
 * event is handled: the marks gather in viewer.redraw until draw takes them, paints the canvas,
 * presents the parts and reports them as a ScreenChange.
 */
#include "viewer/viewer.h"

#include <algorithm>

#include "document/document.h"
#include "viewer/find.h"
#include "viewer/input.h"
#include "viewer/scroll.h"
#include "render/canvas.h"
#include "render/frame.h"
#include "render/text_view.h"

namespace {

// The first step of opening a file: the wait cursor, then the load in the next step.
void open_file(const char16_t *path, Effects &effects) {
    effects.add(Effect{Effect::WaitCursor});
    // One effect is listed by now, so load_at becomes 1: the wait cursor is carried out before the
    // load, and the BringToFront that a Drop adds comes after it.
    effects.add_load(path);
}

void load(Viewer &viewer, const char16_t *path, Effects &effects) {
    const Loaded loaded = load_document(viewer.document, viewer.title_name, path);
    // A failed load that left the old text in place keeps the find line and the position as they
    // are.
    if (loaded == Loaded::Text || viewer.document.line_count == 0) {
        close_find_line(viewer); // its match was in the text that went
    }
    if (loaded == Loaded::Text) {
        // A new text is shown from its first line.
        viewer.scroll.top_line = 0;
        // Negative for a text of fewer than 30 lines: 12 lines give -18.
        viewer.scroll.max_top_line = viewer.document.line_count - 30;
        // Comes after both scroll fields are set, because the knob is computed from them.
        refresh_view(viewer);
    } else {
        if (viewer.document.line_count == 0) {
            viewer.scroll.top_line = 0; // the text went with a load that failed after the read
        }
        if (loaded == Loaded::TooBig) {
            Effect box{Effect::ErrorBox};
            box.text = TOO_BIG_TEXT;
            box.caption = TOO_BIG_CAPTION;
            effects.add(box);
        }
    }
    // Added last on every path, so the arrow replaces the wait cursor after a failure too, and
    // after the error box has been closed.
    effects.add(Effect{Effect::ArrowCursor});
}

} // namespace

std::unique_ptr<Viewer> make_viewer(Platform &platform) {
    std::unique_ptr<Viewer> viewer = std::make_unique<Viewer>();
    viewer->document.platform = &platform;
    return viewer;
}

Effects handle(Viewer &viewer, const Event &event) {
    Effects effects;
    switch (event.kind) {
    case Event::Start:
        compute_knob(viewer.scroll, viewer.document);
        viewer.redraw.frame = true;
        if (event.path != nullptr) {
            open_file(event.path, effects);
        }
        break;
    case Event::KeyDown:
        // The find line has first call on a key; the scrolling keys see it only when that returns
        // false.
        if (!handle_find_key(viewer, event.key, event.modifiers, effects)) {
            handle_key_down(viewer, event.key, effects);
        }
        break;
    case Event::Text:
        handle_typed(viewer, event.character);
        break;
    case Event::FindQuery:
        set_query(viewer, event.text);
        break;
    case Event::KeyUp:
        handle_key_up(viewer, event.key);
        break;
    case Event::Wheel:
        handle_wheel(viewer, event.delta);
        break;
    case Event::ButtonDown:
        handle_button_down(viewer, event.x, event.y, effects);
        break;
    case Event::Move:
        handle_mouse_move(viewer, event.x, event.y);
        break;
    case Event::ButtonUp:
        handle_button_up(viewer, event.x, event.y, effects);
        break;
    case Event::Activate:
        handle_activate_app(viewer);
        break;
    case Event::Drop:
        if (event.path != nullptr && event.path[0] != 0) {
            open_file(event.path, effects);
        }
        // Also done when the drop gave a null or empty path and nothing is opened.
        effects.add(Effect{Effect::BringToFront});
        break;
    case Event::Load:
        load(viewer, event.path, effects);
        break;
    case Event::Close:
        effects.add(Effect{Effect::End});
        break;
    case Event::Paint:
        viewer.redraw.shown = true;
        break;
    case Event::Tick:
        auto_repeat_step(viewer);
        break;
    }
    return effects;
}

namespace {

// True when the rectangles overlap or share an edge: their bounds then cover no pixel of
// neither that lies between them.
bool overlap_or_touch(const Rect &a, const Rect &b) {
    // Bounds are inclusive, hence the + 1: columns 0 to 4 and 5 to 9 touch, 0 to 4 and 6 to 9 do
    // not.
    return a.x0 <= b.x1 + 1 && b.x0 <= a.x1 + 1 && a.y0 <= b.y1 + 1 && b.y0 <= a.y1 + 1;
}

} // namespace

// A rectangle that overlaps or touches one already kept is merged into it, and the merged one
// again with any other it now meets, so that no pixel is shown twice in one step.
void ScreenChange::add(const Rect &rect) {
    if (whole) {
        return;
    }
    Rect merged = rect;
    for (int i = 0; i < count;) {
        const Rect &r = rects[i];
        if (overlap_or_touch(r, merged)) {
            merged = Rect{std::min(r.x0, merged.x0), std::min(r.y0, merged.y0),
                          std::max(r.x1, merged.x1), std::max(r.y1, merged.y1)};
            // r refers to this slot, so the bounds had to be taken before the last entry moves
            // into it. Each merge lowers count, so restarting at 0 still ends.
            rects[i] = rects[--count];
            i = 0; // the bounds have grown: look at every kept one again
        } else {
            ++i;
        }
    }
    // Merging may have freed slots, so this is a fourth separate rectangle: the change becomes the
    // whole window, with count 0 as whole requires.
    if (count == MOST) {
        whole = true;
        count = 0;
        return;
    }
    rects[count++] = merged;
}

void ScreenChange::add(const ScreenChange &other) {
    if (other.whole) {
        whole = true;
        count = 0;
        return;
    }
    for (int i = 0; i < other.count; ++i) {
        add(other.rects[i]);
    }
}

ScreenChange draw(Viewer &viewer) {
    const Redraw redraw = viewer.redraw;
    // Cleared once copied, so each mark is served by one draw step.
    viewer.redraw = Redraw{};
    Canvas &canvas = viewer.canvas;
    const Looks &looks = viewer.looks;
    if (redraw.frame) {
        // The frame goes first, so that the gadgets, text and scroller land on top of it.
        draw_static_frame(canvas);
        draw_arrow_glyphs(canvas);
    }
    if (redraw.frame || redraw.close) {
        draw_close_gadget(canvas, looks.close);
    }
    if (redraw.frame || redraw.arrows) {
        draw_up_gadget(canvas, looks.up);
        draw_down_gadget(canvas, looks.down);
    }
    if (redraw.frame || redraw.view) {
        draw_text_view(canvas, viewer.document, viewer.scroll.top_line,
                       match_highlight(viewer.find));
        // bar points into this array, so the title bar must be drawn before the block ends. It has
        // room for the longest query and 11 glyphs more.
        uint8_t glyphs[11 + MOST_QUERY_CHARACTERS];
        FindBar bar{nullptr, 0};
        if (viewer.find.open) {
            bar = FindBar{glyphs, find_bar_glyphs(viewer.find, glyphs)};
        }
        draw_title_bar(canvas, viewer.title_name, viewer.document, viewer.scroll.top_line, bar);
    }
    if (redraw.frame || redraw.view || redraw.scroller) {
        draw_scroller(canvas, viewer.scroll.knob_top, viewer.scroll.knob_height, looks.knob);
    }

    ScreenChange changed;
    // Presenting the whole window covers every smaller part, so the single gadgets need no turn.
    if (redraw.frame || redraw.view) {
        present(canvas, viewer.screen, WHOLE_WINDOW);
        changed.whole = true;
        return changed;
    }
    if (redraw.close) {
        present(canvas, viewer.screen, CLOSE_GADGET);
        changed.add(CLOSE_GADGET);
    }
    if (redraw.arrows) {
        present(canvas, viewer.screen, ARROW_GADGETS);
        changed.add(ARROW_GADGETS);
    }
    if (redraw.scroller) {
        present(canvas, viewer.screen, TRACK);
        changed.add(TRACK);
    }
    // Comes after the parts are presented, so the buffer is current when the whole window replaces
    // their rectangles.
    if (redraw.shown) {
        changed.whole = true;
        changed.count = 0;
    }
    return changed;
}

bool needs_tick(const Viewer &viewer) {
    return viewer.pointer.up_repeat || viewer.pointer.down_repeat;
}

const char16_t *startup_file(int count, const char16_t *const *arguments) {
    return arguments != nullptr && count == 2 ? arguments[1] : nullptr;
}

void free_viewer(Viewer &viewer) {
    free_document(viewer.document);
    // Keeps the position from pointing into the text just released.
    viewer.scroll.top_line = 0;
}
