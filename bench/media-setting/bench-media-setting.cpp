/* bench-media-setting [opens]: milliseconds per opening of the main window's media
 * settings dialog (both device lists enumerated from 16 PulseAudio sources and 16 sinks,
 * the clarity buttons, the profile's current values) beside `pactl list short sources`
 * and `pactl list short sinks` run once each per opening on the same daemon, in the same
 * run; prints both and their ratio. */
#include "../mainframe-bench.h"

#include "dialogs/media-setting.h"

#include <QApplication>
#include <QComboBox>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

using Clock = std::chrono::steady_clock;
constexpr int kDevices = 16;

double MillisecondsSince(Clock::time_point start)
{
	return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char **argv)
{
	const int opens = argc > 1 ? std::max(1, atoi(argv[1])) : 50;
	setvbuf(stdout, nullptr, _IOLBF, 0);

	BenchEnvironment environment;
	if (!environment.Start())
		return 1;
	PulseDaemon &pulse = environment.pulse;
	/* The daemon's own sink makes the 16th. */
	for (int i = 0; i < kDevices; i++) {
		const std::string n = std::to_string(i);
		if (!pulse.pactl({"load-module", "module-null-source", "source_name=bench_mic" + n})
			 .ok() ||
		    (i + 1 < kDevices &&
		     !pulse.pactl({"load-module", "module-null-sink", "sink_name=bench_sink" + n})
			  .ok()))
			return 1;
	}

	ZUBApp app(argc, argv, nullptr);
	if (!PrepareBenchApp(app))
		return 1;
	CMainFrame *window = StartBenchWindow(app, "bench-media-setting", true);
	if (!window)
		return 1;

	int inputs = 0, outputs = 0;
	Clock::time_point start = Clock::now();
	for (int i = 0; i < opens; i++) {
		mediaSetting dialog(window->m_mediaSettings, window);
		inputs = dialog.findChild<QComboBox *>("comboBox_input")->count();
		outputs = dialog.findChild<QComboBox *>("comboBox_output")->count();
	}
	const double dialog = MillisecondsSince(start) / opens;

	start = Clock::now();
	for (int i = 0; i < opens; i++)
		if (!pulse.pactl({"list", "short", "sources"}).ok() ||
		    !pulse.pactl({"list", "short", "sinks"}).ok())
			return 1;
	const double pactl = MillisecondsSince(start) / opens;

	printf("%d openings; the dialog listed %d input and %d output entries\n", opens, inputs,
	       outputs);
	printf("mediaSetting: %.2f ms per opening\npactl list short sources + sinks: %.2f ms\n"
	       "dialog / pactl: %.3f\n",
	       dialog, pactl, pactl > 0 ? dialog / pactl : 0);

	window->m_saveDisableCount++;
	window->ClearAllSceneData();
	delete window;
	zub_shutdown();
	return 0;
}
