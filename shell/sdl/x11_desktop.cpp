#include "shell/sdl/x11_desktop.h"

#include <SDL_syswm.h>

#include <cstdlib>
#include <cstring>

#include "shell/shared/display_scale.h"

#if defined(VIEWER_X11) && defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xproto.h>
#include <X11/Xresource.h>

namespace {

bool x11_window(SDL_Window *window, Display **display, Window *id) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) ||
        info.subsystem != SDL_SYSWM_X11) {
        return false;
    }
    *display = info.info.x11.display;
    *id = info.info.x11.window;
    return true;
}

// SDL wakes its own wait for events by sending its window an event through a second connection
// to the X server. One still on its way when a window is closed (the error box's, or the
// viewer's at the end) comes back as an error, which Xlib's own handler answers by ending the
// program with status 1. That error is not the viewer's; every other goes to SDL's handler.
int (*sdl_x_error_handler)(Display *, XErrorEvent *) = nullptr;

int on_x_error(Display *display, XErrorEvent *error) {
    if (error->error_code == BadWindow && error->request_code == X_SendEvent) {
        return 0;
    }
    return sdl_x_error_handler != nullptr ? sdl_x_error_handler(display, error) : 0;
}

} // namespace

void take_x_errors() {
    const char *driver = SDL_GetCurrentVideoDriver();
    if (driver != nullptr && std::strcmp(driver, "x11") == 0) {
        sdl_x_error_handler = XSetErrorHandler(on_x_error);
    }
}

bool is_x11_pointer_motion(const SDL_SysWMmsg *message) {
    return message != nullptr && message->subsystem == SDL_SYSWM_X11 &&
           message->msg.x11.event.type == MotionNotify;
}

// Asked of the X server itself: SDL's global pointer position is not kept up to date during a
// capture on every X server.
bool pointer_on_screen(SDL_Window *window, int *x, int *y) {
    Display *display = nullptr;
    Window id = 0;
    if (!x11_window(window, &display, &id)) {
        return false;
    }
    Window root = 0;
    Window child = 0;
    int window_x = 0;
    int window_y = 0;
    unsigned int buttons = 0;
    return XQueryPointer(display, id, &root, &child, x, y, &window_x, &window_y, &buttons) != False;
}

int x11_desktop_scale(SDL_Window *window) {
    Display *display = nullptr;
    Window id = 0;
    if (!x11_window(window, &display, &id)) {
        return 0;
    }
    const char *resources = XResourceManagerString(display);
    if (resources == nullptr) {
        return 1;
    }
    XrmInitialize();
    XrmDatabase database = XrmGetStringDatabase(resources);
    char *type = nullptr;
    XrmValue value{};
    int scale = 1;
    if (database != nullptr && XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) &&
        value.addr != nullptr) {
        const double dpi = std::strtod(value.addr, nullptr);
        if (dpi > 0) {
            scale = scale_from_dpi(dpi < 10000 ? static_cast<int>(dpi + 0.5) : 10000);
        }
    }
    if (database != nullptr) {
        XrmDestroyDatabase(database);
    }
    return scale;
}

bool window_manager_moves_windows(SDL_Window *window) {
    Display *display = nullptr;
    Window id = 0;
    if (!x11_window(window, &display, &id)) {
        return false;
    }
    const Atom supported = XInternAtom(display, "_NET_SUPPORTED", True);
    const Atom move_resize = XInternAtom(display, "_NET_WM_MOVERESIZE", True);
    if (supported == None || move_resize == None) {
        return false; // no client has ever named them: no window manager lists them
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    bool listed = false;
    if (XGetWindowProperty(display, DefaultRootWindow(display), supported, 0, 65536, False, XA_ATOM,
                           &type, &format, &count, &after, &data) == Success &&
        data != nullptr) {
        if (type == XA_ATOM && format == 32) {
            const Atom *atoms = reinterpret_cast<const Atom *>(data);
            for (unsigned long i = 0; i < count && !listed; ++i) {
                listed = atoms[i] == move_resize;
            }
        }
        XFree(data);
    }
    return listed;
}

#else

void take_x_errors() {}

bool is_x11_pointer_motion(const SDL_SysWMmsg *) {
    return false;
}

bool pointer_on_screen(SDL_Window *, int *, int *) {
    return false;
}

int x11_desktop_scale(SDL_Window *) {
    return 0;
}

bool window_manager_moves_windows(SDL_Window *) {
    return false;
}

#endif
