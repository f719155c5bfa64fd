/* The control of the OpenGL module's test build (gl-stage-fault-test.cpp), which the
 * shipped module does not have: tests that link the backend's objects call it directly,
 * tests that load the test build find it by name in the loaded module. */
#pragma once

#include "util/c99defs.h"

#include <stdint.h>

extern "C" {
/* The next count stagings of any device fail as a failed read-back would, leaving bytes of
 * no picture in the surface's buffer (UINT32_MAX: every one until this is called with 0).
 * Any thread. */
EXPORT void gl_test_fail_stagings(uint32_t count);
}
