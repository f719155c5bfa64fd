// The recording probe through the real audio thread: a 1 kHz sine at -6 dB muted at 1.5 s
// gives about -9 dBFS RMS before the mute and silence after it, as ffmpeg measures.
#include "peer-process.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

/* The overall RMS level ffmpeg's astats reports over [from, to) seconds of path. */
static double rms_level(const std::string &path, double from, double to)
{
	char filter[256];
	snprintf(filter, sizeof(filter),
		 "atrim=start=%.2f:end=%.2f,astats=metadata=1:reset=0,"
		 "ametadata=print:key=lavfi.astats.Overall.RMS_level:file=-",
		 from, to);
	peer::Result r = peer::run(
	    {"ffmpeg", "-v", "error", "-nostdin", "-i", path, "-af", filter, "-f", "null", "-"},
	    60000);
	if (!r.ok())
		return NAN;
	const std::string key = "lavfi.astats.Overall.RMS_level=";
	size_t at = r.output.rfind(key);
	if (at == std::string::npos)
		return NAN;
	std::string value = r.output.substr(at + key.size());
	value = value.substr(0, value.find('\n'));
	if (value == "-inf")
		return -INFINITY;
	return strtod(value.c_str(), nullptr);
}

TEST(AudioProbe, SineBeforeTheMuteAndSilenceAfter)
{
	char dir[] = "/tmp/audio-probe-XXXXXX";
	ASSERT_NE(mkdtemp(dir), nullptr);
	std::string wav = std::string(dir) + "/probe.wav";

	peer::Result probe = peer::run({TAVI_AUDIO_PROBE, wav}, 30000);
	ASSERT_TRUE(probe.ok()) << probe.exit_status;

	double before = rms_level(wav, 0.1, 1.4);
	double after = rms_level(wav, 1.6, 2.9);
	EXPECT_NEAR(before, -9.03, 0.3);
	EXPECT_TRUE(std::isinf(after) || after < -90.0) << after;

	unlink(wav.c_str());
	rmdir(dir);
}
