// The name that screen readers say for the viewer, the same in every home: "Marbelquintorvex: "
// and what the title bar shows, its bytes read as characters as the lines on show are (the
// file's name, or the find line, or "no file"), then ", " and the position indicator where the
// title bar shows one ("BEG", "42%", "END").
#pragma once

#include "viewer/state.h"

struct AccessibleName {
    char16_t text[128]; // zero-terminated
};

void accessible_name(const Viewer &viewer, AccessibleName &out);
