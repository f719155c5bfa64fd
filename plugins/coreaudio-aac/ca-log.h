/* Texts of the CoreAudio AAC encoder: status and format names, the module's log prefix and
 * the negotiation log that collects the steps of a negotiation until its summary line. */
#pragma once

#include "coreaudio-api.h"

#include <string>

#define CA_MODULE_PREFIX "[CoreAudio encoder]: "

/* "kAudio_ParamError (-50)" for a named code, "1234" for any other. */
std::string ca_status_text(OSStatus code);
/* "kAudioFormatMPEG4AAC" and the other named format ids; "Unknown format" otherwise. */
const char *ca_format_name(uint32_t format);

/* A growing text of negotiation notes, logged as the tail of one summary line. */
class ca_note_log
{
      public:
	/* prefix: the log prefix of the owner ("[CoreAudio encoder]: " or an instance's). */
	explicit ca_note_log(std::string prefix) : prefix_(std::move(prefix)) {}

	/* Appends a note; when the text cannot grow the note is logged at once as an error. */
	void note(const char *format, ...) __attribute__((format(printf, 2, 3)));
	bool empty() const { return text_.empty(); }
	/* The notes without their last newline. */
	std::string text() const;
	/* ":\n" and the notes, or "" without notes: the two tails of a summary line. */
	const char *separator() const { return text_.empty() ? "" : ":\n"; }
	const std::string &prefix() const { return prefix_; }

      private:
	std::string prefix_;
	std::string text_;
};
