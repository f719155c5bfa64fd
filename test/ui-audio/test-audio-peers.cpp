// Real peers: a private PulseAudio daemon plays a -6 dBFS 1 kHz tone into its null sink,
// "wasapi_input_capture" takes it from the sink's monitor (through a remapped source),
// and the harness's strip for that source meters it; ffmpeg's astats measures the same
// tone.  Muting from the core ticks the strip's box and a screenshot of the panel shows
// the Disabled colours while the magnitude marker and the input indicator keep theirs.
#include "unique-temp-dir.h"
#include "audio-test.h"

#include "peer-process.h"
#include "pulse-daemon.h"
#include "vol-control.h"
#include "volume-meter.h"

#include <zub-module.h>
#include <zub-source-audio.h>

#include <QCheckBox>

#include <algorithm>
#include <cstdio>
#include <regex>
#include <thread>

using namespace audiotest;
using harnesstest::Harness;
using harnesstest::WaitFor;

namespace
{

/* The overall sample peak in dBFS that astats reports for a file; +1000 when missing. */
double PeakDb(const std::string &path)
{
	/* astats reports on standard error; the path is the test's own temporary file. */
	peer::Result r = peer::run({"sh", "-c",
				    "ffmpeg -hide_banner -nostats -i '" + path +
					"' -af astats=measure_perchannel=none -f null - 2>&1"},
				   60000);
	std::smatch m;
	static const std::regex re("Peak level dB: (-?[0-9.]+)");
	const std::string text = r.output;
	if (!std::regex_search(text, m, re))
		return 1000.0;
	return std::stod(m[1]);
}

QColor Colour(VolumeMeter *m, const char *name)
{
	return m->property(name).value<QColor>();
}

} // namespace

TEST(AudioPeers, StripMetersAPulseToneLikeAstats)
{
	PulseDaemon daemon;
	ASSERT_TRUE(daemon.start()) << daemon.log_path();
	ASSERT_TRUE(
	    daemon
		.pactl({"load-module", "module-remap-source", "master=tavi_sink.monitor",
			"source_name=tavi_tone", "source_properties=device.description=Tone"})
		.ok());

	static bool loaded = false;
	if (!loaded) {
		const std::string module =
		    std::string(TAVI_RUNDIR) + "/zub-plugins/64bit/wasapi-audio.so";
		const std::string data =
		    std::string(TAVI_RUNDIR) + "/data/zub-plugins/wasapi-audio";
		zub_module_t *handle = nullptr;
		ASSERT_EQ(zub_open_module(&handle, module.c_str(), data.c_str()), 0);
		ASSERT_TRUE(zub_init_module(handle));
		loaded = true;
	}

	const std::string dir = unique_temp_dir();
	const std::string tone = dir + "ui-audio-tone.wav";
	ASSERT_TRUE(
	    peer::run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
		       "aevalsrc=0.5*sin(2*PI*1000*t)|0.5*sin(2*PI*1000*t):s=48000:d=4", "-c:a",
		       "pcm_f32le", tone},
		      60000)
		.ok());
	const double astats = PeakDb(tone);
	ASSERT_NEAR(astats, -6.02, 0.1);

	zub_data_t *settings = zub_data_create();
	zub_data_set_string(settings, "device_id", "tavi_tone");
	zub_source_t *source = zub_source_create("wasapi_input_capture", "Tone", settings, nullptr);
	zub_data_release(settings);
	ASSERT_NE(source, nullptr);
	zub_sceneitem_t *item = AddToScene(source);
	ASSERT_TRUE(WaitFor([source] { return Harness().Strip(source) != nullptr; }));
	VolControl *strip = Harness().Strip(source);
	VolumeMeter *meter = strip->Meter();

	peer::Process player;
	ASSERT_TRUE(player.start({"paplay", "--device=tavi_sink", tone}));
	float peak = -1000.0f;
	WaitFor(
	    [&] {
		    MeterLevels l = meter->Levels();
		    peak = std::max({peak, l.currentPeak[0], l.currentPeak[1]});
		    return false;
	    },
	    2500);
	printf("strip meter peak %.2f dBFS, ffmpeg astats %.2f dBFS\n", peak, astats);
	EXPECT_NEAR(peak, astats, 0.5);
	EXPECT_EQ(meter->DisplayedChannels(), 2);

	std::thread([source] { zub_source_set_muted(source, true); }).join();
	ASSERT_TRUE(WaitFor([strip] { return strip->MuteBox()->isChecked(); }));
	EXPECT_TRUE(meter->muted);
	harnesstest::Pump(300);

	QWidget *panel = Harness().audioPanel.get();
	x11test::xwd_image shot;
	ASSERT_TRUE(x11test::screenshot_pixels(harnesstest::Display(), panel->winId(), shot));
	const QPoint origin = meter->mapTo(panel, QPoint(0, 0));
	auto pixel = [&](int x, int y) {
		return shot.pixels[(size_t)(origin.y() + y) * shot.width +
				   (size_t)(origin.x() + x)] &
		       0xFFFFFF;
	};
	const int end = meter->width();
	/* The bar: nominal and warning zones lit in their Disabled colours. */
	EXPECT_EQ(pixel(10, 1), Colour(meter, "foregroundNominalColorDisabled").rgb() & 0xFFFFFF);
	EXPECT_EQ(pixel(5 + (end - 5) * 45 / 60, 1),
		  Colour(meter, "foregroundWarningColorDisabled").rgb() & 0xFFFFFF);
	/* The input indicator keeps the normal error colour of a -6 dBFS input. */
	EXPECT_EQ(pixel(1, 1), Colour(meter, "foregroundErrorColor").rgb() & 0xFFFFFF);
	/* Somewhere on the bar the magnitude marker keeps its colour. */
	int marker = 0;
	for (int x = 5; x < end; x++)
		marker += pixel(x, 1) == (Colour(meter, "magnitudeColor").rgb() & 0xFFFFFF);
	EXPECT_GE(marker, 3);

	player.stop();
	zub_source_set_muted(source, false);
	RemoveFromScene(item);
	zub_source_release(source);
	std::remove(tone.c_str());
}
