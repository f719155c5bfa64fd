/* The captions tests' fixture: the tools' fixture with the core's audio reset (48 kHz
 * stereo), the speech stand-in reset to recognisers for the given languages and a script,
 * the interface language "en_US.UTF-8", and audio sources of a test type that the test
 * feeds with tones and silence. */
#pragma once

#include "captions-tool.h"
#include "speech-script.h"
#include "tools-fixture.h"
#include "zub-source-audio.h"
#include "zub-source.h"

#include <cmath>
#include <cstdlib>
#include <vector>

class CaptionsTest : public ToolsTest
{
      protected:
	void SetUp() override
	{
		for (const char *v : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"})
			unsetenv(v);
		setenv("LANG", "en_US.UTF-8", 1);
		speech_script_reset();
		speech_script_set_languages(nullptr, 0);
		ToolsTest::SetUp();
		struct zub_audio_info ai = {48000, SPEAKERS_STEREO};
		ASSERT_TRUE(zub_reset_audio(&ai));
		static struct zub_source_info info = [] {
			struct zub_source_info i = {};
			i.id = "captions_test_audio";
			i.type = ZUB_SOURCE_TYPE_INPUT;
			i.output_flags = ZUB_SOURCE_AUDIO;
			i.get_name = [](void *) { return "Captions test audio"; };
			i.create = [](zub_data_t *, zub_source_t *s) -> void * { return s; };
			i.destroy = [](void *) {};
			return i;
		}();
		zub_register_source(&info);
	}
	void TearDown() override
	{
		for (zub_source_t *s : sources)
			zub_source_release(s);
		ToolsTest::TearDown();
		speech_script_reset();
	}

	static void languages(std::initializer_list<uint16_t> ids)
	{
		std::vector<uint16_t> list(ids);
		speech_script_set_languages(list.data(), list.size());
	}
	static void phrases(std::initializer_list<const char *> texts)
	{
		std::vector<const char *> list(texts);
		speech_script_set_phrases(list.data(), list.size());
	}

	/* A public audio source of the test type named name. */
	zub_source_t *audio_source(const char *name)
	{
		zub_source_t *s = zub_source_create("captions_test_audio", name, nullptr, nullptr);
		sources.push_back(s);
		return s;
	}

	/* ms milliseconds of 48 kHz stereo float planar audio: a 440 Hz tone at half scale,
	 * or silence. */
	struct Block {
		std::vector<float> left, right;
		struct audio_data data() const
		{
			struct audio_data d = {};
			d.data[0] = (uint8_t *)left.data();
			d.data[1] = (uint8_t *)right.data();
			d.frames = (uint32_t)left.size();
			return d;
		}
	};
	static Block block(int ms, bool tone)
	{
		Block b;
		size_t frames = size_t(48 * ms);
		b.left.resize(frames);
		for (size_t i = 0; tone && i < frames; i++)
			b.left[i] = 0.5f * (float)std::sin(2 * M_PI * 440 * double(i) / 48000);
		b.right = b.left;
		return b;
	}
	/* Pushes a block into a source, as its audio thread would. */
	static void output(zub_source_t *s, const Block &b, uint64_t ts)
	{
		struct zub_source_audio audio = {};
		audio.data[0] = (const uint8_t *)b.left.data();
		audio.data[1] = (const uint8_t *)b.right.data();
		audio.frames = (uint32_t)b.left.size();
		audio.speakers = SPEAKERS_STEREO;
		audio.format = AUDIO_FORMAT_FLOAT_PLANAR;
		audio.samples_per_sec = 48000;
		audio.timestamp = ts;
		zub_source_output_audio(s, &audio);
	}

	std::vector<zub_source_t *> sources;
};
