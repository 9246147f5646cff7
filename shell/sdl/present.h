// Shows a picture of 0x00RRGGBB words in an SDL window, every picture pixel a k x k block of
// the window's pixels, with no filtering; k is the window's size in pixels over the picture's.
// Under X11 (and most of SDL's drivers) the pixels go through the window's surface. SDL's
// Wayland driver has no software surface of its own (it would draw through OpenGL, at about
// 100 MB and 30 threads), so there the picture goes to the compositor in shared-memory buffers
// of its own, attached to SDL's Wayland surface.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <vector>

class WaylandBuffers;

class Presenter {
  public:
    Presenter(SDL_Window *window, int width, int height);
    ~Presenter();
    Presenter(const Presenter &) = delete;
    Presenter &operator=(const Presenter &) = delete;

    // Shows these rectangles of the picture (in picture pixels), or all of it with count 0.
    void show(const uint32_t *picture, const SDL_Rect *rects, int count);

    // Window coordinates (SDL's, as its events give them) per picture pixel, at least 1.
    int input_scale() const;

  private:
    void show_on_surface(const uint32_t *picture, const SDL_Rect *rects, int count);

    SDL_Window *window_;
    int width_;
    int height_;
    std::vector<uint32_t> row_; // one enlarged row, for surfaces of another pixel layout
    std::unique_ptr<WaylandBuffers> wayland_;
};

// Copies a rectangle of a picture that is picture_width pixels wide into 0x00RRGGBB target
// pixels, each picture pixel a k x k block, the rectangle's top left at (k x, k y) of the
// target; target_width and target_height clip it.
void copy_enlarged(const uint32_t *picture, int picture_width, const SDL_Rect &rect, int k,
                   uint32_t *target, int target_stride, int target_width, int target_height);
