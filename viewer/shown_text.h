// The lines on show as text: what the copy carries and what readers are offered.
#pragma once

#include "viewer/state.h"

void shown_text(const Viewer &viewer, ShownText &out);
