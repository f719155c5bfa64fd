/* Threads and locking helpers of the core. */
#pragma once

#include "c99defs.h"
#include <pthread.h>

ZUB_EXTERN_C_BEGIN

/* Initialises mutex as a recursive mutex.  Returns 0, or the error code of the failing
 * attribute or initialisation call (the mutex is then unusable). */
EXPORT int init_recursive_mutex(pthread_mutex_t *mutex);

ZUB_EXTERN_C_END
