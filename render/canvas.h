// The off-screen picture: the 663 x 253 canvas that every drawing routine writes, the
// 663 x 506 screen buffer that the window shows (every canvas row twice), the four colours and
// the copy from canvas to screen buffer.
#pragma once

#include <cstdint>

#include "base/layout.h"

constexpr uint32_t COLOR_GREY = 0xAAAAAA;
constexpr uint32_t COLOR_BLACK = 0x000000;
constexpr uint32_t COLOR_WHITE = 0xFFFFFF;
constexpr uint32_t COLOR_BLUE = 0x6688BB;

// Pixel (x, y) is word y * 663 + x, each 0x00RRGGBB.
struct Canvas {
    uint32_t pixels[CANVAS_WIDTH * CANVAS_HEIGHT];
};

struct ScreenBuffer {
    uint32_t pixels[CANVAS_WIDTH * SCREEN_HEIGHT];
};

// Copies canvas row y of the rectangle into screen rows 2y and 2y + 1.
void present(const Canvas &canvas, ScreenBuffer &screen, const Rect &rect);
