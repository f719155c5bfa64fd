/* The "ffmpeg_aac" and "ffmpeg_opus" type records driven as the core drives them, over a
 * real raw audio output: record fields, defaults, form, wanted audio and packets. */
#include "ffmpeg-audio-encoders.h"
#include "ffmpeg-audio-enc/fake-core.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{

// One type record with what it should report. pipeline_rate is the rate of the raw audio output,
// rate the one the encoder asks for; they differ for Opus, where 44100 becomes 48000.
struct TypeCase {
	const struct zub_encoder_info *info;
	const char *id, *codec, *name;
	uint32_t pipeline_rate;
	size_t frame_size;
	enum audio_format format;
	uint32_t rate;
};

void PrintTo(const TypeCase &c, std::ostream *os)
{
	*os << c.id << " at " << c.pipeline_rate;
}

class AudioRecord : public ::testing::TestWithParam<TypeCase>
{
      protected:
	// Builds what the core would hand to create(): an encoder bound to an open audio output, and
	// settings filled by the type's own defaults.
	void SetUp() override
	{
		audio = open_silent_audio(GetParam().pipeline_rate);
		// A failure here skips the test body, but TearDown still runs.
		ASSERT_NE(audio, nullptr);
		encoder.audio = audio;
		settings = zub_data_create();
		GetParam().info->get_defaults(settings);
	}
	// The reverse of creation: the encoder instance goes first, while the settings and the audio
	// output it was created with still exist.
	void TearDown() override
	{
		// Stays null in tests that create nothing or expect a refusal.
		if (data)
			GetParam().info->destroy(data);
		zub_data_release(settings);
		audio_output_close(audio);
	}

	// Its address goes to create(), so it has to live as long as data does.
	struct zub_encoder encoder;
	audio_t *audio = nullptr;
	zub_data_t *settings = nullptr;
	void *data = nullptr;
};

TEST_P(AudioRecord, RecordFields)
{
	const TypeCase &c = GetParam();
	const struct zub_encoder_info &info = *c.info;
	EXPECT_STREQ(info.id, c.id);
	EXPECT_EQ(info.type, ZUB_ENCODER_AUDIO);
	EXPECT_STREQ(info.codec, c.codec);
	EXPECT_STREQ(info.get_name(info.type_data), c.name);
	EXPECT_EQ(info.caps, 0u);
	// The callbacks have different signatures, so each is reduced to a bool to be checked in one
	// loop.
	for (bool filled : {info.create != nullptr, info.destroy != nullptr, info.encode != nullptr,
			    info.get_frame_size != nullptr, info.get_defaults != nullptr,
			    info.get_properties != nullptr, info.get_extra_data != nullptr,
			    info.get_audio_info != nullptr})
		EXPECT_TRUE(filled);
	for (bool empty : {info.update == nullptr, info.get_sei_data == nullptr,
			   info.get_video_info == nullptr, info.encode_texture == nullptr})
		EXPECT_TRUE(empty);
}

TEST_P(AudioRecord, DefaultsAndForm)
{
	EXPECT_EQ(zub_data_get_int(settings, "bitrate"), 128);
	// The form must be obtainable without an encoder instance.
	zub_properties_t *props = GetParam().info->get_properties(nullptr);
	ASSERT_EQ(props->list.size(), 1u);
	// Refers into props, so props may be deleted only after the last check.
	const zub_property &p = *props->list[0];
	EXPECT_EQ(p.name, "bitrate");
	EXPECT_EQ(p.description, "Bitrate");
	EXPECT_EQ(p.min, 64);
	EXPECT_EQ(p.max, 1024);
	EXPECT_EQ(p.step, 32);
	delete props;
}

