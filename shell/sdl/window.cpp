#include "shell/sdl/window.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "shell/sdl/accessibility.h"
#include "shell/sdl/error_box.h"
#include "shell/sdl/options.h"
#include "shell/sdl/posix_platform.h"
#include "shell/sdl/present.h"
#include "shell/sdl/signals.h"
#include "shell/sdl/wayland_clipboard.h"
#include "shell/sdl/wheel.h"
#include "shell/sdl/x11_desktop.h"
#include "shell/shared/arguments.h"
#include "shell/shared/byte_paths.h"
#include "shell/shared/display_scale.h"
#include "viewer/home.h"
#include "viewer_icon.h"

namespace {

constexpr int WIDTH = CANVAS_WIDTH;
constexpr int HEIGHT = SCREEN_HEIGHT;

struct NativeWindow {
    SDL_Window *window;
    Presenter *presenter;        // shows the screen buffer at the window's scale
    WaylandClipboard *clipboard; // under Wayland, the viewer's own offer of copied text
    SDL_Cursor *wait_cursor;
    SDL_Cursor *arrow_cursor;
    Viewer *viewer;
    bool showing;          // false until the first picture
    bool cursors_on_enter; // the cursor shows only once set on the pointer's entry (Wayland)
    bool waiting;          // the wait cursor is set
    bool moving;           // a press started a window move: the window follows the pointer
    bool x11_motions;      // under X11 the move follows the X server's own motion reports
    int press_x;           // where the left button last went down, in window coordinates
    int press_y;
    int grab_x; // where the pointer holds the window, in window coordinates
    int grab_y;
    bool drop_taken;      // the first file of the current drop has been opened
    float wheel;          // fractions of a notch not yet handed on
    ScreenChange unshown; // changed since the window was last updated
};

NativeWindow native;

// Shows the changed rectangles of the screen buffer, at the window's scale.
void show(const ScreenChange &changed) {
    if (!native.showing || changed.empty()) {
        return;
    }
    WindowRect changed_rects[ScreenChange::MOST];
    SDL_Rect rects[ScreenChange::MOST];
    const int count = window_rects(changed, changed_rects);
    for (int i = 0; i < count; ++i) {
        const WindowRect &r = changed_rects[i];
        rects[i] = SDL_Rect{r.x, r.y, r.width, r.height};
    }
    native.presenter->show(native.viewer->screen.pixels, rects, count);
}

// Shows what changed, and hands screen readers the name and the lines on show where they changed.
void show_unshown() {
    show(native.unshown);
    native.unshown = ScreenChange{};
    if (native.showing) {
        update_accessibility(*native.viewer);
    }
}

Key key_code(SDL_Keycode key) {
    switch (key) {
    case SDLK_ESCAPE:
        return KEY_ESCAPE;
    case SDLK_PAGEUP:
        return KEY_PAGE_UP;
    case SDLK_PAGEDOWN:
        return KEY_PAGE_DOWN;
    case SDLK_END:
        return KEY_END;
    case SDLK_HOME:
        return KEY_HOME;
    case SDLK_UP:
        return KEY_UP;
    case SDLK_DOWN:
        return KEY_DOWN;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return KEY_ENTER;
    case SDLK_F3:
        return KEY_F3;
    case SDLK_BACKSPACE:
        return KEY_BACKSPACE;
    case SDLK_INSERT:
        return KEY_INSERT;
    case SDLK_f:
        return KEY_F;
    case SDLK_c:
        return KEY_C;
    default:
        return KEY_NONE;
    }
}

// SDL's window coordinates in the viewer's own 663 x 506 units, as the 16-bit signed values of
// a Win32 message.
int16_t coordinate(int value) {
    const int scaled = native.presenter != nullptr
                           ? picture_position(value, native.presenter->input_scale())
                           : value;
    return static_cast<int16_t>(static_cast<uint16_t>(scaled));
}

// The window follows the pointer: it is placed where the pointer holds it. A motion's own window
// coordinates are not enough for that under X11: motions that the server sent before the last
// move are relative to where the window was, and following them moves the window too far.
// Elsewhere (a window system where the program moves its window itself) they are what there is.
void follow_pointer(int x, int y) {
    int pointer_x = 0;
    int pointer_y = 0;
    if (pointer_on_screen(native.window, &pointer_x, &pointer_y)) {
        SDL_SetWindowPosition(native.window, pointer_x - native.grab_x, pointer_y - native.grab_y);
        return;
    }
    int left = 0;
    int top = 0;
    SDL_GetWindowPosition(native.window, &left, &top);
    SDL_SetWindowPosition(native.window, left + x - native.grab_x, top + y - native.grab_y);
}

std::string utf8_from_utf16(const char16_t *text) {
    std::string out;
    bytes_from_utf16(text, &out);
    return out;
}

// Puts the copied text on the system's clipboard, as UTF-8. Under X11 SDL serves it while the
// program runs; under Wayland the viewer offers it itself.
void copy_text(const char16_t *text) {
    const std::string utf8 = utf8_from_utf16(text);
    if (native.clipboard != nullptr) {
        native.clipboard->offer(utf8);
    } else {
        SDL_SetClipboardText(utf8.c_str());
    }
}

void repaint() {
    ScreenChange whole;
    whole.whole = true;
    show(whole);
}

// The window goes at once; the rest goes with the process. SDL_Quit is not called: it would read
// back, with Xlib's handler that ends the program with status 1, the error of a wake-up that SDL
// sent its window through its second connection just before the window went (see on_x_error).
[[noreturn]] void end_viewer() {
    native.showing = false;
    SDL_DestroyWindow(native.window);
    native.window = nullptr;
    free_viewer(*native.viewer);
    std::exit(0);
}

struct SdlHome {
    void carry_out(const Effect &effect) {
        switch (effect.kind) {
        case Effect::TakeCapture:
            SDL_CaptureMouse(SDL_TRUE);
            break;
        case Effect::ReleaseCapture:
            SDL_CaptureMouse(SDL_FALSE);
            break;
        case Effect::StartWindowMove:
            // The window is held where the press was: effect.x and effect.y are that press in
            // the viewer's units.
            native.moving = true;
            native.grab_x = native.press_x;
            native.grab_y = native.press_y;
            SDL_CaptureMouse(SDL_TRUE);
            break;
        case Effect::BringToFront:
            SDL_RaiseWindow(native.window);
            break;
        case Effect::WaitCursor:
            // Under Wayland a cursor is the client's to set while the pointer is on its window,
            // and SDL reads the whole cursor theme for the first one (about 100 files): with
            // the pointer elsewhere, as at start-up, there is nothing to show it on.
            if (!native.cursors_on_enter || SDL_GetMouseFocus() == native.window) {
                SDL_SetCursor(native.wait_cursor);
                native.waiting = true;
            }
            break;
        case Effect::ArrowCursor:
            if (native.waiting) {
                SDL_SetCursor(native.arrow_cursor);
                native.waiting = false;
            }
            break;
        case Effect::ErrorBox:
            show_unshown();
            if (run_error_box(native.window, native.presenter->input_scale(),
                              utf8_from_utf16(effect.caption).c_str(),
                              utf8_from_utf16(effect.text).c_str(), repaint) == BoxEnd::Quit) {
                end_viewer();
            }
            break;
        case Effect::Copy:
            copy_text(effect.text);
            break;
        case Effect::End:
            show_unshown();
            end_viewer();
        }
    }
};

// Hands the event to the viewer and carries out its effects; what changed is shown once the
// events that are waiting have been handled.
void send(const Event &event) {
    SdlHome home;
    deliver(*native.viewer, event, home);
    native.unshown.add(draw(*native.viewer));
}

void send_pointer(Event::Kind kind, int x, int y) {
    Event event{kind};
    event.x = coordinate(x);
    event.y = coordinate(y);
    send(event);
}

void send_key(Event::Kind kind, const SDL_Keysym &key) {
    Event event{kind};
    event.key = key_code(key.sym);
    if ((key.mod & KMOD_SHIFT) != 0) {
        event.modifiers |= MODIFIER_SHIFT;
    }
    if ((key.mod & KMOD_CTRL) != 0) {
        event.modifiers |= MODIFIER_CTRL;
    }
    send(event);
}

// Each character of SDL's text, UTF-8, as the text event of its own. None while Ctrl is held:
// Ctrl with a key is a command. A character beyond the first 65,536 (a surrogate pair here,
// or a byte that is not UTF-8) is no glyph's, as on Windows: it is left out.
void send_text(const char *text) {
    if ((SDL_GetModState() & KMOD_CTRL) != 0) {
        return;
    }
    for (const char16_t unit : utf16_from_bytes(text)) {
        if (unit < 0xD800 || unit > 0xDFFF) {
            Event typed{Event::Text};
            typed.character = unit;
            send(typed);
        }
    }
}

void handle_wheel_event(const SDL_MouseWheelEvent &wheel) {
    const int notches =
        take_notches(native.wheel, wheel.preciseY, wheel.direction == SDL_MOUSEWHEEL_FLIPPED);
    Event notch{Event::Wheel};
    notch.delta = notches > 0 ? 120 : -120;
    for (int i = 0; i < (notches > 0 ? notches : -notches); ++i) {
        send(notch);
    }
}

void handle_drop_file(char *file) {
    if (!native.drop_taken) {
        native.drop_taken = true;
        const std::u16string path = utf16_from_bytes(file);
        Event drop{Event::Drop};
        drop.path = path.c_str();
        send(drop);
    }
    SDL_free(file);
}

void handle_event(const SDL_Event &event) {
    switch (event.type) {
    case SDL_QUIT:
        send(Event{Event::Close});
        break;
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            send(Event{Event::Close});
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
            accessibility_focus(event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED);
            send(Event{Event::Activate});
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            send(Event{Event::Paint});
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            repaint(); // the output's scale changed: the new buffers are filled
            break;
        default:
            break;
        }
        break;
    case SDL_KEYDOWN:
        send_key(Event::KeyDown, event.key.keysym); // repeats come as further key downs
        break;
    case SDL_KEYUP:
        send_key(Event::KeyUp, event.key.keysym);
        break;
    case SDL_TEXTINPUT:
        send_text(event.text.text);
        break;
    case SDL_MOUSEWHEEL:
        handle_wheel_event(event.wheel);
        break;
    case SDL_MOUSEBUTTONDOWN:
        // As on Windows, a press reaches the viewer only inside its window. X11 also hands the
        // window presses anywhere on the screen while another button pressed on it is held,
        // and the viewer takes every press left of and above the window for the close gadget.
        if (event.button.button == SDL_BUTTON_LEFT) {
            const int x = coordinate(event.button.x);
            const int y = coordinate(event.button.y);
            if (x >= 0 && x < WIDTH && y >= 0 && y < HEIGHT) {
                native.press_x = event.button.x;
                native.press_y = event.button.y;
                send_pointer(Event::ButtonDown, event.button.x, event.button.y);
            }
        }
        break;
    case SDL_SYSWMEVENT:
        if (native.moving && is_x11_pointer_motion(event.syswm.msg)) {
            follow_pointer(0, 0); // under X11 the pointer's place is asked of the server
        }
        break;
    case SDL_MOUSEMOTION:
        if (native.moving) {
            if (!native.x11_motions) {
                follow_pointer(event.motion.x, event.motion.y);
            }
        } else {
            send_pointer(Event::Move, event.motion.x, event.motion.y);
        }
        break;
    case SDL_MOUSEBUTTONUP:
        if (event.button.button != SDL_BUTTON_LEFT) {
            break;
        }
        if (native.moving) {
            // The move ends with the release, which the viewer does not see, as on Windows.
            native.moving = false;
            SDL_CaptureMouse(SDL_FALSE);
        } else {
            send_pointer(Event::ButtonUp, event.button.x, event.button.y);
        }
        break;
    case SDL_DROPBEGIN:
        native.drop_taken = false;
        break;
    case SDL_DROPFILE:
        handle_drop_file(event.drop.file);
        break;
    case SDL_DROPCOMPLETE:
        native.drop_taken = false;
        break;
    default:
        break;
    }
}

