// Monitoring over a private PulseAudio daemon: a tone pushed into a monitored source is
// heard on the null sink, recorded from its monitor by ffmpeg and measured.
#include "unique-temp-dir.h"
#include "monitor-test.h"

#include "peer-process.h"
#include "pulse-daemon.h"
#include "util/platform.h"

#include <cmath>
#include <regex>
#include <thread>
#include <unistd.h>

namespace
{

// Runs the fixture against a real server. The daemon must be up before the core starts and must
// outlive it, so that streams closed during teardown still have a server to talk to.
class MonitorPulse : public MonitorTest
{
      protected:
	void SetUp() override
	{
		ASSERT_TRUE(daemon_.start()) << daemon_.log_path();
		MonitorTest::SetUp();
		// The base SetUp switched the scripted endpoints on; off again, monitors reach the daemon
		// instead.
		wasapi_script_enable(false);
	}
	void TearDown() override
	{
		MonitorTest::TearDown();
		daemon_.stop();
	}
	PulseDaemon daemon_;
};

TEST_F(MonitorPulse, PlaysAMonitoredSourceToTheSink)
{
	std::vector<std::pair<std::string, std::string>> devices;
	zub_enum_audio_monitoring_devices(
	    [](void *param, const char *name, const char *id) {
		    static_cast<decltype(devices) *>(param)->emplace_back(name, id);
		    return true;
	    },
	    &devices);
	ASSERT_EQ(devices.size(), 1u);
	EXPECT_EQ(devices[0].second, "tavi_sink");

	zub_source_t *source = make(MONITOR_TEST_AUDIO);
	zub_source_set_monitoring_type(source, ZUB_MONITORING_TYPE_MONITOR_ONLY);
	ASSERT_NE(source->audio.monitor, nullptr);
	zub_source_inc_active(source);

	const std::string wav = unique_temp_dir() + "monitor-capture.wav";
	peer::Result recorded;
	// peer::run returns only when ffmpeg is done, so it needs its own thread. recorded may be read
	// only after the join.
	std::thread recorder([&] {
		recorded = peer::run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f",
				      "pulse", "-i", "tavi_sink.monitor", "-t", "3", wav},
				     30000);
	});
	/* Push once ffmpeg records, so that the tone is inside its three seconds. */
	bool recording = false;
	// Up to 200 polls with 50 ms sleeps, about ten seconds, for ffmpeg to appear as a recording
	// client.
	for (int i = 0; i < 200 && !recording; i++) {
		recording = daemon_.pactl({"list", "short", "source-outputs"}).output.size() > 0;
		if (!recording)
			usleep(50000);
	}
	// Not an ASSERT: returning while recorder is still joinable would terminate the process.
	EXPECT_TRUE(recording);

	/* 1.5 s of 1 kHz at half scale; the stream paces the pushes. */
	uint64_t t = os_gettime_ns();
	for (uint32_t block = 0; block < 150; block++) {
		std::vector<float> left(480), right(480);
		// The phase counts from the first block, so the sine runs on without a jump at block
		// borders.
		for (uint32_t i = 0; i < 480; i++)
			left[i] = right[i] = 0.5f * sinf(2.0f * (float)M_PI * 1000.0f *
							 (float)(block * 480 + i) / 48000.0f);
		struct zub_source_audio audio = {};
		audio.data[0] = reinterpret_cast<const uint8_t *>(left.data());
		audio.data[1] = reinterpret_cast<const uint8_t *>(right.data());
		audio.frames = 480;
		audio.speakers = SPEAKERS_STEREO;
		audio.format = AUDIO_FORMAT_FLOAT_PLANAR;
		audio.samples_per_sec = 48000;
		audio.timestamp = t + block * 10000000ULL;
		zub_source_output_audio(source, &audio);
	}
	recorder.join();
	ASSERT_TRUE(recorded.ok());

	// ffmpeg prints the statistics on stderr, hence the redirection into the captured output.
	peer::Result stats = peer::run({"sh", "-c",
					"ffmpeg -hide_banner -nostats -i '" + wav +
					    "' -af astats=measure_perchannel=none -f null - 2>&1"},
				       60000);
	std::smatch m;
	ASSERT_TRUE(std::regex_search(stats.output, m, std::regex("RMS level dB: (-?[0-9.]+)")))
	    << stats.output;
	// A half-scale sine has an RMS of about -9 dB; filling half of the three seconds brings it to
	// about -12. The limit of -30 leaves room for a tone that is partly cut off. Pure silence,
	// printed as -inf, already fails the pattern above.
	EXPECT_GT(std::stod(m[1]), -30.0);
	zub_source_dec_active(source);
	std::remove(wav.c_str());
}

} // namespace
