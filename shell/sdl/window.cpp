// The seam on SDL2 and POSIX files: the native program. Each function is the SDL or system
// call, or the few calls, it stands for; the window's events are decoded here into the same
// plain values that the Win32 window procedure hands to the input handlers.
#include "viewer/platform.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "interaction/input.h"
#include "shell/shared/byte_paths.h"
#include "shell/sdl_platform.h"
#include "shell/viewer.h"
#include "viewer_icon.h"

namespace {

constexpr int WIDTH = 663;
constexpr int HEIGHT = 506;

struct NativeWindow {
    SDL_Window *window;
    SDL_Cursor *wait_cursor;
    SDL_Cursor *arrow_cursor;
    const uint32_t *paint_source;
    bool moving; // a press started a window move: the window follows the pointer
    int grab_x;  // where the pointer holds the window, in window coordinates
    int grab_y;
    bool drop_taken; // the first file of the current drop has been opened
    float wheel;     // fractions of a notch not yet handed on
};

NativeWindow native;

// The command line as the seam gives it: UTF-16, the program's name first.
std::vector<std::u16string> arguments;
std::vector<const char16_t *> argument_pointers;

// What the window shows now: a frame whose pixels are the same is not sent again, which keeps
// an idle viewer nearly idle (sending 1.3 MB to the display server 100 times a second is not).
std::vector<uint32_t> shown(static_cast<size_t>(WIDTH) * HEIGHT);

void paint(bool always) {
    if (native.paint_source == nullptr) {
        return;
    }
    const size_t bytes = shown.size() * sizeof(uint32_t);
    if (!always && std::memcmp(shown.data(), native.paint_source, bytes) == 0) {
        return;
    }
    std::memcpy(shown.data(), native.paint_source, bytes);
    SDL_Surface *surface = SDL_GetWindowSurface(native.window);
    if (surface == nullptr) {
        return;
    }
    // Shown one to one: the buffer's 0x00RRGGBB words are converted only if the window's
    // surface has another layout.
    SDL_ConvertPixels(WIDTH, HEIGHT, SDL_PIXELFORMAT_XRGB8888, native.paint_source, WIDTH * 4,
                      surface->format->format, surface->pixels, surface->pitch);
    SDL_UpdateWindowSurface(native.window);
}

int key_code(SDL_Keycode key) {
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
    default:
        return 0; // a key the viewer does not answer to
    }
}

// Window coordinates as the 16-bit signed values of a Win32 message.
int16_t coordinate(int value) {
    return static_cast<int16_t>(static_cast<uint16_t>(value));
}

// Where the pointer is on the screen now, asked of the X server itself: SDL's global pointer
// position is not kept up to date during a capture on every X server. False where the window is
// not an X11 one.
bool pointer_on_screen(int *x, int *y) {
#if defined(VIEWER_X11) && defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(native.window, &info) && info.subsystem == SDL_SYSWM_X11) {
        Window root = 0;
        Window child = 0;
        int window_x = 0;
        int window_y = 0;
        unsigned int buttons = 0;
        return XQueryPointer(info.info.x11.display, info.info.x11.window, &root, &child, x, y,
                             &window_x, &window_y, &buttons) != False;
    }
#else
    (void)x;
    (void)y;
#endif
    return false;
}

// The window follows the pointer: it is placed where the pointer holds it. A motion's own window
// coordinates are not enough for that under X11: motions that the server sent before the last
// move are relative to where the window was, and following them moves the window too far.
// Elsewhere (a window system where the program moves its window itself) they are what there is.
void follow_pointer(int x, int y) {
    int pointer_x = 0;
    int pointer_y = 0;
    if (pointer_on_screen(&pointer_x, &pointer_y)) {
        SDL_SetWindowPosition(native.window, pointer_x - native.grab_x, pointer_y - native.grab_y);
        return;
    }
    int left = 0;
    int top = 0;
    SDL_GetWindowPosition(native.window, &left, &top);
    SDL_SetWindowPosition(native.window, left + x - native.grab_x, top + y - native.grab_y);
}

