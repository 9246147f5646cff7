#include "viewer/b.h"

#include "viewer/a.h"
