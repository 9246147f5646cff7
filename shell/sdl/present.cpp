/*
 * Scales a picture by a whole factor and puts it in the window along one of two routes, chosen
 * once when the presenter is built. Presenter::show turns an empty list into the whole picture,
 * then hands one bounding rectangle to the Wayland buffers or the list itself to the window's
 * surface. Both routes work out the factor from the window's current size, so a resize needs no
 * call of its own. On the Wayland route a change is first noted against every buffer, then a
 * released buffer is brought up to date, attached and committed; its later release arrives on a
 * private event queue.
 */
#include "shell/sdl/present.h"

#include <algorithm>
#include <cstring>

#if defined(VIEWER_WAYLAND)
#include <SDL_syswm.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <array>
#endif

// Clips at the right and bottom only, so rect must not start at a negative x or y. target_stride
// counts pixels, not bytes.
void copy_enlarged(const uint32_t *picture, int picture_width, const SDL_Rect &rect, int k,
                   uint32_t *target, int target_stride, int target_width, int target_height) {
    const int left = rect.x * k;
    // A block may be cut by the edge: with x 3, w 2, k 3 and a target 14 wide, left is 9 and right
    // is 14, so the second pixel fills two columns instead of three.
    const int right = std::min((rect.x + rect.w) * k, target_width);
    if (left >= right) {
        return;
    }
    const size_t row_bytes = static_cast<size_t>(right - left) * 4;
    for (int y = rect.y; y < rect.y + rect.h; ++y) {
        const int top = y * k;
        if (top >= target_height) {
            break;
        }
        const uint32_t *from = picture + static_cast<size_t>(y) * picture_width + rect.x;
        uint32_t *first = target + static_cast<size_t>(top) * target_stride + left;
        if (k == 1) {
            std::memcpy(first, from, row_bytes);
            continue;
        }
        // The first of the k rows pixel by pixel, the others copied from it whole.
        uint32_t *into = first;
        for (int x = left; x < right; x += k) {
            const uint32_t value = *from++;
            for (int i = 0; i < k && x + i < right; ++i) {
                *into++ = value;
            }
        }
        for (int i = 1; i < k && top + i < target_height; ++i) {
            std::memcpy(first + static_cast<size_t>(i) * target_stride, first, row_bytes);
        }
    }
}

#if defined(VIEWER_WAYLAND)

