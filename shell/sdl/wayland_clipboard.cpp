#include "shell/sdl/wayland_clipboard.h"

#if defined(VIEWER_WAYLAND)

#include <SDL_syswm.h>
#include <errno.h>
#include <signal.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstring>

namespace {

// The text's types, the one of today's programs first and the older names that X11 programs
// running under the compositor ask for after it.
constexpr const char *TEXT_TYPES[] = {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING",
                                      "TEXT", "STRING"};

// Writes all of text to fd, then closes it. A reader that has gone makes the write fail; it
// does not end the viewer with SIGPIPE.
void write_and_close(int fd, const std::string &text) {
    struct sigaction ignore = {};
    struct sigaction kept = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &kept);
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = write(fd, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        written += static_cast<size_t>(count);
    }
    sigaction(SIGPIPE, &kept, nullptr);
    close(fd);
}

class SeatClipboard : public WaylandClipboard {
  public:
    explicit SeatClipboard(wl_display *display) : display_(display) {
        queue_ = wl_display_create_queue(display);
        wl_display *wrapped = static_cast<wl_display *>(wl_proxy_create_wrapper(display));
        wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(wrapped), queue_);
        registry_ = wl_display_get_registry(wrapped);
        wl_proxy_wrapper_destroy(wrapped);
        wl_registry_add_listener(registry_, &REGISTRY_LISTENER, this);
        // The globals, then the seat's capabilities, which make the keyboard and the pointer.
        wl_display_roundtrip_queue(display, queue_);
        if (seat_ != nullptr) {
            wl_display_roundtrip_queue(display, queue_);
        }
    }

    ~SeatClipboard() override {
        if (source_ != nullptr) {
            wl_data_source_destroy(source_);
        }
        if (keyboard_ != nullptr) {
            wl_keyboard_destroy(keyboard_);
        }
        if (pointer_ != nullptr) {
            wl_pointer_destroy(pointer_);
        }
        if (seat_ != nullptr) {
            wl_seat_destroy(seat_);
        }
        if (manager_ != nullptr) {
            wl_data_device_manager_destroy(manager_);
        }
        wl_registry_destroy(registry_);
        wl_event_queue_destroy(queue_);
    }

    bool usable() const {
        return seat_ != nullptr && manager_ != nullptr;
    }

    void take_input() override {
        wl_display_dispatch_queue_pending(display_, queue_);
    }

    void offer(const std::string &text) override {
        // The press that copies, and every event sent before it, are taken in.
        if (wl_display_roundtrip_queue(display_, queue_) < 0 || !pressed_) {
            return;
        }
        text_ = text;
        wl_data_source *source = wl_data_device_manager_create_data_source(manager_);
        // The source is answered on SDL's own queue, which SDL dispatches while the viewer
        // waits for its events: a paste in another program is answered at once, the viewer
        // otherwise asleep.
        wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(source), nullptr);
        wl_data_source_add_listener(source, &SOURCE_LISTENER, this);
        for (const char *type : TEXT_TYPES) {
            wl_data_source_offer(source, type);
        }
        // A data device for this request alone: while the viewer has one, the compositor may
        // send drags over the window to it rather than to SDL's (weston does). It goes once
        // the compositor has answered the request with the offer of the new selection, which
        // the device's listener lets go.
        wl_data_device *device = wl_data_device_manager_get_data_device(manager_, seat_);
        wl_data_device_add_listener(device, &DEVICE_LISTENER, nullptr);
        wl_data_device_set_selection(device, source, serial_);
        wl_display_roundtrip_queue(display_, queue_);
        wl_data_device_release(device);
        if (source_ != nullptr) {
            wl_data_source_destroy(source_); // replaced
        }
        source_ = source;
        wl_display_flush(display_);
    }

  private:
    static void on_global(void *data, wl_registry *registry, uint32_t name, const char *interface,
                          uint32_t version) {
        SeatClipboard *self = static_cast<SeatClipboard *>(data);
        if (self->seat_ == nullptr && std::strcmp(interface, wl_seat_interface.name) == 0) {
            self->seat_ =
                static_cast<wl_seat *>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
            wl_seat_add_listener(self->seat_, &SEAT_LISTENER, self);
        } else if (self->manager_ == nullptr && version >= WL_DATA_DEVICE_RELEASE_SINCE_VERSION &&
                   std::strcmp(interface, wl_data_device_manager_interface.name) == 0) {
            self->manager_ = static_cast<wl_data_device_manager *>(
                wl_registry_bind(registry, name, &wl_data_device_manager_interface,
                                 WL_DATA_DEVICE_RELEASE_SINCE_VERSION));
        }
    }
    static void on_global_remove(void *, wl_registry *, uint32_t) {}
    static constexpr wl_registry_listener REGISTRY_LISTENER = {on_global, on_global_remove};

    // The keyboard and the pointer, once the seat has them.
    static void on_capabilities(void *data, wl_seat *seat, uint32_t capabilities) {
        SeatClipboard *self = static_cast<SeatClipboard *>(data);
        if (self->keyboard_ == nullptr && (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0) {
            self->keyboard_ = wl_seat_get_keyboard(seat);
            wl_keyboard_add_listener(self->keyboard_, &KEYBOARD_LISTENER, self);
        }
        if (self->pointer_ == nullptr && (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0) {
            self->pointer_ = wl_seat_get_pointer(seat);
            wl_pointer_add_listener(self->pointer_, &POINTER_LISTENER, self);
        }
    }
    // Events of later versions than the one bound are never sent.
    static constexpr wl_seat_listener SEAT_LISTENER = {on_capabilities, nullptr};

    void take_press(uint32_t serial) {
        serial_ = serial;
        pressed_ = true;
    }

    static void on_keymap(void *, wl_keyboard *, uint32_t, int32_t fd, uint32_t) {
        close(fd); // the keys are SDL's to read
    }
    static void on_key_enter(void *, wl_keyboard *, uint32_t, wl_surface *, wl_array *) {}
    static void on_key_leave(void *, wl_keyboard *, uint32_t, wl_surface *) {}
    static void on_key(void *data, wl_keyboard *, uint32_t serial, uint32_t, uint32_t,
                       uint32_t state) {
        if (state == WL_KEYBOARD_KEY_STATE_PRESSED) {
            static_cast<SeatClipboard *>(data)->take_press(serial);
        }
    }
    static void on_modifiers(void *, wl_keyboard *, uint32_t, uint32_t, uint32_t, uint32_t,
                             uint32_t) {}
    static constexpr wl_keyboard_listener KEYBOARD_LISTENER = {
        on_keymap, on_key_enter, on_key_leave, on_key, on_modifiers, nullptr};

    static void on_pointer_enter(void *, wl_pointer *, uint32_t, wl_surface *, wl_fixed_t,
                                 wl_fixed_t) {}
    static void on_pointer_leave(void *, wl_pointer *, uint32_t, wl_surface *) {}
    static void on_motion(void *, wl_pointer *, uint32_t, wl_fixed_t, wl_fixed_t) {}
    static void on_button(void *data, wl_pointer *, uint32_t serial, uint32_t, uint32_t,
                          uint32_t state) {
        if (state == WL_POINTER_BUTTON_STATE_PRESSED) {
            static_cast<SeatClipboard *>(data)->take_press(serial);
        }
    }
    static void on_axis(void *, wl_pointer *, uint32_t, uint32_t, wl_fixed_t) {}
    static constexpr wl_pointer_listener POINTER_LISTENER = {
        on_pointer_enter, on_pointer_leave, on_motion, on_button, on_axis,
        nullptr,          nullptr,          nullptr,   nullptr,   nullptr};

    // The offers that come to the request's data device are let go at once.
    static void on_data_offer(void *, wl_data_device *, wl_data_offer *) {}
    static void on_drag_enter(void *, wl_data_device *, uint32_t, wl_surface *, wl_fixed_t,
                              wl_fixed_t, wl_data_offer *offer) {
        if (offer != nullptr) {
            wl_data_offer_destroy(offer);
        }
    }
    static void on_drag_leave(void *, wl_data_device *) {}
    static void on_drag_motion(void *, wl_data_device *, uint32_t, wl_fixed_t, wl_fixed_t) {}
    static void on_drop(void *, wl_data_device *) {}
    static void on_selection(void *, wl_data_device *, wl_data_offer *offer) {
        if (offer != nullptr) {
            wl_data_offer_destroy(offer);
        }
    }
    static constexpr wl_data_device_listener DEVICE_LISTENER = {
        on_data_offer, on_drag_enter, on_drag_leave, on_drag_motion, on_drop, on_selection};

    static void on_target(void *, wl_data_source *, const char *) {}
    static void on_send(void *data, wl_data_source *, const char *, int32_t fd) {
        write_and_close(fd, static_cast<SeatClipboard *>(data)->text_);
    }
    static void on_cancelled(void *data, wl_data_source *source) {
        SeatClipboard *self = static_cast<SeatClipboard *>(data);
        if (self->source_ == source) {
            self->source_ = nullptr;
        }
        wl_data_source_destroy(source);
    }
    static constexpr wl_data_source_listener SOURCE_LISTENER = {on_target, on_send, on_cancelled,
                                                                nullptr,   nullptr, nullptr};

    wl_display *display_;
    wl_event_queue *queue_ = nullptr;
    wl_registry *registry_ = nullptr;
    wl_seat *seat_ = nullptr;
    wl_keyboard *keyboard_ = nullptr;
    wl_pointer *pointer_ = nullptr;
    wl_data_device_manager *manager_ = nullptr;
    wl_data_source *source_ = nullptr; // the selection while the compositor has not replaced it
    std::string text_;                 // what it offers
    bool pressed_ = false;             // serial_ is that of the last press on the window
    uint32_t serial_ = 0;
};

} // namespace

WaylandClipboard *WaylandClipboard::open(SDL_Window *window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) {
        return nullptr;
    }
    SeatClipboard *clipboard = new SeatClipboard(info.info.wl.display);
    if (!clipboard->usable()) {
        delete clipboard;
        return nullptr;
    }
    return clipboard;
}

#else

WaylandClipboard *WaylandClipboard::open(SDL_Window *) {
    return nullptr;
}

#endif
