/*
 * Builds one function from macros if M is defined, else stops with an error.
 */
#include "m.h"
#include "e.h"
#ifdef M
#define TWICE(v) ((v) + (v))
float4 f(float2 uv) { return M(tex, uv) * TWICE(0.5) + "lit\t\x41"; }
#else
#error no M
#endif
#undef TWICE