void handle_wheel_event(const SDL_MouseWheelEvent &wheel) {
    float steps = wheel.preciseY;
    if (wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
        steps = -steps;
    }
    native.wheel += steps;
    while (native.wheel >= 1.0f) {
        native.wheel -= 1.0f;
        handle_wheel(120);
    }
    while (native.wheel <= -1.0f) {
        native.wheel += 1.0f;
        handle_wheel(-120);
    }
}

void handle_drop_file(char *file) {
    if (!native.drop_taken) {
        native.drop_taken = true;
        const std::u16string path = utf16_from_bytes(file);
        handle_drop(path.c_str());
    }
    SDL_free(file);
}

void handle_event(const SDL_Event &event) {
    switch (event.type) {
    case SDL_QUIT:
        quit_viewer(); // ends the process
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            quit_viewer();
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
            handle_activate_app();
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            paint(true);
            break;
        default:
            break;
        }
        break;
    case SDL_KEYDOWN:
        handle_key_down(key_code(event.key.keysym.sym)); // repeats come as further key downs
        break;
    case SDL_KEYUP:
        handle_key_up(key_code(event.key.keysym.sym));
        break;
    case SDL_MOUSEWHEEL:
        handle_wheel_event(event.wheel);
        break;
    case SDL_MOUSEBUTTONDOWN:
        // As on Windows, a press reaches the viewer only inside its window. X11 also hands the
        // window presses anywhere on the screen while another button pressed on it is held,
        // and the handlers take every press left of and above the window for the close gadget.
        if (event.button.button == SDL_BUTTON_LEFT && event.button.x >= 0 &&
            event.button.x < WIDTH && event.button.y >= 0 && event.button.y < HEIGHT) {
            handle_button_down(coordinate(event.button.x), coordinate(event.button.y));
        }
        break;
    case SDL_MOUSEMOTION:
        if (native.moving) {
            follow_pointer(event.motion.x, event.motion.y);
        } else {
            handle_mouse_move(coordinate(event.motion.x), coordinate(event.motion.y));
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
            handle_button_up(coordinate(event.button.x), coordinate(event.button.y));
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

// Under Wayland a program cannot place its window; only the compositor moves it, from a press
// that a hit test marks as draggable.
SDL_HitTestResult hit_test(SDL_Window *, const SDL_Point *point, void *) {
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

std::string utf8_from_utf16(const char16_t *text) {
    std::string out;
    bytes_from_utf16(text, &out);
    return out;
}

// Blocks of a load from this size on come from the system's pages, in huge pages where it
// can: reading a big file into them faults in a fraction of the pages.
constexpr size_t BIG_BLOCK = size_t{1} << 20;

// Every block starts with its size, so that a release knows how it was had.
constexpr size_t HEADER = 64;

} // namespace

void sdl_keep_arguments(int count, char **values) {
    arguments.clear();
    for (int i = 0; i < count; ++i) {
        arguments.push_back(utf16_from_bytes(values[i]));
    }
}

void platform_raise_priority() {
    // An unprivileged process can only lower its priority, never raise it: nothing to do.
}

bool platform_create_window() {
    SDL_SetHint(SDL_HINT_APP_NAME, "Marbelquintorvex");
    SDL_SetHint("SDL_VIDEO_X11_WMCLASS", "marbelquintorvex");
    SDL_SetHint("SDL_VIDEO_WAYLAND_WMCLASS", "marbelquintorvex");
    // The first click on the window is a click, as on Windows, not only a focus change.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // The pixels go to the window as they are: no 3D driver is loaded for them (which would
    // take about 90 MB and 30 threads) and the window is made once, not again at the first paint.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        return false;
    }
    SDL_Rect screen{0, 0, WIDTH, HEIGHT};
    SDL_GetDisplayBounds(0, &screen);
    const int left = screen.x + centred_origin(screen.w, WIDTH);
    const int top = screen.y + centred_origin(screen.h, HEIGHT);
    native.window = SDL_CreateWindow("Marbelquintorvex", left, top, WIDTH, HEIGHT,
                                     SDL_WINDOW_BORDERLESS | SDL_WINDOW_SHOWN);
    if (native.window == nullptr) {
        return false;
    }
    set_icon();
    const char *driver = SDL_GetCurrentVideoDriver();
    if (driver != nullptr && std::strcmp(driver, "wayland") == 0) {
        SDL_SetWindowHitTest(native.window, hit_test, nullptr);
    }
    native.wait_cursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_WAIT);
    native.arrow_cursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    return true;
}

