/* Shared pieces of the capture-card tests: bounded waits, the update the core defers to a
 * video tick, the frames a source queued for the core, fixtures made by ffmpeg and PSNR. */
#pragma once

#include "zub.h"

#include <functional>
#include <string>
#include <vector>

/* Polls cond until it holds or 20 s passed; the result of the last poll. */
bool wait_until(const std::function<bool()> &cond);

/* Runs the update the core deferred to the next video tick (the tests have no video). */
void run_update(zub_source_t *source);

/* A frame the core queued for a source: its record and a copy of its bytes. */
struct CoreFrame {
	enum video_format format;
	uint32_t width, height, linesize;
	uint64_t timestamp;
	bool full_range;
	float color_matrix[16];
	std::vector<uint8_t> bytes; /* linesize x height */
};

/* Takes the frames queued for source, oldest first. */
std::vector<CoreFrame> drain_frames(zub_source_t *source);

/* Runs an ffmpeg command line whose last argument, the output, is added here, and moves the
 * output to path; the path, or empty on failure.  Test cases run as parallel processes and
 * may make the same fixture at once: each writes its own part and renames it over the
 * other's, which holds the same bytes. */
std::string ffmpeg_fixture(const std::string &path, std::vector<std::string> args);

/* A raw clip of `frames` frames of the size in the pixel format (an ffmpeg name such as
 * "uyvy422", "bgr24", or "v210"), made once by ffmpeg from its test picture; the path, or
 * empty on failure. */
std::string make_clip(const std::string &name, const std::string &format, int width, int height,
		      int frames);

/* PSNR in dB of two equal-sized byte pictures (infinity when identical). */
double psnr(const uint8_t *a, const uint8_t *b, size_t size);