// Under Wayland a program cannot place its window, and under a window manager the move is the
// manager's (its snapping, edge resistance and monitors): the compositor or the manager moves
// the window from a press that a hit test marks as draggable.
SDL_HitTestResult hit_test(SDL_Window *, const SDL_Point *point, void *) {
    // SDL's Wayland driver asks on the left button's release too: the release of a press that
    // a gadget or the knob holds is the viewer's, wherever it comes.
    const PointerState &held = native.viewer != nullptr ? native.viewer->pointer : PointerState{};
    if (held.close_pressed || held.knob_dragging || held.up_pressed || held.down_pressed) {
        return SDL_HITTEST_NORMAL;
    }
    return press_moves_window(coordinate(point->x), coordinate(point->y)) ? SDL_HITTEST_DRAGGABLE
                                                                          : SDL_HITTEST_NORMAL;
}

void set_icon() {
    SDL_Surface *icon = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint32_t *>(VIEWER_ICON_PIXELS), VIEWER_ICON_SIZE, VIEWER_ICON_SIZE, 32,
        VIEWER_ICON_SIZE * 4, SDL_PIXELFORMAT_ARGB8888);
    if (icon != nullptr) {
        SDL_SetWindowIcon(native.window, icon);
        SDL_FreeSurface(icon);
    }
}

