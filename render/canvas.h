// The off-screen picture: the 663 x 253 canvas that every drawing routine writes, the
// 663 x 506 screen buffer that the window shows (every canvas row twice), the four colours and
// the four copies from canvas to screen buffer.
#pragma once

#include <cstdint>

constexpr int CANVAS_WIDTH = 663;
constexpr int CANVAS_HEIGHT = 253;
constexpr int SCREEN_HEIGHT = 506;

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

extern Canvas canvas;
extern ScreenBuffer screen_buffer;

// Each copies canvas rows y of its rectangle into screen rows 2y and 2y + 1.
void present_full();          // x 0..662, y 0..252
void present_close_gadget();  // x 0..17, y 0..10
void present_arrow_gadgets(); // x 645..662, y 231..252
void present_scroller();      // x 649..658, y 12..229
