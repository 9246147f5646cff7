// A header whose unit includes it back: the circle the check must find.
#pragma once

#include "viewer/b.h"
