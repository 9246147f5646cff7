/*
 * Builds the spoken name in the caller's fixed buffer. accessible_name chooses the parts, and a
 * local Writer appends them, ASCII or glyph bytes, through one bounded add, so a name that is too
 * long is cut at the end.
 */
#include "viewer/accessible_name.h"

#include <cstring>

#include "render/glyph_characters.h"
#include "render/text_view.h"
#include "viewer/find.h"

namespace {

struct Writer {
    AccessibleName &name;
    int length = 0;
    void add(char16_t c) {
        // One unit is kept for the zero: of 128 units at most 127 hold characters, and the text is
        // terminated after each one.
        if (length + 1 < static_cast<int>(sizeof name.text / sizeof name.text[0])) {
            name.text[length++] = c;
            name.text[length] = 0;
        }
    }
    void add(const char *ascii) {
        for (; *ascii != 0; ++ascii) {
            add(static_cast<char16_t>(*ascii));
        }
    }
    void add_glyphs(const uint8_t *bytes, int count) {
        for (int k = 0; k < count; ++k) {
            add(glyph_character(bytes[k]));
        }
    }
};

} // namespace

void accessible_name(const Viewer &viewer, AccessibleName &out) {
    out.text[0] = 0;
    Writer writer{out};
    writer.add("Marbelquintorvex: ");
    if (viewer.find.open) {
        uint8_t glyphs[11 + MOST_QUERY_CHARACTERS];
        writer.add_glyphs(glyphs, find_bar_glyphs(viewer.find, glyphs));
    } else if (viewer.title_name.text[0] != 0) {
        const char *name = viewer.title_name.text;
        writer.add_glyphs(reinterpret_cast<const uint8_t *>(name),
                          static_cast<int>(std::strlen(name)));
    } else {
        writer.add("no file");
    }
    const PositionIndicator indicator = position_indicator(viewer.document, viewer.scroll.top_line);
    const char *shown = indicator.text;
    while (*shown == ' ') {
        ++shown; // " 42%" is said as "42%"
    }
    // An indicator that is empty or only spaces adds no comma either.
    if (*shown != 0) {
        writer.add(", ");
        writer.add(shown);
    }
}