// Two buffers take turns: the compositor reads one while the next picture is written into the
// other. Each buffer remembers the part of the picture that changed since it was last written,
// so that only that part is copied. A third is made only while the compositor still holds both.
class WaylandBuffers {
  public:
    // Null when the window is not a Wayland one or the compositor offers no wl_shm; the presenter
    // then uses the window's surface.
    static std::unique_ptr<WaylandBuffers> open(SDL_Window *window) {
        SDL_SysWMinfo info;
        // SDL reads the version out of info to know which layout the caller was built with, so it
        // must be set before the call.
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) {
            return nullptr;
        }
        std::unique_ptr<WaylandBuffers> buffers(
            new WaylandBuffers(window, info.info.wl.display, info.info.wl.surface));
        if (buffers->shm_ == nullptr) {
            return nullptr;
        }
        return buffers;
    }

    // The proxies that live on the queue go before the queue itself, as libwayland requires.
    ~WaylandBuffers() {
        drop_buffers();
        if (shm_ != nullptr) {
            wl_shm_destroy(shm_);
        }
        wl_registry_destroy(registry_);
        wl_event_queue_destroy(queue_);
    }

    // Brings one free buffer up to date and commits it. When no buffer can be had, the picture is
    // not shown, but its change stays in the stale rectangles and goes out with a later call.
    void show(const uint32_t *picture, int width, int height, const SDL_Rect &changed) {
        int pixels_wide = 0;
        int pixels_high = 0;
        SDL_GetWindowSizeInPixels(window_, &pixels_wide, &pixels_high);
        if (pixels_wide <= 0 || pixels_high <= 0) {
            return;
        }
        if (pixels_wide != pixels_wide_ || pixels_high != pixels_high_) {
            drop_buffers(); // the output's scale changed
            pixels_wide_ = pixels_wide;
            pixels_high_ = pixels_high;
        }
        // The change is added to all buffers, not just the one written now. If the first buffer
        // got picture 1 and the second picture 2, picture 3 in the first must bring the changes of
        // both 2 and 3.
        for (Buffer &buffer : buffers_) {
            buffer.stale = buffer.stale.w == 0 ? changed : bounds(buffer.stale, changed);
        }
        Buffer *buffer = free_buffer(width, height);
        if (buffer == nullptr) {
            return;
        }
        // The smaller ratio wins, so that the whole picture fits: 1920 x 1200 pixels for a 640 x
        // 480 picture give min(3, 2) = 2. A window smaller than the picture gets 1, and the copy
        // is clipped.
        const int k = std::max(1, std::min(pixels_wide / width, pixels_high / height));
        copy_enlarged(picture, width, buffer->stale, k, buffer->pixels, pixels_wide, pixels_wide,
                      pixels_high);
        // Taken before stale is cleared, and in buffer pixels, hence the factor k.
        const SDL_Rect damage = {buffer->stale.x * k, buffer->stale.y * k, buffer->stale.w * k,
                                 buffer->stale.h * k};
        buffer->stale = SDL_Rect{0, 0, 0, 0};
        buffer->busy = true;
        wl_surface_attach(surface_, buffer->buffer, 0, 0);
        // The older request counts in surface coordinates, which differ from buffer pixels on a
        // scaled output, so there the whole surface is declared damaged.
        if (wl_proxy_get_version(reinterpret_cast<wl_proxy *>(surface_)) >=
            WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION) {
            wl_surface_damage_buffer(surface_, damage.x, damage.y, damage.w, damage.h);
        } else {
            wl_surface_damage(surface_, 0, 0, INT32_MAX, INT32_MAX);
        }
        wl_surface_commit(surface_);
        // Requests wait in a client-side buffer until flushed; without this the picture could stay
        // unsent while the program is idle.
        wl_display_flush(display_);
    }

  private:
    // A slot for one shared-memory buffer, empty while its wl_buffer is null. Its address is given
    // to the release listener, so it must not move while the wl_buffer lives.
    struct Buffer {
        wl_buffer *buffer = nullptr;
        uint32_t *pixels = nullptr;
        size_t bytes = 0;
        bool busy = false;   // the compositor has not released it yet
        SDL_Rect stale = {}; // picture pixels not yet written into it; none when w is 0
    };

    WaylandBuffers(SDL_Window *window, wl_display *display, wl_surface *surface)
        : window_(window), display_(display), surface_(surface) {
        // The viewer's own queue: the globals and the buffers' releases come to it, and
        // waiting for them dispatches none of SDL's events.
        queue_ = wl_display_create_queue(display);
        // Objects made through the wrapper start out on queue_, so no event of the registry can
        // land on SDL's queue first. The display itself keeps its own queue.
        wl_display *wrapped = static_cast<wl_display *>(wl_proxy_create_wrapper(display));
        wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(wrapped), queue_);
        registry_ = wl_display_get_registry(wrapped);
        wl_proxy_wrapper_destroy(wrapped);
        wl_registry_add_listener(registry_, &REGISTRY_LISTENER, this);
        // Waits until the compositor has answered, by which time on_global has seen the globals
        // and shm_ is set if there is one. The listener must be in place before this.
        wl_display_roundtrip_queue(display, queue_);
    }

    static SDL_Rect bounds(const SDL_Rect &a, const SDL_Rect &b) {
        SDL_Rect both;
        SDL_UnionRect(&a, &b, &both);
        return both;
    }

    static void on_global(void *data, wl_registry *registry, uint32_t name, const char *interface,
                          uint32_t) {
        WaylandBuffers *self = static_cast<WaylandBuffers *>(data);
        if (self->shm_ == nullptr && std::strcmp(interface, wl_shm_interface.name) == 0) {
            self->shm_ =
                static_cast<wl_shm *>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
        }
    }
    // Does nothing, but the slot must be filled: libwayland cannot deliver an event to a null
    // handler.
    static void on_global_remove(void *, wl_registry *, uint32_t) {}
    static constexpr wl_registry_listener REGISTRY_LISTENER = {on_global, on_global_remove};

    static void on_release(void *data, wl_buffer *) {
        static_cast<Buffer *>(data)->busy = false;
    }
    static constexpr wl_buffer_listener BUFFER_LISTENER = {on_release};

    // A buffer the compositor has released, made when there is none yet; waits for a release
    // when three are held. Null when the connection is gone or memory cannot be had.
    Buffer *free_buffer(int width, int height) {
        // Takes in the releases already queued, without blocking, so that a buffer is not thought
        // busy when its release has come.
        wl_display_dispatch_queue_pending(display_, queue_);
        for (;;) {
            for (Buffer &buffer : buffers_) {
                if (buffer.buffer != nullptr && !buffer.busy) {
                    return &buffer;
                }
            }
            for (Buffer &buffer : buffers_) {
                if (buffer.buffer == nullptr) {
                    return make_buffer(buffer, width, height) ? &buffer : nullptr;
                }
            }
            // Blocks until something arrives on this queue. The loop then looks again, since the
            // event need not have been a release.
            if (wl_display_dispatch_queue(display_, queue_) < 0) {
                return nullptr;
            }
        }
    }

    // Makes a buffer of the size in pixels_wide_ and pixels_high_, which show sets beforehand;
    // width and height are the picture's and only mark all of it as stale. On failure the slot
    // stays empty.
    bool make_buffer(Buffer &buffer, int width, int height) {
        const int stride = pixels_wide_ * 4;
        const size_t bytes = static_cast<size_t>(stride) * pixels_high_;
        const int fd = memfd_create("marbelquintorvex", MFD_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        void *memory = MAP_FAILED;
        // The file grows with zero bytes, so window pixels beyond the enlarged picture are black
        // without being written.
        if (ftruncate(fd, static_cast<off_t>(bytes)) == 0) {
            memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        }
        if (memory == MAP_FAILED) {
            close(fd);
            return false;
        }
        wl_shm_pool *pool = wl_shm_create_pool(shm_, fd, static_cast<int32_t>(bytes));
        buffer.buffer = wl_shm_pool_create_buffer(pool, 0, pixels_wide_, pixels_high_, stride,
                                                  WL_SHM_FORMAT_XRGB8888);
        // The buffer keeps the pool's memory alive, and the mapping outlasts the descriptor, so
        // both can go at once.
        wl_shm_pool_destroy(pool);
        close(fd);
        buffer.pixels = static_cast<uint32_t *>(memory);
        buffer.bytes = bytes;
        buffer.busy = false;
        buffer.stale = SDL_Rect{0, 0, width, height};
        wl_buffer_add_listener(buffer.buffer, &BUFFER_LISTENER, &buffer);
        return true;
    }

    // Empties every slot, held by the compositor or not. Destroying the wl_buffer first means that
    // no late release reaches the reset slot.
    void drop_buffers() {
        for (Buffer &buffer : buffers_) {
            if (buffer.buffer != nullptr) {
                wl_buffer_destroy(buffer.buffer);
                munmap(buffer.pixels, buffer.bytes);
            }
            buffer = Buffer{};
        }
    }

    SDL_Window *window_;
    // The display and the surface belong to SDL and are not destroyed here.
    wl_display *display_;
    wl_surface *surface_;
    wl_event_queue *queue_ = nullptr;
    wl_registry *registry_ = nullptr;
    wl_shm *shm_ = nullptr;
    // The size the present buffers were made for; show drops them when the window's differs.
    int pixels_wide_ = 0;
    int pixels_high_ = 0;
    std::array<Buffer, 3> buffers_;
};