// SDL's drivers that show no window to a person: they are used only when the user names them.
bool shows_a_window(const char *driver) {
    return std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0 &&
           std::strcmp(driver, "evdev") != 0;
}

// Every hint of the program's, set again before each attempt to open a display: SDL_Quit, after
// a driver that fails, clears them all.
void set_hints() {
    SDL_SetHint(SDL_HINT_APP_NAME, "Marbelquintorvex");
    // The first click on the window is a click, as on Windows, not only a focus change.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // The pixels go to the window as they are: no 3D driver is loaded for them (which would
    // take about 90 MB and 30 threads) and the window is made once, not again at the first paint.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Under Wayland the window has no decoration of the compositor's or of libdecor's (which
    // would load cairo and pango for a frame that a borderless window does not show).
    SDL_SetHint(SDL_HINT_VIDEO_WAYLAND_ALLOW_LIBDECOR, "0");
    // The closing signals are the viewer's own (close_on_signals).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
}

// SDL_Init with stderr silenced: the display libraries print their own lines when there is no
// display to be had (libwayland's about XDG_RUNTIME_DIR), and the viewer says it in one line.
bool quiet_init() {
    set_hints();
    std::fflush(stderr);
    const int kept = dup(2);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (kept >= 0 && null >= 0) {
        dup2(null, 2);
    }
    const bool opened = SDL_Init(SDL_INIT_VIDEO) == 0;
    if (kept >= 0 && null >= 0) {
        dup2(kept, 2);
    }
    if (kept >= 0) {
        close(kept);
    }
    if (null >= 0) {
        close(null);
    }
    return opened;
}

