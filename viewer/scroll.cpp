/*
 * Moves the top line and derives the scroll knob from it. Each move keeps top_line from going
 * below 0 or past the last full view, then calls refresh_view, which recomputes the knob and marks
 * the view for drawing.
 */
#include "viewer/scroll.h"

void compute_knob(ScrollState &scroll, const Document &document) {
    // Returning here also keeps a line count of 0 away from the division below.
    if (document.line_count <= TEXT_ROWS) {
        scroll.knob_top = 0;
        scroll.knob_height = TRACK_HEIGHT;
        return;
    }
    // The knob's share of the track is the view's share of the lines.
    int32_t h = TEXT_ROWS * TRACK_HEIGHT / document.line_count;
    if (h < MIN_KNOB_HEIGHT) {
        h = MIN_KNOB_HEIGHT;
    }
    // The knob's top travels over the rows that the knob leaves free, so at max_top_line its end
    // meets the track's end. h must already have its minimum applied.
    const int64_t top = int64_t{TRACK_HEIGHT - h} * scroll.top_line / scroll.max_top_line;
    scroll.knob_top = static_cast<int16_t>(top);
    scroll.knob_height = static_cast<int16_t>(h);
}

void refresh_view(Viewer &viewer) {
    compute_knob(viewer.scroll, viewer.document);
    viewer.looks.knob = false;
    viewer.redraw.view = true;
}

void scroll_line_up(Viewer &viewer, bool redraw) {
    if (viewer.scroll.top_line > 0) {
        --viewer.scroll.top_line;
    }
    if (redraw) {
        refresh_view(viewer);
    }
}

void scroll_line_down(Viewer &viewer, bool redraw) {
    if (viewer.document.line_count - TEXT_ROWS > viewer.scroll.top_line) {
        ++viewer.scroll.top_line;
    }
    if (redraw) {
        refresh_view(viewer);
    }
}

void scroll_page_up(Viewer &viewer) {
    ScrollState &scroll = viewer.scroll;
    if (scroll.top_line <= 0) {
        return;
    }
    scroll.top_line = scroll.top_line > TEXT_ROWS ? scroll.top_line - TEXT_ROWS : 0;
    refresh_view(viewer);
}

void scroll_page_down(Viewer &viewer) {
    ScrollState &scroll = viewer.scroll;
    const int32_t limit = viewer.document.line_count - TEXT_ROWS;
    if (limit <= scroll.top_line) {
        return;
    }
    // The last page may be shorter, so that it stops exactly at the limit.
    scroll.top_line = limit - scroll.top_line > TEXT_ROWS ? scroll.top_line + TEXT_ROWS : limit;
    refresh_view(viewer);
}

void scroll_to_start(Viewer &viewer) {
    if (viewer.scroll.top_line <= 0) {
        return;
    }
    viewer.scroll.top_line = 0;
    refresh_view(viewer);
}

void scroll_to_end(Viewer &viewer) {
    const int32_t limit = viewer.document.line_count - TEXT_ROWS;
    if (limit <= viewer.scroll.top_line) {
        return;
    }
    viewer.scroll.top_line = limit;
    refresh_view(viewer);
}

void scroll_to_knob(Viewer &viewer, int32_t position) {
    ScrollState &scroll = viewer.scroll;
    const int64_t q = int64_t{position} * viewer.document.line_count / TRACK_HEIGHT;
    if (q > scroll.max_top_line) {
        scroll.top_line = scroll.max_top_line;
    } else {
        scroll.top_line = q < 0 ? 0 : static_cast<int32_t>(q);
    }
    refresh_view(viewer);
    // Must follow refresh_view, which clears the pressed look, as the knob is still held.
    viewer.looks.knob = true;
}
