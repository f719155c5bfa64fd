/* bench-mainframe-sliders [changes]: microseconds per change of the main window's
 * microphone control with eight attached PulseAudio captures (the slider moved, every
 * fader set, the queued updates of the window run), beside `pactl set-source-volume`
 * making the same changes on the same eight sources of the program's own PulseAudio
 * daemon, in the same run; prints both and their ratio. */
#include "../mainframe-bench.h"

#include "audio-slider.h"

#include <zub.h>
#include <zub-source-audio.h>

#include <QApplication>
#include <QSlider>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{

using Clock = std::chrono::steady_clock;
constexpr int kSources = 8;
/* Output channels that the window's own devices leave free. */
constexpr uint32_t kFirstChannel = 7;

double MicrosecondsSince(Clock::time_point start)
{
	return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

/* The i-th position: every change differs from the one before. */
int Position(int i)
{
	return (i * 997) % 4096 + (i % 2);
}

} // namespace

int main(int argc, char **argv)
{
	const int changes = argc > 1 ? std::max(1, atoi(argv[1])) : 1000;
	setvbuf(stdout, nullptr, _IOLBF, 0);

	BenchEnvironment environment;
	if (!environment.Start())
		return 1;
	PulseDaemon &pulse = environment.pulse;
	std::vector<std::string> devices;
	for (int i = 0; i < kSources; i++) {
		devices.push_back("bench_mic" + std::to_string(i));
		if (!pulse.pactl({"load-module", "module-null-source", "source_name=" + devices.back()})
			 .ok())
			return 1;
	}

	ZUBApp app(argc, argv, nullptr);
	if (!PrepareBenchApp(app))
		return 1;
	CMainFrame *window = StartBenchWindow(app, "bench-mainframe-sliders", true);
	if (!window)
		return 1;
	window->ClearAllSceneData();

	std::vector<zub_source_t *> sources;
	for (int i = 0; i < kSources; i++) {
		zub_data_t *settings = zub_data_create();
		zub_data_set_string(settings, "device_id", devices[(size_t)i].c_str());
		const std::string name = "Mic " + std::to_string(i);
		sources.push_back(
		    zub_source_create("wasapi_input_capture", name.c_str(), settings, nullptr));
		zub_data_release(settings);
		zub_set_output_source(kFirstChannel + (uint32_t)i, sources.back());
	}
	CWndAudioSlider *mic = window->m_micAudioSlider;
	for (int i = 0; i < 500 && mic->SourceCount() < kSources; i++) {
		QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
		usleep(10000);
	}
	if (mic->SourceCount() != kSources) {
		fprintf(stderr, "bench-mainframe-sliders: %d of %d captures attached\n",
			mic->SourceCount(), kSources);
		return 1;
	}

	Clock::time_point start = Clock::now();
	for (int i = 0; i < changes; i++) {
		mic->Slider()->setValue(Position(i));
		QCoreApplication::processEvents();
	}
	const double slider = MicrosecondsSince(start) / changes;

	start = Clock::now();
	for (int i = 0; i < changes; i++) {
		const std::string percent = std::to_string(Position(i) * 100 / 4096) + "%";
		for (const std::string &device : devices)
			if (!pulse.pactl({"set-source-volume", device, percent}).ok())
				return 1;
	}
	const double pactl = MicrosecondsSince(start) / changes;

	printf("%d changes on %d PulseAudio captures\n", changes, kSources);
	printf("CWndAudioSlider: %.1f us per change\npactl set-source-volume x %d: %.1f us per "
	       "change\nslider / pactl: %.4f\n",
	       slider, kSources, pactl, pactl > 0 ? slider / pactl : 0);

	for (uint32_t i = 0; i < (uint32_t)kSources; i++)
		zub_set_output_source(kFirstChannel + i, nullptr);
	for (zub_source_t *source : sources)
		zub_source_release(source);
	window->m_saveDisableCount++;
	window->ClearAllSceneData();
	delete window;
	zub_shutdown();
	return 0;
}