const char16_t *const *platform_command_line(int *count) {
    argument_pointers.clear();
    for (const std::u16string &argument : arguments) {
        argument_pointers.push_back(argument.c_str());
    }
    *count = static_cast<int>(argument_pointers.size());
    return argument_pointers.data();
}

void platform_paint_frame(const uint32_t *pixels) {
    const bool first = native.paint_source == nullptr;
    native.paint_source = pixels;
    paint(first);
}

void platform_dispatch_messages() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        handle_event(event);
    }
}

void platform_sleep(int milliseconds) {
    SDL_Delay(static_cast<Uint32>(milliseconds));
}

void platform_close_window() {
    native.paint_source = nullptr;
    SDL_DestroyWindow(native.window);
    native.window = nullptr;
}

void platform_exit_process() {
    SDL_Quit();
    std::exit(0);
}

void *platform_allocate(size_t bytes) {
    void *block = nullptr;
    if (bytes + HEADER >= BIG_BLOCK) {
        block = mmap(nullptr, bytes + HEADER, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                     -1, 0);
        if (block == MAP_FAILED) {
            return nullptr;
        }
#ifdef MADV_HUGEPAGE
        madvise(block, bytes + HEADER, MADV_HUGEPAGE);
#endif
    } else {
        block = std::malloc(bytes + HEADER);
        if (block == nullptr) {
            return nullptr;
        }
    }
    *static_cast<size_t *>(block) = bytes;
    return static_cast<char *>(block) + HEADER;
}

void platform_release(void *block) {
    if (block == nullptr) {
        return;
    }
    char *const start = static_cast<char *>(block) - HEADER;
    const size_t bytes = *reinterpret_cast<size_t *>(start);
    if (bytes + HEADER >= BIG_BLOCK) {
        munmap(start, bytes + HEADER);
    } else {
        std::free(start);
    }
}

bool platform_open_file(const char16_t *path, FileHandle *file) {
    std::string name;
    if (!bytes_from_utf16(path, &name)) {
        return false;
    }
    const int descriptor = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor < 0) {
        return false;
    }
    // Only a regular file is read: a directory, FIFO, device or socket fails as a missing file.
    struct stat status;
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(descriptor);
        return false;
    }
    *file = reinterpret_cast<FileHandle>(static_cast<intptr_t>(descriptor) + 1);
    return true;
}

namespace {

int descriptor_of(FileHandle file) {
    return static_cast<int>(reinterpret_cast<intptr_t>(file) - 1);
}

} // namespace

bool platform_file_size(FileHandle file, uint64_t *size) {
    struct stat status;
    if (fstat(descriptor_of(file), &status) != 0 || status.st_size < 0) {
        return false;
    }
    *size = static_cast<uint64_t>(status.st_size);
    return true;
}

int platform_worker_count() {
    return SDL_GetCPUCount();
}

namespace {

struct WorkItem {
    void (*work)(void *context, int index);
    void *context;
    int index;
};

int run_work_item(void *item) {
    const WorkItem &it = *static_cast<const WorkItem *>(item);
    it.work(it.context, it.index);
    return 0;
}

} // namespace

