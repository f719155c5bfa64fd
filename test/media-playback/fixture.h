/* Media made by the playback tests with ffmpeg, and a player that records what the
 * engine hands to its callbacks. */
#pragma once

#include "media-playback.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace fixture
{

/* True when ffmpeg lists the encoder (e.g. "libvpx-vp9"). */
bool has_encoder(const std::string &name);

/* Makes <name> in the test folder once with `ffmpeg -y <args> <file>` (written to a
 * temporary name and renamed, so parallel test processes agree); "" when ffmpeg fails. */
std::string make(const std::string &name, const std::vector<std::string> &args);

/* A lavfi input of frames at 10 fps whose luma is 20 × the frame number (mod 240), with
 * chroma neutral: the frame a picture came from can be read back from its pixels. */
std::string counter_video(const std::string &size, double seconds);

/* Runs a program (no shell); true on exit status 0. */
bool run(const std::vector<std::string> &args);

/* Runs a program and returns what it wrote to stdout ("" on failure). */
std::string capture(const std::vector<std::string> &args);

/* A file of the test folder with the given bytes; its path. */
std::string write_file(const std::string &name, const std::string &bytes);

std::string read_file(const std::string &path);

} // namespace fixture

/* One picture as a callback saw it. */
struct SeenFrame {
	uint64_t timestamp;
	enum video_format format;
	uint32_t width, height;
	uint32_t linesize[MAX_AV_PLANES];
	int planes;
	bool full_range, flip;
	uint8_t flags, trc;
	float color_matrix[16];
	float range_min[3], range_max[3];
	int luma;             /* centre pixel, 8-bit (green for RGB formats) */
	int corner;           /* bottom-right pixel, same measure */
	uint64_t received_ns; /* system time of the call */
};

struct SeenAudio {
	uint64_t timestamp;
	uint32_t frames, samples_per_sec;
	enum audio_format format;
	enum speaker_layout speakers;
};

/* Opens an engine on a file and records every callback.  Closing happens in the
 * destructor. */
class Player
{
      public:
	Player();
	~Player();

	/* Options start as a local file at speed 100 with every callback set; edit them
	 * before open. */
	struct mp_media_options options;
	bool open(const std::string &path);
	void close();
	struct mp_media media;

	/* Waits (at most seconds) until pred holds, with the recorder locked. */
	bool wait(const std::function<bool()> &pred, int seconds = 20);

	std::mutex lock;
	std::vector<SeenFrame> video, preload, seek;
	std::vector<SeenAudio> audio;
	int stops = 0;

	/* Copies under the lock. */
	std::vector<SeenFrame> videos();
	std::vector<SeenAudio> audios();

      private:
	std::condition_variable changed;
	void record(std::vector<SeenFrame> &list, const struct zub_source_frame *frame);
	static void on_video(void *opaque, struct zub_source_frame *frame);
	static void on_preload(void *opaque, struct zub_source_frame *frame);
	static void on_seek(void *opaque, struct zub_source_frame *frame);
	static void on_audio(void *opaque, struct zub_source_audio *audio);
	static void on_stop(void *opaque);
};

/* Frame numbers (luma / 20, rounded) of a list of pictures. */
std::vector<int> frame_numbers(const std::vector<SeenFrame> &frames);
