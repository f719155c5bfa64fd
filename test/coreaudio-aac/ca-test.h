/* A core with the CoreAudio AAC module loaded over the converter stand-in, placed in one of
 * the two folders the module searches, and helpers that drive "CoreAudio_AAC" instances
 * as the core does. */
#pragma once

#include "coreaudio-api.h"
#include "log-capture.h"
#include "zub.h"
#include "zub-encoder-internal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

/* Sets an environment variable for a scope, removing it afterwards. */
class ScopedEnv
{
      public:
	ScopedEnv(const char *name, const char *value) : name_(name)
	{
		setenv(name, value, 1);
	}
	~ScopedEnv() { unsetenv(name_); }

      private:
	const char *name_;
};

class CoreAudioTest : public ::testing::Test
{
      protected:
	void SetUp() override;
	void TearDown() override;

	/* Starts the core and loads the module; variant "full", "missing-export" or "" for no
	 * library; folder: 0 common program files, 1 program files. */
	void start(const char *variant = "full", int folder = 0);
	/* An instance over a raw audio output of channels at rate; null when creation failed. */
	void *create(zub_data_t *settings, uint32_t channels = 2, uint32_t rate = 48000);
	/* Settings from the type's defaults with these values. */
	zub_data_t *settings(int kbps, bool allow_he = true, int samplerate = 0);
	/* The stand-in's last channel map and layout tags. */
	std::vector<int32_t> last_channel_map(uint32_t *in_tag, uint32_t *out_tag);
	/* Text of the first line that begins with prefix, or "". */
	std::string line(const std::string &prefix) const;

	LogCapture log;
	std::string dir;
	profiler_name_store_t *names = nullptr;
	zub_module_t *module = nullptr;
	zub_encoder_t *encoder = nullptr;
	audio_t *audio = nullptr;
	void *instance = nullptr;
	bool started = false;
};

const struct zub_encoder_info *coreaudio_info(zub_encoder_t *encoder);
