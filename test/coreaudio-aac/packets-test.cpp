/* Packets and the codec header of "CoreAudio_AAC": the frame size and raw format it asks
 * for, the header against libavcodec's own, and 10 s of a 1 kHz tone recorded to MP4 and
 * read back by ffprobe and ffmpeg. */
#include "ca-test.h"
#include "mp4-audio-writer.h"
#include "peer-process.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace
{

// Rate of the tone, of the instance's input and of the raw file decoded later; windows and lags
// further down are counted in its samples.
constexpr uint32_t kRate = 48000;
constexpr int kSeconds = 10;

// Interleaved left/right floats with the same value in both channels and a peak of 0.5. Ten
// seconds give 480000 frames, so 960000 floats; one period of the tone is 48 frames.
std::vector<float> tone_stereo()
{
	std::vector<float> s;
	for (uint32_t i = 0; i < kRate * kSeconds; i++) {
		// M_PI makes the whole product a double before the division, so the integers neither wrap
		// nor truncate.
		const float v = 0.5f * (float)std::sin(2 * M_PI * 1000 * i / kRate);
		s.push_back(v);
		s.push_back(v);
	}
	return s;
}

/* libavcodec's AudioSpecificConfig for AAC-LC at rate, channels and bitrate. */
std::vector<uint8_t> libavcodec_asc(int rate, int channels, int bitrate)
{
	const AVCodec *aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
	AVCodecContext *ctx = avcodec_alloc_context3(aac);
	ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
	ctx->sample_rate = rate;
	ctx->bit_rate = bitrate;
	// Asks the encoder to put its configuration in extradata at open time; this is the header the
	// test compares with.
	ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
	av_channel_layout_default(&ctx->ch_layout, channels);
	std::vector<uint8_t> asc;
	// If the open fails, asc stays empty and the caller's comparison with a real header fails.
	if (avcodec_open2(ctx, aac, nullptr) == 0)
		asc.assign(ctx->extradata, ctx->extradata + ctx->extradata_size);
	avcodec_free_context(&ctx);
	return asc;
}

/* Power of one frequency in a mono signal (Goertzel). */
double power_at(const std::vector<float> &x, double freq, double rate)
{
	const double k = 2 * std::cos(2 * M_PI * freq / rate);
	double s1 = 0, s2 = 0;
	for (float v : x) {
		const double s0 = v + k * s1 - s2;
		s2 = s1;
		s1 = s0;
	}
	// The result is not normalised and grows with the length of the signal, so it is meaningful
	// just as a ratio between results for the same samples.
	return s1 * s1 + s2 * s2 - k * s1 * s2;
}

class Packets : public CoreAudioTest
{
      protected:
	/* Starts the core and makes a stereo 48 kHz instance at 128 kb/s. */
	void start_instance(int samplerate = 0)
	{
		start();
		zub_data_t *s = settings(128, true, samplerate);
		create(s);
		zub_data_release(s);
		// A fatal assertion returns from this method alone, so tests wrap the call in
		// ASSERT_NO_FATAL_FAILURE to stop before they use a null instance.
		ASSERT_NE(instance, nullptr);
	}

	/* Encodes the tone through the instance into an MP4 file; false on any failure. */
	bool record(const std::string &path, int out_rate)
	{
		uint8_t *extra = nullptr;
		size_t extra_size = 0;
		const zub_encoder_info *info = coreaudio_info(encoder);
		// The header is fetched before the first encode call because the MP4 writer needs it to
		// open the file. The bytes are not freed here.
		if (!info->get_extra_data(instance, &extra, &extra_size))
			return false;
		Mp4Writer mp4;
		if (!mp4.open(path, extra, extra_size, out_rate, 128))
			return false;
		const std::vector<float> tone = tone_stereo();
		const size_t frame = info->get_frame_size(instance);
		// The frame size counts samples per channel, hence the factor of two for interleaved
		// stereo.
		std::vector<float> block(frame * 2);
		// Takes whole blocks and drops the rest: 960000 / 2048 gives 468 blocks, or 479232 frames
		// (9.984 s), and the last 768 frames are not encoded.
		for (size_t at = 0; at + frame * 2 <= tone.size(); at += frame * 2) {
			memcpy(block.data(), tone.data() + at, frame * 2 * sizeof(float));
			struct encoder_frame f = {};
			f.data[0] = reinterpret_cast<uint8_t *>(block.data());
			// Size in bytes, not samples: 1024 * 2 * 4 = 8192 for one block.
			f.linesize[0] = (uint32_t)(frame * 2 * sizeof(float));
			f.frames = (uint32_t)frame;
			struct encoder_packet packet = {};
			bool received = false;
			if (!info->encode(instance, &f, &packet, &received))
				return false;
			// A successful call may hand out no packet while the encoder still gathers input, so
			// received is tested before writing.
			if (received && !mp4.write(packet))
				return false;
		}
		return mp4.close();
	}
};

TEST_F(Packets, FrameSizeRawFormatAndHeaderBeforeTheFirstPacket)
{
	ASSERT_NO_FATAL_FAILURE(start_instance());
	const zub_encoder_info *info = coreaudio_info(encoder);
	EXPECT_EQ(info->get_frame_size(instance), 1024u);

	// Passed in with an odd rate and layout to show that the call changes the sample format to
	// interleaved float and leaves the other two fields as they were.
	struct audio_convert_info convert = {12345, AUDIO_FORMAT_FLOAT_PLANAR, SPEAKERS_5POINT1};
	info->get_audio_info(instance, &convert);
	EXPECT_EQ(convert.format, AUDIO_FORMAT_FLOAT);
	EXPECT_EQ(convert.samples_per_sec, 12345u);
	EXPECT_EQ(convert.speakers, SPEAKERS_5POINT1);

	uint8_t *extra = nullptr;
	size_t size = 0;
	ASSERT_TRUE(info->get_extra_data(instance, &extra, &size));
	// Compares byte for byte. The bitrate is in bits per second here, but in kilobits in the
	// settings.
	EXPECT_EQ(std::vector<uint8_t>(extra, extra + size), libavcodec_asc(48000, 2, 128000));
}

TEST_F(Packets, MissingCookieGivesNoHeaderAndIsAskedAgain)
{
	ASSERT_NO_FATAL_FAILURE(start_instance());
	const zub_encoder_info *info = coreaudio_info(encoder);
	uint8_t *extra = nullptr;
	size_t size = 0;
	{
		// The forced error ends with this block, so the call after it runs normally on the same
		// instance; one failure must not be remembered as the answer.
		ScopedEnv fail("TAVI_COREAUDIO_FAIL", "AudioConverterGetProperty:kmgc=-50");
		EXPECT_FALSE(info->get_extra_data(instance, &extra, &size));
		EXPECT_TRUE(log.has(LOG_ERROR, "[CoreAudio AAC: 'aac test']: Error in "
					       "AudioConverterGetProperty(magic_cookie): "
					       "kAudio_ParamError (-50)"));
	}
	EXPECT_TRUE(info->get_extra_data(instance, &extra, &size));
	EXPECT_GT(size, 0u);
}

TEST_F(Packets, ConversionErrorFailsTheCall)
{
	ASSERT_NO_FATAL_FAILURE(start_instance());
	const zub_encoder_info *info = coreaudio_info(encoder);
	std::vector<float> block(2048);
	struct encoder_frame f = {};
	f.data[0] = reinterpret_cast<uint8_t *>(block.data());
	f.linesize[0] = (uint32_t)(block.size() * sizeof(float));
	f.frames = 1024;
	struct encoder_packet packet = {};
	bool received = true;
	// The error code is given as four characters: 'what' is the bytes 77 68 61 74, which read as
	// one big-endian number make the 2003329396 expected in the log.
	ScopedEnv fail("TAVI_COREAUDIO_FAIL", "AudioConverterFillComplexBuffer=what");
	EXPECT_FALSE(info->encode(instance, &f, &packet, &received));
	EXPECT_TRUE(log.has(LOG_ERROR, "[CoreAudio AAC: 'aac test']: Error in "
				       "AudioConverterFillComplexBuffer: "
				       "kAudioConverterErr_UnspecifiedError (2003329396)"));
}

TEST_F(Packets, ToneRecordedAt128ReadsBackAsAacLc)
{
	ASSERT_NO_FATAL_FAILURE(start_instance());
	const std::string mp4 = dir + "/tone.mp4";
	ASSERT_TRUE(record(mp4, kRate));

	const peer::Result probe =
		peer::run({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
			   "stream=codec_name,profile,sample_rate,channels:format=duration", "-of",
			   "default=noprint_wrappers=1", mp4});
	ASSERT_TRUE(probe.ok()) << probe.output;
	EXPECT_NE(probe.output.find("codec_name=aac"), std::string::npos) << probe.output;
	EXPECT_NE(probe.output.find("profile=LC"), std::string::npos) << probe.output;
	EXPECT_NE(probe.output.find("sample_rate=48000"), std::string::npos) << probe.output;
	EXPECT_NE(probe.output.find("channels=2"), std::string::npos) << probe.output;
	const size_t at = probe.output.find("duration=");
	ASSERT_NE(at, std::string::npos);
	// The 9 skips the text "duration=", and atof stops at the end of the number. The 0.1 s
	// tolerance covers the dropped partial block and codec padding.
	EXPECT_NEAR(atof(probe.output.c_str() + at + 9), kSeconds, 0.1);

	const std::string raw = dir + "/tone.raw";
	// Decodes to the same layout as tone_stereo, interleaved stereo floats at 48 kHz, so both
	// signals can be indexed alike.
	ASSERT_TRUE(peer::run({"ffmpeg", "-v", "error", "-i", mp4, "-f", "f32le", "-ac", "2",
			       "-ar", "48000", "-y", raw})
			    .ok());
	std::ifstream in(raw, std::ios::binary);
	const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
	std::vector<float> decoded(bytes.size() / sizeof(float));
	memcpy(decoded.data(), bytes.data(), decoded.size() * sizeof(float));
	const std::vector<float> source = tone_stereo();

	/* Left channel only, the middle eight seconds, at the lag that fits best. */
	const size_t first = kRate / 2, count = kRate * 8;
	// Keeps i + lag inside the decoded data for the largest lag: 24000 + 384000 + 4096 = 412096
	// frames are needed.
	ASSERT_GT(decoded.size() / 2, first + count + 4096);
	double best_snr = -1e9;
	// Encoding and decoding may shift the signal, so each lag is tried and the best one counts.
	// The tone repeats every 48 samples, so this measures quality and does not establish the exact
	// delay.
	for (size_t lag = 0; lag <= 4096; lag++) {
		double signal = 0, noise = 0;
		// Every fourth sample is enough and keeps the search affordable; it still meets 12
		// different phases of the 48-sample period.
		for (size_t i = first; i < first + count; i += 4) {
			const double s = source[2 * i], d = decoded[2 * (i + lag)];
			signal += s * s;
			noise += (s - d) * (s - d);
		}
		// The floor under noise avoids a division by zero on a perfect match. The 30 dB asked for
		// below means noise power of at most a thousandth of the signal.
		best_snr = std::max(best_snr, 10 * std::log10(signal / std::max(noise, 1e-12)));
	}
	EXPECT_GE(best_snr, 30.0);

	std::vector<float> left;
	for (size_t i = first; i < first + count; i++)
		left.push_back(decoded[2 * i]);
	const double at_1k = power_at(left, 1000, kRate);
	// These frequencies, like the tone, complete whole cycles in the eight seconds, so the tone
	// does not leak into them. A factor of 100 in power is 20 dB.
	for (double other : {250.0, 500.0, 900.0, 1100.0, 2000.0, 3000.0})
		EXPECT_GT(at_1k, 100 * power_at(left, other, kRate)) << other;
}

TEST_F(Packets, OutputRateOf44100IsRecorded)
{
	ASSERT_NO_FATAL_FAILURE(start_instance(44100));
	// The expected log names 48000 although 44100 was passed; the requested rate is checked in the
	// recorded file.
	EXPECT_TRUE(log.has_prefix("[CoreAudio AAC: 'aac test']: settings:\n\tmode:          "
				   "AAC\n\tbitrate:       128\n\tsample rate:   48000\n"));
	const std::string mp4 = dir + "/tone44.mp4";
	ASSERT_TRUE(record(mp4, 44100));
	const peer::Result probe =
		peer::run({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
			   "stream=sample_rate:format=duration", "-of", "default=noprint_wrappers=1",
			   mp4});
	EXPECT_NE(probe.output.find("sample_rate=44100"), std::string::npos) << probe.output;
	const size_t at = probe.output.find("duration=");
	ASSERT_NE(at, std::string::npos);
	// This shows that the audio was really resampled: 479232 frames merely labelled as 44100 Hz
	// would last about 10.87 s, outside the tolerance.
	EXPECT_NEAR(atof(probe.output.c_str() + at + 9), kSeconds, 0.1);
}

} // namespace
