/*
 * Builds an error window's picture in memory, shows it through a Presenter and runs its own event
 * loop until the user answers. make_box splits the text and fixes the size, draw_box paints the
 * pixels once, and after that only the button is redrawn. Each event passes through handle_event,
 * which sends window and pointer events on to their handlers; an Answer other than Open ends the
 * loop. The handlers share one Running, whose references point at locals of run_error_box.
 */
#include "shell/sdl/error_box.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "render/canvas.h"
#include "render/font.h"
#include "shell/sdl/present.h"
#include "shell/shared/display_scale.h"

namespace {

// Every glyph pixel is drawn one wide and two high, as the viewer's window shows its text.
constexpr int GLYPH_WIDTH = 8;
constexpr int GLYPH_HEIGHT = 16;
constexpr int MARGIN = 16;
constexpr int ICON = 32;
constexpr int LINE = GLYPH_HEIGHT + 4;
constexpr int BUTTON_WIDTH = 80;
constexpr int BUTTON_HEIGHT = 28;
constexpr uint32_t COLOR_RED = 0xCC2222;

// The button rectangle is in box pixels, before the window scale is applied. The pixels are stored
// row by row, width * height of them.
struct Box {
    int width;
    int height;
    std::vector<std::string> lines;
    SDL_Rect button;
    bool pressed; // the OK button is held down with the pointer on it
    std::vector<uint32_t> pixels;
};

// Nothing is clipped here, so the rectangle must lie wholly inside the box. A column past the
// right edge would land in the next row, and a row past the bottom would write outside the vector.
void fill(Box &box, int x, int y, int w, int h, uint32_t color) {
    for (int row = y; row < y + h; ++row) {
        for (int column = x; column < x + w; ++column) {
            box.pixels[static_cast<size_t>(row) * box.width + column] = color;
        }
    }
}

void draw_text(Box &box, const std::string &text, int x, int y) {
    for (size_t k = 0; k < text.size(); ++k) {
        // The cast keeps bytes above 127 from becoming negative indexes. Each byte takes one cell,
        // so a multi-byte character takes several.
        const uint8_t glyph = static_cast<uint8_t>(text[k]);
        for (int r = 0; r < 8; ++r) {
            // The font holds row r of all 256 glyphs together, then row r + 1; the lowest bit of a
            // byte is the leftmost pixel.
            const uint8_t ink = packed_font.bytes[r * 256 + glyph];
            for (int c = 0; c < 8; ++c) {
                if ((ink >> c) & 1) {
                    fill(box, x + GLYPH_WIDTH * static_cast<int>(k) + c, y + 2 * r, 1, 2,
                         COLOR_BLACK);
                }
            }
        }
    }
}

// A red disc with a white cross.
void draw_icon(Box &box, int x, int y) {
    const int radius = ICON / 2;
    for (int row = 0; row < ICON; ++row) {
        for (int column = 0; column < ICON; ++column) {
            // Distances are doubled so that they are measured from pixel centres in whole numbers:
            // columns 0 to 31 give dx from -31 to 31. The limits are doubled to match, so the disc
            // ends at 4 * 16 * 16 = 1024. The corner pixel gives 961 + 961 = 1922 and keeps the
            // grey ground.
            const int dx = 2 * column + 1 - ICON;
            const int dy = 2 * row + 1 - ICON;
            if (dx * dx + dy * dy > 4 * radius * radius) {
                continue;
            }
            const bool cross = (dx - dy <= 4 && dy - dx <= 4) || (dx + dy <= 4 && -dx - dy <= 4);
            const bool inner = dx * dx + dy * dy <= 4 * (radius - 8) * (radius - 8);
            box.pixels[static_cast<size_t>(y + row) * box.width + x + column] =
                cross && inner ? COLOR_WHITE : COLOR_RED;
        }
    }
}

// Raised like the viewer's gadgets, sunken while held.
void draw_button(Box &box) {
    const SDL_Rect &b = box.button;
    const uint32_t top_left = box.pressed ? COLOR_BLACK : COLOR_WHITE;
    const uint32_t bottom_right = box.pressed ? COLOR_WHITE : COLOR_BLACK;
    fill(box, b.x, b.y, b.w, b.h, COLOR_GREY);
    fill(box, b.x, b.y, b.w, 1, top_left);
    fill(box, b.x, b.y, 1, b.h, top_left);
    fill(box, b.x, b.y + b.h - 1, b.w, 1, bottom_right);
    fill(box, b.x + b.w - 1, b.y, 1, b.h, bottom_right);
    draw_text(box, "OK", b.x + (b.w - 2 * GLYPH_WIDTH) / 2, b.y + (b.h - GLYPH_HEIGHT) / 2);
}

void draw_box(Box &box) {
    // The ground goes first, because it covers the whole picture.
    fill(box, 0, 0, box.width, box.height, COLOR_GREY);
    draw_icon(box, MARGIN, MARGIN);
    for (size_t i = 0; i < box.lines.size(); ++i) {
        draw_text(box, box.lines[i], 2 * MARGIN + ICON, MARGIN + LINE * static_cast<int>(i));
    }
    draw_button(box);
}

void show(Presenter &presenter, const Box &box) {
    presenter.show(box.pixels.data(), nullptr, 0);
}

// x and y in the box window's coordinates, at its scale.
bool on_button(const Box &box, const Presenter &presenter, int x, int y) {
    const int k = presenter.input_scale();
    const SDL_Point point{picture_position(x, k), picture_position(y, k)};
    return SDL_PointInRect(&point, &box.button) == SDL_TRUE;
}

// The text must not be null. Empty text still gives one empty line, and a final LF adds an empty
// line at the end.
Box make_box(const char *text) {
    Box box{};
    std::string rest = text;
    size_t longest = 0;
    for (;;) {
        const size_t end = rest.find('\n');
        box.lines.push_back(rest.substr(0, end));
        longest = std::max(longest, box.lines.back().size());
        // This test has to come before the next substr: npos + 1 wraps to 0, which would take the
        // same text again without end.
        if (end == std::string::npos) {
            break;
        }
        rest = rest.substr(end + 1);
    }
    const int text_height = LINE * static_cast<int>(box.lines.size());
    // For one line of 5 characters the width is 48 + 32 + 40 = 120 and the height 16 + 32 + 16 +
    // 28 + 16 = 108, with the button at 20, 64. With no characters the width is 80, exactly the
    // button's, so the button never starts left of the picture.
    box.width = 3 * MARGIN + ICON + GLYPH_WIDTH * static_cast<int>(longest);
    box.height = MARGIN + std::max(ICON, text_height) + MARGIN + BUTTON_HEIGHT + MARGIN;
    box.button = SDL_Rect{(box.width - BUTTON_WIDTH) / 2, box.height - MARGIN - BUTTON_HEIGHT,
                          BUTTON_WIDTH, BUTTON_HEIGHT};
    box.pixels.assign(static_cast<size_t>(box.width) * box.height, COLOR_GREY);
    return box;
}

// A box on show: its picture, where it is shown, its window, whether the left button went down
// on OK, and what repaints the owner.
struct Running {
    Box &box;
    Presenter &presenter;
    Uint32 id;
    bool held;
    void (*repaint_owner)();
};

enum class Answer { Open, Closed, Quit };

// Only the button is redrawn, over its old picture; the rest of the pixels stay as draw_box left
// them.
void show_button(Running &running, bool pressed) {
    running.box.pressed = pressed;
    draw_button(running.box);
    show(running.presenter, running.box);
}

// A window's close or paint request: the box's own, or its owner's, which ends the program.
Answer window_event(Running &running, const SDL_WindowEvent &event) {
    if (event.windowID == running.id) {
        if (event.event == SDL_WINDOWEVENT_CLOSE) {
            return Answer::Closed;
        }
        if (event.event == SDL_WINDOWEVENT_EXPOSED) {
            show(running.presenter, running.box);
        }
    } else if (event.event == SDL_WINDOWEVENT_EXPOSED && running.repaint_owner) {
        running.repaint_owner();
    } else if (event.event == SDL_WINDOWEVENT_CLOSE) {
        return Answer::Quit;
    }
    return Answer::Open;
}

// OK follows the pointer while the button that went down on it is held, and a release on it
// closes the box.
Answer pointer_event(Running &running, const SDL_Event &event) {
    switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
        if (event.button.windowID == running.id && event.button.button == SDL_BUTTON_LEFT &&
            on_button(running.box, running.presenter, event.button.x, event.button.y)) {
            running.held = true;
            show_button(running, true);
        }
        break;
    case SDL_MOUSEMOTION:
        // held stays true while the pointer is off the button, so moving back on sinks it again.
        // The picture is redrawn only when the pointer crosses the button's edge.
        if (running.held && event.motion.windowID == running.id) {
            const bool inside =
                on_button(running.box, running.presenter, event.motion.x, event.motion.y);
            if (inside != running.box.pressed) {
                show_button(running, inside);
            }
        }
        break;
    case SDL_MOUSEBUTTONUP:
        if (running.held && event.button.button == SDL_BUTTON_LEFT) {
            // The hold ends wherever the release happens; off the button, it only raises OK again
            // and the box stays open.
            running.held = false;
            if (event.button.windowID == running.id &&
                on_button(running.box, running.presenter, event.button.x, event.button.y)) {
                return Answer::Closed;
            }
            show_button(running, false);
        }
        break;
    default:
        break;
    }
    return Answer::Open;
}

