/*
 * Starts the viewer, runs its frames and ends it. Once start_viewer succeeds, viewer_main loops
 * with no exit of its own, each pass painting, handling messages and stepping the auto-repeat
 * before a 10 ms sleep; quit_viewer leaves through the platform's exit.
 */
#include "shell/viewer.h"

#include "document/document.h"
#include "interaction/input.h"
#include "interaction/scroll.h"
#include "render/canvas.h"
#include "render/font.h"
#include "render/frame.h"
#include "render/text_view.h"
#include "shell/platform.h"

bool start_viewer() {
    platform_raise_priority();
    if (!platform_create_window()) {
        return false;
    }
    expand_font();
    draw_static_frame();
    draw_up_gadget(false);
    draw_down_gadget(false);
    draw_arrow_glyphs();
    draw_close_gadget(false);
    draw_title_bar();
    update_scroller(false);
    int count = 0;
    const char16_t *const *arguments = platform_command_line(&count);
    // With any count but two nothing is loaded, and the first picture shows no file.
    if (arguments != nullptr && count == 2) {
        load_document(arguments[1]);
    }
    present_full();
    return true;
}

int viewer_main() {
    if (!start_viewer()) {
        return 0;
    }
    for (;;) {
        run_frame(screen_buffer.pixels);
        platform_sleep(10);
    }
}

bool run_frame(const uint32_t *pixels) {
    platform_paint_frame(pixels);
    platform_dispatch_messages();
    auto_repeat_step();
    return true;
}

void shutdown_viewer() {
    platform_close_window();
    free_document();
}

void quit_viewer() {
    shutdown_viewer();
    platform_exit_process();
}

int centred_origin(int screen_extent, int window_extent) {
    // A window larger than the screen gets a negative origin: (600 - 663) / 2 is -31.
    return (screen_extent - window_extent) / 2;
}
