/* Shared pieces of the wasapi-audio tests: a core with 48 kHz stereo audio and the
 * module loaded, the scripted endpoint back end, a tap on a source's audio, and waits
 * for conditions that other threads make true (bounded, never timed). */
#pragma once

#include "zub.h"
#include "zub-source-audio.h"
#include "wasapi-script.h"
#include "log-capture.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

/* Polls cond until it holds or 20 s passed; the result of the last poll. */
bool wait_until(const std::function<bool()> &cond);

/* What a source delivered, block by block. */
class AudioTap
{
      public:
	struct Block {
		uint32_t frames;
		uint64_t timestamp;
		float first; /* first sample of the first channel */
		std::string thread;
	};

	explicit AudioTap(zub_source_t *source);
	~AudioTap();
	std::vector<Block> blocks();
	size_t count();
	/* All samples of channel 0 and 1, interleaved. */
	std::vector<float> interleaved();

      private:
	static void on_audio(void *param, zub_source_t *, const struct audio_data *data, bool);
	zub_source_t *source_;
	std::mutex mutex_;
	std::vector<Block> blocks_;
	std::vector<float> samples_;
};

class WasapiTest : public ::testing::Test
{
      protected:
	void SetUp() override;
	void TearDown() override;

	/* A source of the type with "device_id" and "use_device_timing" set. */
	zub_source_t *make(const char *type, const char *device_id, bool device_timing = false);
	/* Hands frames of constant value to the scripted endpoint once a stream runs on it. */
	void push(const char *id, uint32_t frames, float value, uint64_t qpc = 0);
	/* Waits until the endpoint has n started capture streams. */
	bool streams(const char *id, size_t n);

	void set_retry_ms(uint32_t ms);
	/* Loads the work queue library, so that capture runs as work items. */
	void use_work_queue();

	LogCapture log_;
	std::vector<zub_source_t *> sources_;
	bool work_queue_ = false;
};