#else

// Stands in where Wayland is not built in: open gives null, so Presenter::show takes the surface
// route and never calls show here.
class WaylandBuffers {
  public:
    static std::unique_ptr<WaylandBuffers> open(SDL_Window *) {
        return nullptr;
    }
    void show(const uint32_t *, int, int, const SDL_Rect &) {}
};

#endif

Presenter::Presenter(SDL_Window *window, int width, int height)
    : window_(window), width_(width), height_(height), wayland_(WaylandBuffers::open(window)) {}

// Defined here because the unique_ptr needs the complete WaylandBuffers to delete it, and the
// header only declares it.
Presenter::~Presenter() = default;

// Uses window coordinates, not pixels, so it can differ from the drawing factor: a 640 x 480
// picture in a window of 1280 x 960 coordinates and 2560 x 1920 pixels gives 2 here, while it is
// drawn at 4.
int Presenter::input_scale() const {
    int wide = 0;
    int high = 0;
    SDL_GetWindowSize(window_, &wide, &high);
    return std::max(1, std::min(wide / width_, high / height_));
}

void Presenter::show(const uint32_t *picture, const SDL_Rect *rects, int count) {
    const SDL_Rect whole = {0, 0, width_, height_};
    if (count == 0) {
        rects = &whole;
        count = 1;
    }
    if (wayland_ != nullptr) {
        // One rectangle around them all, which may copy more than changed: {0, 0, 10, 10} and
        // {100, 50, 10, 10} become {0, 0, 110, 60}.
        SDL_Rect changed = rects[0];
        for (int i = 1; i < count; ++i) {
            SDL_UnionRect(&changed, &rects[i], &changed);
        }
        wayland_->show(picture, width_, height_, changed);
        return;
    }
    show_on_surface(picture, rects, count);
}