// Opens the video subsystem with the driver the user names in SDL_VIDEODRIVER, or else with
// the first of SDL's drivers that shows a window to a person. False, with SDL's reason (that
// of the first driver tried), when none can be had.
bool open_display(std::string *reason) {
    const char *named = SDL_getenv("SDL_VIDEODRIVER");
    if (named != nullptr && named[0] != 0) {
        if (quiet_init()) {
            return true;
        }
        *reason = SDL_GetError();
        return false;
    }
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const char *driver = SDL_GetVideoDriver(i);
        if (!shows_a_window(driver)) {
            continue;
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
        if (quiet_init()) {
            return true;
        }
        if (reason->empty()) {
            *reason = std::string(driver) + ": " + SDL_GetError();
        }
        SDL_Quit();
    }
    if (reason->empty()) {
        *reason = "no video driver";
    }
    return false;
}

bool using_driver(const char *name) {
    const char *driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && std::strcmp(driver, name) == 0;
}

// The desktop's scale under X11, from the resources of the X server that a hidden window of a
// pixel is made on (under Wayland the output's scale is SDL's own).
int desktop_scale() {
    SDL_Window *probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN);
    if (probe == nullptr) {
        return 1;
    }
    const int k = std::max(1, x11_desktop_scale(probe));
    SDL_DestroyWindow(probe);
    return k;
}