TEST_P(AudioRecord, WantedAudioFrameSizeAndPackets)
{
	const TypeCase &c = GetParam();
	// Stored in the fixture, so TearDown destroys the instance even when an ASSERT ends the test
	// early.
	data = c.info->create(settings, &encoder);
	ASSERT_NE(data, nullptr);
	EXPECT_EQ(c.info->get_frame_size(data), c.frame_size);

	struct audio_convert_info wanted = {};
	c.info->get_audio_info(data, &wanted);
	EXPECT_EQ(wanted.format, c.format);
	EXPECT_EQ(wanted.samples_per_sec, c.rate);
	EXPECT_EQ(wanted.speakers, SPEAKERS_STEREO);

	uint8_t *extra = nullptr;
	size_t extra_size = 0;
	EXPECT_TRUE(c.info->get_extra_data(data, &extra, &extra_size));
	EXPECT_GT(extra_size, 0u);

	/* a tone in whatever layout the type asked for */
	bool planar = wanted.format == AUDIO_FORMAT_FLOAT_PLANAR;
	/* 4 bytes a sample: one float per plane, or two 16-bit channels on one plane */
	std::vector<uint8_t> left(c.frame_size * 4), right(c.frame_size * 4);
	int packets = 0;
	int64_t last_pts = INT64_MIN; /* priming makes the first timestamps negative */
	for (int f = 0; f < 30; f++) {
		for (size_t i = 0; i < c.frame_size; i++) {
			// The phase continues from frame to frame; 0.06 radians a sample is about 458 Hz at
			// 48000 Hz.
			float v = 0.3f * std::sin((float)(f * c.frame_size + i) * 0.06f);
			if (planar) {
				memcpy(&left[i * 4], &v, 4);
				memcpy(&right[i * 4], &v, 4);
			} else {
				// Both channels go into left, at bytes 4i and 4i + 2; right then stays zero.
				int16_t s = (int16_t)(v * 32767);
				memcpy(&left[i * 4], &s, 2);
				memcpy(&left[i * 4 + 2], &s, 2);
			}
		}
		struct encoder_frame frame = {};
		frame.data[0] = left.data();
		frame.data[1] = right.data();
		frame.frames = (uint32_t)c.frame_size;
		struct encoder_packet packet = {};
		bool received = false;
		ASSERT_TRUE(c.info->encode(data, &frame, &packet, &received));
		if (!received)
			continue;
		packets++;
		EXPECT_EQ(packet.type, ZUB_ENCODER_AUDIO);
		EXPECT_EQ(packet.tb_num, 1u);
		// Timestamps count samples at the encoder's rate, not the pipeline's: 1/48000 for Opus fed
		// from a 44100 Hz output.
		EXPECT_EQ(packet.tb_den, c.rate);
		EXPECT_GT(packet.size, 0u);
		// Strictly rising, so a repeated timestamp fails as well.
		EXPECT_GT(packet.pts, last_pts);
		last_pts = packet.pts;
	}
	// At least 21 of the 30 frames must give a packet; the others may be taken up by priming.
	EXPECT_GT(packets, 20);
}

TEST_P(AudioRecord, ZeroBitrateRefusesCreation)
{
	// Replaces the default of 128 and leaves everything else valid, so the bitrate alone causes
	// the refusal.
	zub_data_set_int(settings, "bitrate", 0);
	EXPECT_EQ(GetParam().info->create(settings, &encoder), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Types, AudioRecord,
    ::testing::Values(TypeCase{&aac_encoder_info, "ffmpeg_aac", "AAC", "FFmpegAAC", 48000, 1024,
			       AUDIO_FORMAT_FLOAT_PLANAR, 48000},
		      TypeCase{&aac_encoder_info, "ffmpeg_aac", "AAC", "FFmpegAAC", 44100, 1024,
			       AUDIO_FORMAT_FLOAT_PLANAR, 44100},
		      TypeCase{&opus_encoder_info, "ffmpeg_opus", "opus", "FFmpegOpus", 44100, 960,
			       AUDIO_FORMAT_16BIT, 48000}));

} // namespace