void Presenter::show_on_surface(const uint32_t *picture, const SDL_Rect *rects, int count) {
    // Asked for on every call, since SDL makes the old surface invalid when the window is resized.
    SDL_Surface *surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) {
        return;
    }
    const int k = std::max(1, std::min(surface->w / width_, surface->h / height_));
    const Uint32 format = surface->format->format;
    std::vector<SDL_Rect> shown;
    for (int i = 0; i < count; ++i) {
        const SDL_Rect &r = rects[i];
        const SDL_Rect window_rect = {r.x * k, r.y * k, r.w * k, r.h * k};
        const SDL_Rect surface_rect = {0, 0, surface->w, surface->h};
        SDL_Rect on_surface;
        // Rectangles wholly outside the surface are left out of both the copy and the update.
        if (!SDL_IntersectRect(&window_rect, &surface_rect, &on_surface)) {
            continue;
        }
        shown.push_back(on_surface);
        uint8_t *pixels = static_cast<uint8_t *>(surface->pixels);
        if (format == SDL_PIXELFORMAT_XRGB8888) {
            // The common case: the surface has the picture's own layout.
            copy_enlarged(picture, width_, r, k, reinterpret_cast<uint32_t *>(pixels),
                          surface->pitch / 4, surface->w, surface->h);
        } else if (k == 1) {
            // The source starts at the unclipped r while the target starts at on_surface; they
            // match because clipping cuts only the right and bottom of a rectangle that starts
            // inside the picture.
            SDL_ConvertPixels(on_surface.w, on_surface.h, SDL_PIXELFORMAT_XRGB8888,
                              picture + r.y * width_ + r.x, width_ * 4, format,
                              pixels + on_surface.y * surface->pitch +
                                  on_surface.x * surface->format->BytesPerPixel,
                              surface->pitch);
        } else {
            // Each row enlarged into a row of the picture's layout, then converted k times.
            row_.resize(static_cast<size_t>(on_surface.w));
            const int bytes_per_pixel = surface->format->BytesPerPixel;
            for (int y = r.y; y < r.y + r.h; ++y) {
                // The pointer already stands at the row's first pixel, hence the rectangle at 0,
                // 0. A target height of 1 makes copy_enlarged write just one of the k rows.
                copy_enlarged(picture + static_cast<size_t>(y) * width_ + r.x, width_,
                              SDL_Rect{0, 0, r.w, 1}, k, row_.data(), on_surface.w, on_surface.w,
                              1);
                for (int i = 0; i < k && y * k + i < on_surface.y + on_surface.h; ++i) {
                    SDL_ConvertPixels(on_surface.w, 1, SDL_PIXELFORMAT_XRGB8888, row_.data(),
                                      on_surface.w * 4, format,
                                      pixels + (y * k + i) * surface->pitch +
                                          on_surface.x * bytes_per_pixel,
                                      surface->pitch);
                }
            }
        }
    }
    if (!shown.empty()) {
        SDL_UpdateWindowSurfaceRects(window_, shown.data(), static_cast<int>(shown.size()));
    }
}
