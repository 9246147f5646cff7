#include "document/document.h"

#include "shell/platform.h"

Document document;
TitleName title_name;
ScrollState scroll_state = {0, 0, 0, TRACK_HEIGHT};

void free_document() {
    if (document.data != nullptr) {
        platform_release(document.long_lines);
        platform_release(document.marks);
        platform_release(document.data);
    }
    document = Document{};
    scroll_state.top_line = 0;
}
