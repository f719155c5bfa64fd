/* The studio SEI unit: one H.264 SEI NAL unit of user data (payload type 5) that the RTMP
 * push puts in front of every keyframe after the first, carrying the studio's identifier
 * "tavia9a427d1tzub" and a short JSON text of media id, wall-clock time, width and height
 * that viewers' players read.
 *
 * The unit is written exactly as players expect it, without emulation prevention and with
 * its fixed trailing bytes (00 80 after an even length): H.264 parsers read that tail as a
 * second, truncated SEI message, which players tolerate. */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

/* The values the text carries besides the time.  Nothing changes them: every unit says
 * "0" for "mid", "w" and "h". */
struct StudioSeiState {
	uint32_t mid = 0;
	int32_t width = 0;
	int32_t height = 0;
};

/* The JSON text for the state at time_ms (milliseconds since 1970, UTC):
 * {"mid":"0","ts":"<time_ms>","w":"0","h":"0" } */
std::string StudioSeiText(const StudioSeiState &state, int64_t time_ms);

/* Writes the unit carrying text into out (capacity bytes, cleared first) and returns its
 * length; 0 when it does not fit. */
size_t BuildStudioSeiUnit(const std::string &text, uint8_t *out, size_t capacity);

/* The SEI provider handed to zub_encoder_set_get_sei_callback: builds the unit for the
 * current time into a process-wide buffer, points *data at it and sets *size; returns 0.
 * The bytes stay valid until the next call.  Called on the core's packet thread; only one
 * stream output uses it and the core copies the bytes before asking again. */
int GetStudioSeiData(uint8_t **data, uint32_t *size);
