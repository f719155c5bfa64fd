/* Real-peer check of the speex method: ffmpeg makes 1 kHz tone bursts in white noise,
 * the filter processes them at -30 dB, and ffmpeg's astats measures noise and tone
 * levels before and after. */
#include "unique-temp-dir.h"
#include "noise-suppress-harness.h"
#include "peer-process.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace
{

constexpr uint32_t kRate = 48000;

std::vector<float> read_f32(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
				std::istreambuf_iterator<char>());
	std::vector<float> samples(bytes.size() / sizeof(float));
	memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
	return samples;
}

void write_f32(const std::string &path, const std::vector<float> &samples)
{
	std::ofstream out(path, std::ios::binary);
	out.write(reinterpret_cast<const char *>(samples.data()),
		  (std::streamsize)(samples.size() * sizeof(float)));
}

/* RMS level in dB of [start, end) seconds of a mono f32 file, measured by astats. */
double rms_db(const std::string &path, double start, double end)
{
	char filter[200];
	snprintf(
	    filter, sizeof(filter),
	    "atrim=start=%.3f:end=%.3f,astats=measure_perchannel=none:measure_overall=RMS_level",
	    start, end);
	int code;
	const std::string log = run_ffmpeg({"-f", "f32le", "-ar", "48000", "-ac", "1", "-i", path,
					    "-af", filter, "-f", "null", "-"},
					   &code);
	EXPECT_EQ(code, 0) << log;
	const std::string key = "RMS level dB: ";
	const size_t at = log.rfind(key);
	if (at == std::string::npos) {
		ADD_FAILURE() << log;
		return 0.0;
	}
	return atof(log.c_str() + at + key.size());
}

TEST(NoiseSuppressPeer, SpeexLowersNoiseBetweenBurstsAndKeepsTheTone)
{
	fake_audio_set(kRate, SPEAKERS_MONO);
	ScopedEnv no_sdk("NVAFX_SDK_DIR", nullptr);
	const std::string dir = unique_temp_dir();
	const std::string in_path = dir + "ns-peer-in.f32";
	const std::string out_path = dir + "ns-peer-out.f32";

	/* Bursts of 0.5 s every second (the sine source's 1/8 amplitude raised to 0.5)
	 * over steady white noise, 8 s. */
	int code;
	const std::string log = run_ffmpeg(
	    {"-y", "-filter_complex",
	     "sine=frequency=1000:sample_rate=48000:duration=8,"
	     "volume=volume='4*lt(mod(t\\,1)\\,0.5)':eval=frame[t];"
	     "anoisesrc=color=white:amplitude=0.05:sample_rate=48000:duration=8:seed=7[n];"
	     "[t][n]amix=inputs=2:normalize=0",
	     "-ac", "1", "-f", "f32le", in_path},
	    &code);
	ASSERT_EQ(code, 0) << log;
	const std::vector<float> input = read_f32(in_path);
	ASSERT_GE(input.size(), (size_t)kRate * 7);

	std::vector<float> output;
	{
		FilterHarness f(noise_suppress_filter, [](zub_data_t *s) {
			zub_data_set_string(s, "method", "speex");
			zub_data_set_int(s, "suppress_level", -30);
		});
		uint64_t ts = 1000000000ULL;
		for (size_t pos = 0; pos + 1024 <= input.size(); pos += 1024) {
			Block b(1, 1024, ts, [&](size_t, uint32_t i) { return input[pos + i]; });
			ts += 1024ULL * 1000000000ULL / kRate;
			struct zub_audio_data *out = f.filter(&b.audio);
			if (out) {
				const float *p = reinterpret_cast<const float *>(out->data[0]);
				output.insert(output.end(), p, p + out->frames);
			}
		}
	}
	fake_audio_close();
	write_f32(out_path, output);

	/* Later seconds, after speex has learnt the noise; margins around each edge. */
	for (double s : {4.0, 5.0, 6.0}) {
		const double noise_in = rms_db(in_path, s + 0.6, s + 0.95);
		const double noise_out = rms_db(out_path, s + 0.6, s + 0.95);
		const double tone_in = rms_db(in_path, s + 0.1, s + 0.45);
		const double tone_out = rms_db(out_path, s + 0.1, s + 0.45);
		EXPECT_LE(noise_out, noise_in - 10.0) << "second " << s;
		EXPECT_NEAR(tone_out, tone_in, 2.0) << "second " << s;
	}
	remove(in_path.c_str());
	remove(out_path.c_str());
}

} // namespace
