/* Status and format names and the negotiation log of the CoreAudio AAC encoder. */
#include "ca-log.h"
#include "util/base.h"

#include <cstdarg>
#include <cstdio>
#include <new>

// Turns CoreAudio status codes and format ids into names for log lines, and gathers the notes of a
// negotiation in one growing string. Callers append notes one after another, often with a name
// from the two lookup functions in them, and read the whole text for a single summary message. A
// note that cannot be stored is logged at once together with the notes before it.
std::string ca_status_text(OSStatus code)
{
	static const struct {
		OSStatus code;
		const char *name;
	} names[] = {
		{kAudio_UnimplementedError, "kAudio_UnimplementedError"},
		{kAudio_FileNotFoundError, "kAudio_FileNotFoundError"},
		{kAudio_FilePermissionError, "kAudio_FilePermissionError"},
		{kAudio_TooManyFilesOpenError, "kAudio_TooManyFilesOpenError"},
		{kAudio_BadFilePathError, "kAudio_BadFilePathError"},
		{kAudio_ParamError, "kAudio_ParamError"},
		{kAudio_MemFullError, "kAudio_MemFullError"},
		{kAudioConverterErr_FormatNotSupported, "kAudioConverterErr_FormatNotSupported"},
		{kAudioConverterErr_OperationNotSupported,
		 "kAudioConverterErr_OperationNotSupported"},
		{kAudioConverterErr_PropertyNotSupported, "kAudioConverterErr_PropertyNotSupported"},
		{kAudioConverterErr_InvalidInputSize, "kAudioConverterErr_InvalidInputSize"},
		{kAudioConverterErr_InvalidOutputSize, "kAudioConverterErr_InvalidOutputSize"},
		{kAudioConverterErr_UnspecifiedError, "kAudioConverterErr_UnspecifiedError"},
		{kAudioConverterErr_BadPropertySizeError, "kAudioConverterErr_BadPropertySizeError"},
		{kAudioConverterErr_RequiresPacketDescriptionsError,
		 "kAudioConverterErr_RequiresPacketDescriptionsError"},
		{kAudioConverterErr_InputSampleRateOutOfRange,
		 "kAudioConverterErr_InputSampleRateOutOfRange"},
		{kAudioConverterErr_OutputSampleRateOutOfRange,
		 "kAudioConverterErr_OutputSampleRateOutOfRange"},
	};
	for (const auto &n : names)
		if (n.code == code)
			return std::string(n.name) + " (" + std::to_string(code) + ")";
	// A code outside the table still gives its decimal number, so the text is never empty.
	return std::to_string(code);
}

const char *ca_format_name(uint32_t format)
{
	switch (format) {
	case kAudioFormatLinearPCM:
		return "kAudioFormatLinearPCM";
	case kAudioFormatMPEG4AAC:
		return "kAudioFormatMPEG4AAC";
	case kAudioFormatMPEG4AAC_HE:
		return "kAudioFormatMPEG4AAC_HE";
	case kAudioFormatMPEG4AAC_HE_V2:
		return "kAudioFormatMPEG4AAC_HE_V2";
	}
	return "Unknown format";
}

// Formats into a stack buffer before touching text_, so the finished note is still at hand for the
// error message when the append runs out of memory.
void ca_note_log::note(const char *format, ...)
{
	char buf[4096];
	va_list args;
	va_start(args, format);
	// Cuts a longer note at 4095 characters and still terminates it.
	vsnprintf(buf, sizeof(buf), format, args);
	va_end(args);
	try {
		text_ += buf;
	} catch (const std::bad_alloc &) {
		if (text_.empty())
			blog(LOG_ERROR, "%sCould not allocate buffer for logging:\n'%s'",
			     prefix_.c_str(), buf);
		else
			blog(LOG_ERROR,
			     "%sCould not allocate buffer for logging:\n'%s'\nPrevious log "
			     "entries:\n%s",
			     prefix_.c_str(), buf, text_.c_str());
	}
}

std::string ca_note_log::text() const
{
	// Takes off a single newline, so "a\nb\n" gives "a\nb" and the summary line doesn't end in a
	// blank one.
	if (!text_.empty() && text_.back() == '\n')
		return text_.substr(0, text_.size() - 1);
	return text_;
}