// Opens the window at scale k (0: the desktop's), centred on the first screen where it fits
// and with its top left corner on the screen where it does not. Under Wayland the window is
// 663 x 506 of the compositor's units, and k times that with --scale; the output's own scale
// makes the window's pixels (SDL_WINDOW_ALLOW_HIGHDPI).
bool create_window(int k) {
    // The window's class is the program's, whatever its file is called, so that the desktop
    // entry and the icon go with it; one the user sets is kept.
    setenv("SDL_VIDEO_X11_WMCLASS", "marbelquintorvex", 0);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", "marbelquintorvex", 0);
    std::string reason;
    if (!open_display(&reason)) {
        std::fprintf(stderr, "marbelquintorvex: cannot open a display: %s\n", reason.c_str());
        return false;
    }
    take_x_errors();
    if (k == 0) {
        k = using_driver("x11") ? desktop_scale() : 1;
    }
    SDL_Rect screen{0, 0, WIDTH * k, HEIGHT * k};
    SDL_GetDisplayBounds(0, &screen);
    // Made at its place and size: a window manager may not hear of a size changed before the
    // window is first shown, and would then move it from where it thinks it is.
    native.window =
        SDL_CreateWindow("Marbelquintorvex", screen.x + on_screen_origin(screen.w, WIDTH * k),
                         screen.y + on_screen_origin(screen.h, HEIGHT * k), WIDTH * k, HEIGHT * k,
                         SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI);
    if (native.window == nullptr) {
        std::fprintf(stderr, "marbelquintorvex: cannot open a display: %s\n", SDL_GetError());
        return false;
    }
    set_icon();
    native.cursors_on_enter = using_driver("wayland");
    if (using_driver("wayland") || window_manager_moves_windows(native.window)) {
        SDL_SetWindowHitTest(native.window, hit_test, nullptr);
    }
    native.wait_cursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_WAIT);
    native.arrow_cursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    // A window that the viewer moves itself follows every motion that the X server reports
    // (x11_desktop.h says why SDL's own motions are not enough).
    native.x11_motions = using_driver("x11");
    if (native.x11_motions) {
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    }
    SDL_StartTextInput(); // the find line's characters
    SDL_ShowWindow(native.window);
    if (using_driver("wayland")) {
        // A tiling compositor (sway) floats a window whose least and greatest sizes are its
        // size, and reads them when the window is mapped: SDL sends neither for a window of a
        // fixed size, and asked before the window is shown it drops them. So they are asked
        // for here, after the window is shown and before its first buffer (the presenter's).
        int wide = 0;
        int high = 0;
        SDL_GetWindowSize(native.window, &wide, &high);
        SDL_SetWindowMinimumSize(native.window, wide, high);
        SDL_SetWindowMaximumSize(native.window, wide, high);
    }
    native.presenter = new Presenter(native.window, WIDTH, HEIGHT);
    native.clipboard = WaylandClipboard::open(native.window);
    return true;
}

// Handles every event that is waiting, then shows what they changed.
void handle_waiting_events() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        handle_event(event);
    }
    if (native.clipboard != nullptr) {
        native.clipboard->take_input();
    }
    show_unshown();
}

} // namespace

int run_native_viewer(const CommandLine &line, const char *program) {
    take_signals();
    if (!create_window(line.scale)) {
        return 1;
    }
    close_on_signals();
    start_accessibility(native.window);
    std::vector<const char *> names = {program};
    for (const std::string &file : line.files) {
        names.push_back(file.c_str());
    }
    const Arguments arguments = Arguments::from_bytes(static_cast<int>(names.size()), names.data());
    std::unique_ptr<Viewer> viewer = make_viewer(posix_platform());
    native.viewer = viewer.get();
    Event start{Event::Start};
    start.path = startup_file(arguments.count(), arguments.pointers());
    send(start);
    native.showing = true;
    native.unshown = ScreenChange{};
    native.unshown.whole = true;
    show_unshown();
    for (;;) {
        if (needs_tick(*native.viewer)) {
            // A held arrow gadget scrolls a line a frame.
            SDL_Delay(10);
            handle_waiting_events();
            send(Event{Event::Tick});
            show_unshown();
        } else {
            SDL_Event event;
            if (SDL_WaitEvent(&event)) {
                handle_event(event);
            }
            handle_waiting_events();
        }
    }
}
