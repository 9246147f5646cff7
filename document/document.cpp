#include "document/document.h"

#include "shell/platform.h"

Document document;
TitleName title_name;
ScrollState scroll_state = {0, 0, 0, TRACK_HEIGHT};

void free_document() {
    if (document.lines != nullptr) {
        for (int32_t i = 0; i < document.line_count; ++i) {
            platform_release(document.lines[i]);
        }
        platform_release(document.lines);
        document.lines = nullptr;
    }
    document.line_count = 0;
    scroll_state.top_line = 0;
}
