/* The "ffmpeg_aac" type keeps the bitrate it is configured for: 10 s of a 1 kHz tone (the
 * live show's) and of noise, encoded at 64 to 320 kb/s as the core drives the type (frame by
 * frame, no real-time pacing) and stored in an MP4 file, measure within 10 % of the setting
 * by ffprobe.  ffmpeg's own encoder takes the same samples at the same setting and its figure
 * is printed beside ours. */
#include "ffmpeg-audio-encoders.h"
#include "ffmpeg-audio-enc/fake-core.h"
#include "fixture-dir.h"
#include "mp4-audio-writer.h"
#include "peer-process.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{

constexpr uint32_t kRate = 48000;
constexpr int kSeconds = 10;

/* Ten seconds of stereo float samples, one vector per channel. */
struct Signal {
	std::vector<float> left, right;
};

/* A 1 kHz sine, the same in both channels. */
Signal tone()
{
	Signal s;
	for (uint32_t i = 0; i < kRate * kSeconds; i++) {
		const float v = 0.5f * (float)std::sin(2 * M_PI * 1000 * i / kRate);
		s.left.push_back(v);
		s.right.push_back(v);
	}
	return s;
}

/* White noise, each channel its own. */
Signal noise()
{
	Signal s;
	std::mt19937 random(7);
	std::uniform_real_distribution<float> amplitude(-0.3f, 0.3f);
	for (uint32_t i = 0; i < kRate * kSeconds; i++) {
		s.left.push_back(amplitude(random));
		s.right.push_back(amplitude(random));
	}
	return s;
}

/* Writes the signal interleaved as raw little-endian floats, ffmpeg's input. */
bool write_raw(const Signal &s, const std::string &path)
{
	FILE *f = fopen(path.c_str(), "wb");
	if (!f)
		return false;
	for (size_t i = 0; i < s.left.size(); i++) {
		const float pair[2] = {s.left[i], s.right[i]};
		fwrite(pair, sizeof(pair), 1, f);
	}
	return fclose(f) == 0;
}

/* The stream bitrate ffprobe reads from path, in kb/s; 0 when it reads none. */
double probed_kbps(const std::string &path)
{
	const peer::Result r = peer::run({"ffprobe", "-v", "error", "-select_streams", "a:0",
					  "-show_entries", "stream=bit_rate", "-of", "csv=p=0",
					  path});
	return r.ok() ? atof(r.output.c_str()) / 1000.0 : 0.0;
}

struct BitrateCase {
	const char *signal;
	int kbps;
	/* A pure tone holds too little for the encoder to spend 320 kb/s on even at its best
	 * quality: there ffmpeg's own figure is what it must reach instead. */
	bool ceiling_is_ffmpeg;
};

void PrintTo(const BitrateCase &c, std::ostream *os)
{
	*os << c.signal << " at " << c.kbps << " kb/s";
}

class AacBitrate : public ::testing::TestWithParam<BitrateCase>
{
      protected:
	void SetUp() override
	{
		audio_ = open_silent_audio(kRate);
		ASSERT_NE(audio_, nullptr);
		encoder_.audio = audio_;
		settings_ = zub_data_create();
		aac_encoder_info.get_defaults(settings_);
	}
	void TearDown() override
	{
		if (data_)
			aac_encoder_info.destroy(data_);
		zub_data_release(settings_);
		audio_output_close(audio_);
	}

	/* Encodes the signal with the type at kbps into path, as the core hands it frames. */
	void encode(const Signal &s, int kbps, const std::string &path)
	{
		zub_data_set_int(settings_, "bitrate", kbps);
		data_ = aac_encoder_info.create(settings_, &encoder_);
		ASSERT_NE(data_, nullptr);
		const size_t frame_size = aac_encoder_info.get_frame_size(data_);
		uint8_t *extra = nullptr;
		size_t extra_size = 0;
		aac_encoder_info.get_extra_data(data_, &extra, &extra_size);

		Mp4Writer out;
		ASSERT_TRUE(out.open(path, extra, extra_size, (int)kRate, kbps));
		for (size_t at = 0; at + frame_size <= s.left.size(); at += frame_size) {
			struct encoder_frame frame = {};
			frame.data[0] = (uint8_t *)&s.left[at];
			frame.data[1] = (uint8_t *)&s.right[at];
			frame.frames = (uint32_t)frame_size;
			struct encoder_packet packet = {};
			bool received = false;
			ASSERT_TRUE(aac_encoder_info.encode(data_, &frame, &packet, &received));
			if (received)
				ASSERT_TRUE(out.write(packet));
		}
		ASSERT_TRUE(out.close());
	}

	audio_t *audio_ = nullptr;
	struct zub_encoder encoder_;
	zub_data_t *settings_ = nullptr;
	void *data_ = nullptr;
};

TEST_P(AacBitrate, WithinTenPercentOfTheSetting)
{
	const BitrateCase &c = GetParam();
	const Signal s = std::string(c.signal) == "tone" ? tone() : noise();
	const std::string dir = fixture_dir("aac-bitrate");
	const std::string base = dir + "/" + c.signal + "-" + std::to_string(c.kbps);

	encode(s, c.kbps, base + ".m4a");
	if (HasFatalFailure())
		return;
	const double ours = probed_kbps(base + ".m4a");

	ASSERT_TRUE(write_raw(s, base + ".f32"));
	const peer::Result made =
	    peer::run({"ffmpeg", "-v", "error", "-y", "-f", "f32le", "-ar", "48000", "-ac", "2",
		       "-i", base + ".f32", "-c:a", "aac", "-b:a", std::to_string(c.kbps) + "k",
		       base + "-ffmpeg.m4a"});
	ASSERT_TRUE(made.ok());
	const double theirs = probed_kbps(base + "-ffmpeg.m4a");
	remove((base + ".f32").c_str());

	printf("%s at %d kb/s: ours %.1f kb/s, ffmpeg %.1f kb/s\n", c.signal, c.kbps, ours,
	       theirs);
	const double expected = c.ceiling_is_ffmpeg ? theirs : c.kbps;
	EXPECT_NEAR(ours, expected, expected * 0.10);
}

INSTANTIATE_TEST_SUITE_P(Signals, AacBitrate,
			 ::testing::Values(BitrateCase{"tone", 64, false},
					   BitrateCase{"tone", 128, false},
					   BitrateCase{"tone", 160, false},
					   BitrateCase{"tone", 320, true},
					   BitrateCase{"noise", 64, false},
					   BitrateCase{"noise", 128, false},
					   BitrateCase{"noise", 160, false},
					   BitrateCase{"noise", 320, false}));

} // namespace