Answer handle_event(Running &running, const SDL_Event &event) {
    switch (event.type) {
    case SDL_QUIT:
        return Answer::Quit;
    case SDL_WINDOWEVENT:
        return window_event(running, event.window);
    case SDL_KEYDOWN: {
        const SDL_Keycode key = event.key.keysym.sym;
        const bool closes = key == SDLK_RETURN || key == SDLK_KP_ENTER || key == SDLK_ESCAPE;
        // Keys count only when the box has them; those sent to the owner are dropped.
        return event.key.windowID == running.id && closes ? Answer::Closed : Answer::Open;
    }
    // SDL allocates the dropped file's name and leaves it to the receiver to free.
    case SDL_DROPFILE:
        SDL_free(event.drop.file); // nothing opens while the box is open
        return Answer::Open;
    default:
        return pointer_event(running, event);
    }
}

} // namespace

BoxEnd run_error_box(SDL_Window *owner, int scale, const char *caption, const char *text,
                     void (*repaint_owner)()) {
    Box box = make_box(text);
    int left = SDL_WINDOWPOS_CENTERED;
    int top = SDL_WINDOWPOS_CENTERED;
    if (owner != nullptr) {
        int owner_x = 0;
        int owner_y = 0;
        int owner_w = 0;
        int owner_h = 0;
        SDL_GetWindowPosition(owner, &owner_x, &owner_y);
        SDL_GetWindowSize(owner, &owner_w, &owner_h);
        // Centres the box on the owner, using its size in window coordinates: an owner at 100 and
        // 640 wide, with a 120 pixel box at scale 1, gives 100 + 520 / 2 = 360.
        left = owner_x + (owner_w - scale * box.width) / 2;
        top = owner_y + (owner_h - scale * box.height) / 2;
    }
    SDL_Window *window = SDL_CreateWindow(caption, left, top, scale * box.width, scale * box.height,
                                          SDL_WINDOW_SHOWN | SDL_WINDOW_ALLOW_HIGHDPI);
    // Without a window there is nothing to answer, so the caller gets the same result as for a box
    // that was dismissed.
    if (window == nullptr) {
        return BoxEnd::Closed;
    }
    std::unique_ptr<Presenter> presenter(new Presenter(window, box.width, box.height));
    if (owner != nullptr) {
        SDL_SetWindowModalFor(window, owner);
    }
    SDL_RaiseWindow(window);
    // The handlers compare this id with each event's to tell the box from its owner, since the
    // loop below takes the events of both.
    const Uint32 id = SDL_GetWindowID(window);
    draw_box(box);
    show(*presenter, box);

    Running running{box, *presenter, id, false, repaint_owner};
    Answer answer = Answer::Open;
    while (answer == Answer::Open) {
        SDL_Event event;
        // A failed wait fills in no event, so nothing is handled and the loop waits again.
        if (SDL_WaitEvent(&event)) {
            answer = handle_event(running, event);
        }
    }
    presenter.reset(); // its buffers go before the window they are shown in
    SDL_DestroyWindow(window);
    return answer == Answer::Quit ? BoxEnd::Quit : BoxEnd::Closed;
}
