/* How many tick and main render callbacks the core holds (apart from the fixture: the
 * core's internal header does not mix with Qt's keywords). */
#pragma once

#include <cstddef>

size_t tick_callback_count();
size_t render_callback_count();
