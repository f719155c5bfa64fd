/* Watches the core's log for warnings that a source's file could not be decoded. */
#include "live-show-decode-watch.h"

#include "util/base.h"

#include <cstdio>
#include <utility>

// Puts on_log in front of the current log handler for the object's lifetime; a warning or worse
// that contains the path, or starts with the decoder's tag, latches failed_.
DecodeWatch::DecodeWatch(std::string path, const std::string &decoder)
    : path_(std::move(path)), decoder_tag_("[ffmpeg] [" + decoder + " @")
{
	base_get_log_handler(&previous_, &previous_param_);
	base_set_log_handler(on_log, this);
}

DecodeWatch::~DecodeWatch()
{
	base_set_log_handler(previous_, previous_param_);
}

void DecodeWatch::on_log(int level, const char *format, va_list args, void *param)
{
	DecodeWatch *self = static_cast<DecodeWatch *>(param);
	if (level <= LOG_WARNING && !self->failed_) {
		char line[1024];
		va_list copy;
		// vsnprintf uses up the va_list it is given, so it reads a copy and args stays intact for
		// the earlier handler below.
		va_copy(copy, args);
		vsnprintf(line, sizeof(line), format, copy);
		va_end(copy);
		const std::string text = line;
		if (text.find(self->path_) != std::string::npos ||
		    text.compare(0, self->decoder_tag_.size(), self->decoder_tag_) == 0)
			self->failed_ = true;
	}
	self->previous_(level, format, args, self->previous_param_);
}
