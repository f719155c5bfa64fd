/* Prefixed logging of the x264 encoder, for its own lines and for x264's. */
#include "x264-log.h"

#include "util/base.h"
#include "util/dstr.h"

#include <cstdio>

// Formats a message and passes it to blog behind the encoder's name; the first function's buffer
// grows with the text, while x264's callback uses a fixed one.
void x264_enc_log(const char *name, int level, const char *format, ...)
{
	struct dstr text = {};
	va_list args;
	va_start(args, format);
	dstr_vprintf(&text, format, args);
	va_end(args);
	blog(level, "[x264 encoder: '%s'] %s", name ? name : "", text.array ? text.array : "");
	dstr_free(&text);
}

void x264_enc_log_from_x264(void *name_ref, int level, const char *format, va_list args)
{
	char text[1024];
	vsnprintf(text, sizeof(text), format, args);
	// Read through the pointer on each call, so a replaced name shows in the next line.
	const char *name = name_ref ? *(const char *const *)name_ref : nullptr;
	blog(LOG_INFO, "[x264 encoder: '%s'] %s", name ? name : "", text);
}
