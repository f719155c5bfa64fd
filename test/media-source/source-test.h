/* Shared pieces of the media-source tests: a started core with the FFmpeg module loaded
 * from the build tree, sources made from JSON settings, a tap that records every picture
 * and audio block a source hands to the core, and the module's replaceable reconnect
 * wait. */
#pragma once

#include "ffmpeg-source-internal.h"
#include "fixture.h"
#include "log-capture.h"

#include "zub.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

/* A settings object released at the end of its scope. */
struct Settings {
	zub_data_t *data;
	explicit Settings(const std::string &json = "{}")
	    : data(zub_data_create_from_json(json.c_str()))
	{
	}
	~Settings() { zub_data_release(data); }
	operator zub_data_t *() const { return data; }
};

/* What the tap saw of one picture or audio block. */
struct TapFrame {
	zub_source_t *source;
	bool null_frame; /* the source cleared its picture */
	uint64_t timestamp;
	int number; /* frame number of the counter clip (luma / 20), -1 when unreadable */
};
struct TapAudio {
	zub_source_t *source;
	uint64_t timestamp;
	uint32_t frames;
	uint32_t samples_per_sec;
};

/* Everything the loaded module handed to zub_source_output_video and
 * zub_source_output_audio, from any thread. */
namespace tap
{
std::vector<TapFrame> frames(zub_source_t *source, bool with_null = false);
std::vector<TapAudio> audio(zub_source_t *source);
/* Waits (at most seconds) until pred holds; pred runs with the tap locked, so it must
 * not call frames() or audio(): it gets counts instead. */
bool wait(const std::function<bool(size_t frames, size_t audio)> &pred, zub_source_t *source,
	  int seconds = 20);
void clear();
} // namespace tap

/* Polls pred every few milliseconds (running step before each look) until it holds or
 * seconds pass. */
bool poll_until(const std::function<bool()> &pred, int seconds = 20,
		const std::function<void()> &step = nullptr);

class MediaSourceTest : public ::testing::Test
{
      protected:
	void SetUp() override;
	void TearDown() override;

	/* An "ffmpeg_source" named name with settings json, public unless private_source;
	 * released at tear-down. */
	zub_source_t *create(const std::string &json, const char *name = "media",
			     bool private_source = false);
	/* Releases source and waits until the core destroyed it. */
	void release(zub_source_t *source);
	static ffmpeg_source_instance *instance(zub_source_t *source);

	/* A counter clip (fixture::counter_video) of seconds at 64x48, H.264 in MP4. */
	static std::string counter_mp4(double seconds);
	/* JSON text of a string. */
	static std::string quoted(const std::string &text);

	/* Replaces the module's reconnect wait (null: the default). */
	void set_reconnect_wait(ffmpeg_source_wait_func wait);

	LogCapture log;

      private:
	zub_module_t *module = nullptr;
	void (*set_wait)(ffmpeg_source_wait_func) = nullptr;
	std::vector<zub_source_t *> sources;
};