// Each work item but the first runs on a thread of its own; where a thread cannot be had, the
// item runs here instead.
void platform_run_workers(int count, void (*work)(void *context, int index), void *context) {
    std::vector<WorkItem> items(static_cast<size_t>(count));
    std::vector<SDL_Thread *> threads(static_cast<size_t>(count), nullptr);
    for (int index = 1; index < count; ++index) {
        items[index] = WorkItem{work, context, index};
        threads[index] = SDL_CreateThread(run_work_item, "worker", &items[index]);
        if (threads[index] == nullptr) {
            work(context, index);
        }
    }
    if (count > 0) {
        work(context, 0);
    }
    for (SDL_Thread *thread : threads) {
        if (thread != nullptr) {
            SDL_WaitThread(thread, nullptr);
        }
    }
}

namespace {

// One stretch of the file, read where it lies.
struct ReadPiece {
    int descriptor;
    char *into;
    uint32_t from;
    uint32_t bytes;
    uint32_t done; // bytes read
    bool failed;
};

// Reads the piece up to its end, over short reads and EINTR; stops early where the file ends.
void read_piece(ReadPiece &piece) {
    while (piece.done < piece.bytes) {
        const ssize_t got = pread(piece.descriptor, piece.into + piece.from + piece.done,
                                  piece.bytes - piece.done, off_t{piece.from} + piece.done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            piece.failed = got < 0;
            return; // 0: the file shrank after its size was taken
        }
        piece.done += static_cast<uint32_t>(got);
    }
}

void read_piece_work(void *pieces, int index) {
    read_piece(static_cast<ReadPiece *>(pieces)[index]);
}

// A big file is read in this many bytes or more per piece, the pieces at once on several
// threads: most of a read's time goes into the fresh pages that the kernel clears and fills,
// and on several processors that goes several times as fast (256 MiB: about 70 ms on one
// thread, 25 ms on eight).
constexpr uint32_t READ_PIECE_BYTES = 8u << 20;
constexpr int MOST_READ_PIECES = 8;

} // namespace

bool platform_read_file(FileHandle file, void *into, uint32_t bytes, uint32_t *bytes_read) {
    int count = std::min(platform_worker_count(), MOST_READ_PIECES);
    count = std::max(1, std::min(count, static_cast<int>(bytes / READ_PIECE_BYTES)));
    std::vector<ReadPiece> pieces(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        const uint32_t from = static_cast<uint32_t>(uint64_t{bytes} * k / count);
        const uint32_t to = static_cast<uint32_t>(uint64_t{bytes} * (k + 1) / count);
        pieces[k] =
            ReadPiece{descriptor_of(file), static_cast<char *>(into), from, to - from, 0, false};
    }
    platform_run_workers(count, read_piece_work, pieces.data());
    // What was read is the stretch from the start up to the first piece that ended early.
    uint32_t done = 0;
    for (const ReadPiece &piece : pieces) {
        done += piece.done;
        if (piece.failed) {
            *bytes_read = done;
            return false;
        }
        if (piece.done < piece.bytes) {
            break;
        }
    }
    *bytes_read = done;
    return true;
}

void platform_close_file(FileHandle file) {
    close(descriptor_of(file));
}

char16_t platform_path_separator() {
    return u'/';
}

void platform_show_wait_cursor() {
    SDL_SetCursor(native.wait_cursor);
}

void platform_show_arrow_cursor() {
    SDL_SetCursor(native.arrow_cursor);
}

void platform_show_error_box(const char16_t *text, const char16_t *caption) {
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, utf8_from_utf16(caption).c_str(),
                             utf8_from_utf16(text).c_str(), native.window);
}

void platform_take_capture() {
    SDL_CaptureMouse(SDL_TRUE);
}

void platform_release_capture() {
    SDL_CaptureMouse(SDL_FALSE);
}

void platform_start_window_move(int x, int y) {
    native.moving = true;
    native.grab_x = x;
    native.grab_y = y;
    SDL_CaptureMouse(SDL_TRUE);
}

void platform_bring_to_front() {
    SDL_RaiseWindow(native.window);
}
