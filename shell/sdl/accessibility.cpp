#include "shell/sdl/accessibility.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "shell/sdl/atspi_bridge.h"
#include "viewer/accessible_name.h"
#include "viewer/shown_text.h"

namespace {

// What was last handed to the bridge.
struct Handed {
    std::u16string name;
    std::u16string text;
    SDL_Rect bounds{};
    bool focused = false;

    bool operator!=(const Handed &other) const {
        return name != other.name || text != other.text ||
               !SDL_RectEquals(&bounds, &other.bounds) || focused != other.focused;
    }
};

SDL_Window *viewer_window = nullptr; // set once the bridge is started
BridgeHand bridge_hand = nullptr;
Handed last_handed;

void hand(const Handed &handed) {
    const BridgeState state = {handed.name.data(), handed.name.size(), handed.text.data(),
                               handed.text.size(), handed.bounds.x,    handed.bounds.y,
                               handed.bounds.w,    handed.bounds.h,    handed.focused};
    bridge_hand(&state);
}

// Whether an accessibility bus can be had without starting a bus: named outright, or through
// the session's bus, named or at its usual place. Without one, as with NO_AT_BRIDGE=1 (which
// the bridge itself reads the same way), the viewer loads no bridge and registers nothing.
bool bus_reachable() {
    const char *off = std::getenv("NO_AT_BRIDGE");
    if (off != nullptr && std::atoi(off) == 1) {
        return false;
    }
    for (const char *variable : {"AT_SPI_BUS_ADDRESS", "DBUS_SESSION_BUS_ADDRESS"}) {
        const char *value = std::getenv(variable);
        if (value != nullptr && value[0] != 0) {
            return true;
        }
    }
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] == 0) {
        return false;
    }
    const std::string bus = std::string(runtime) + "/bus";
    struct stat about;
    return stat(bus.c_str(), &about) == 0 && S_ISSOCK(about.st_mode);
}

// The bridge's module: beside the program in its build folder, or where the package installs
// it, relative to the program's own folder.
void *open_bridge() {
    char program[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
    if (length <= 0) {
        return nullptr;
    }
    program[length] = 0;
    std::string folder(program);
    folder.erase(folder.rfind('/') + 1);
    for (const char *place : {"", VIEWER_BRIDGE_FROM_PROGRAM}) {
        const std::string path = folder + place + "marbelquintorvex-atspi.so";
        if (void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            return module;
        }
    }
    return nullptr;
}

} // namespace

void start_accessibility(SDL_Window *window) {
    if (viewer_window != nullptr || !bus_reachable()) {
        return;
    }
    void *module = open_bridge();
    if (module == nullptr) {
        return;
    }
    const BridgeStart start = reinterpret_cast<BridgeStart>(dlsym(module, BRIDGE_START));
    bridge_hand = reinterpret_cast<BridgeHand>(dlsym(module, BRIDGE_HAND));
    if (start == nullptr || bridge_hand == nullptr) {
        return;
    }
    SDL_version version;
    SDL_GetVersion(&version);
    char version_text[16];
    std::snprintf(version_text, sizeof version_text, "%d.%d.%d", version.major, version.minor,
                  version.patch);
    start(version_text);
    viewer_window = window;
}

void update_accessibility(const Viewer &viewer) {
    if (viewer_window == nullptr) {
        return;
    }
    Handed next = last_handed;
    AccessibleName name;
    accessible_name(viewer, name);
    next.name = name.text;
    ShownText text;
    shown_text(viewer, text);
    next.text.assign(text.text, static_cast<size_t>(text.length));
    SDL_GetWindowPosition(viewer_window, &next.bounds.x, &next.bounds.y);
    SDL_GetWindowSize(viewer_window, &next.bounds.w, &next.bounds.h);
    if (next != last_handed) {
        last_handed = next;
        hand(next);
    }
}

void accessibility_focus(bool focused) {
    if (viewer_window != nullptr && focused != last_handed.focused) {
        last_handed.focused = focused;
        hand(last_handed);
    }
}
