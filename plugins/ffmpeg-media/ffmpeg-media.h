/* What the files of the FFmpeg media module share: its text lookup. */
#pragma once

#include "util/c99defs.h"

ZUB_EXTERN_C_BEGIN

/* The module's text for `key` in the current locale, or `key` itself when the locale has
 * none.  Any thread once the locale is loaded. */
const char *ffmpeg_text(const char *key);

ZUB_EXTERN_C_END
