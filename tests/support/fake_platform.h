// The tests' name for the headless platform (shell/headless/platform.h), beside the helpers
// they share in tests/support.
#pragma once

#include "shell/headless/platform.h"

namespace fake {
using namespace headless;
} // namespace fake
