// Output capture over a private PulseAudio daemon: a tone played into the null sink is
// captured from the sink's monitor and written to a WAV file that ffmpeg measures.
#include "unique-temp-dir.h"
#include "wasapi-test.h"

#include "peer-process.h"
#include "pulse-daemon.h"

#include <cstdio>
#include <regex>

namespace
{

class WasapiPulse : public WasapiTest
{
      protected:
	void SetUp() override
	{
		// The daemon must run before the base set-up, so that whatever the fixture starts finds
		// this private server. TearDown goes the other way, and the daemon outlives the fixture's
		// sources.
		ASSERT_TRUE(daemon_.start()) << daemon_.log_path();
		WasapiTest::SetUp();
		// Switches from the scripted endpoints to those of the daemon. It follows the base set-up,
		// so that nothing done there can undo it.
		wasapi_script_enable(false);
	}
	void TearDown() override
	{
		WasapiTest::TearDown();
		daemon_.stop();
	}
	PulseDaemon daemon_;
};

/* The overall RMS level in dB that ffmpeg's astats reports for a file. */
double rms_db(const std::string &path)
{
	// ffmpeg writes its report to stderr, hence the redirection; the null output discards the
	// audio itself.
	peer::Result r = peer::run({"sh", "-c",
				    "ffmpeg -hide_banner -nostats -i '" + path +
					"' -af astats=measure_perchannel=none -f null - 2>&1"},
				   60000);
	std::smatch m;
	std::regex re("RMS level dB: (-?[0-9.]+|-inf)");
	// Pure silence is reported as "-inf". That and a missing report both give -1000, which fails
	// any sensible lower limit.
	if (!std::regex_search(r.output, m, re) || m[1] == "-inf")
		return -1000.0;
	return std::stod(m[1]);
}

TEST_F(WasapiPulse, CapturesAToneFromTheNullSinkMonitor)
{
	zub_properties_t *props = zub_get_source_properties("wasapi_output_capture");
	zub_property_t *list = zub_properties_get(props, "device_id");
	// "Default" and the null sink, so index 1 is the sink.
	ASSERT_EQ(zub_property_list_item_count(list), 2u);
	EXPECT_STREQ(zub_property_list_item_string(list, 1), "tavi_sink");
	zub_properties_destroy(props);

	zub_source_t *source = make("wasapi_output_capture", "default");
	ASSERT_NE(source, nullptr);
	AudioTap tap(source);
	// Capture must be delivering before the tone is played, or its beginning would be lost.
	ASSERT_TRUE(wait_until([&] { return tap.count() > 0; }));
	EXPECT_TRUE(wait_until([&] { return log_.has_prefix("WASAPI: Device '"); }));

	const std::string dir = unique_temp_dir();
	const std::string tone = dir + "wasapi-tone.wav";
	ASSERT_TRUE(
	    peer::run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
		       "sine=frequency=440:duration=2:sample_rate=48000", "-ac", "2", tone},
		      60000)
		.ok());
	// paplay returns when the file has been played, so the tap is read after the tone and not
	// during it.
	ASSERT_TRUE(peer::run({"paplay", "--device=tavi_sink", tone}, 30000).ok());

	std::vector<float> samples = tap.interleaved();
	// 48000 frames of two channels are one second of sound, half the length of the tone.
	ASSERT_GT(samples.size(), 48000u * 2);
	const std::string raw = dir + "wasapi-capture.f32";
	const std::string wav = dir + "wasapi-capture.wav";
	FILE *f = fopen(raw.c_str(), "wb");
	ASSERT_NE(f, nullptr);
	fwrite(samples.data(), sizeof(float), samples.size(), f);
	fclose(f);
	// The raw file has no header, so its sample format, rate and channel count must be given and
	// must match what the tap recorded.
	ASSERT_TRUE(peer::run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "f32le",
			       "-ar", "48000", "-ac", "2", "-i", raw, wav},
			      60000)
			.ok());
	// The recording also holds the quiet stretches around the tone, which lower its average level,
	// so the limit is a loose one.
	EXPECT_GT(rms_db(wav), -30.0);
	std::remove(raw.c_str());
	std::remove(wav.c_str());
	std::remove(tone.c_str());
}

TEST_F(WasapiPulse, FollowsTheServerDefaultSink)
{
	zub_source_t *source = make("wasapi_output_capture", "default");
	ASSERT_NE(source, nullptr);
	// The first sink must be running before the default moves; otherwise the source could simply
	// start on the second one and no change would be seen.
	ASSERT_TRUE(wait_until([&] {
		return log_.has(LOG_INFO, "WASAPI: Device 'Null Output' [48000 Hz] initialized");
	}));
	ASSERT_TRUE(daemon_
			.pactl({"load-module", "module-null-sink", "sink_name=tavi_sink2",
				"sink_properties=device.description=Second"})
			.ok());
	// The new sink is loaded first, since only an existing sink can become the default. Its
	// description, "Second", is the device name expected in the log.
	ASSERT_TRUE(daemon_.pactl({"set-default-sink", "tavi_sink2"}).ok());
	EXPECT_TRUE(wait_until(
	    [&] { return log_.has(LOG_INFO, "WASAPI: Default output device changed"); }));
	EXPECT_TRUE(wait_until(
	    [&] { return log_.has(LOG_INFO, "WASAPI: Device 'Second' [48000 Hz] initialized"); }));
}

} // namespace
