// Megabytes per second of a transport-stream card: a 60 s stream made by ffmpeg (1280x720
// H.264 at 8 Mb/s and AAC, at the packet ids of a C875 card) is delivered unpaced in
// samples of seven packets by a scripted card through crossbar, card, MPEG-2
// demultiplexer and the capture library's frame collection into video and audio callbacks
// that read each frame; beside it, in the same run, ffmpeg extracts the video from the
// same file (`ffmpeg -i same.ts -map 0:v -c copy -f h264 -y /dev/null`).  Each side runs
// three times; the best run counts.
//
//   bench-dshow-transport
#include "dshow-script.h"
#include "dshowcapture.hpp"
#include "peer-process.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace
{

const char *kCardName = "AVerMedia C875";
constexpr size_t kSampleBytes = 188 * 7;

double now()
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
	    .count();
}

dshow_script::Pin Pin(const wchar_t *name, PIN_DIRECTION dir, ULONG medium)
{
	dshow_script::Pin pin;
	pin.name = name;
	pin.direction = dir;
	pin.property_set = false;
	pin.stream_config = dshow_script::StreamConfig::absent;
	pin.mediums = {KSPIN_MEDIUM{GUID(DSHOW_OWN_GUID(0x900)), medium, 0}};
	return pin;
}

/* The card: a crossbar in front, its output delivering the file. */
void ScriptCard(const std::string &file)
{
	dshow_script::Device crossbar;
	crossbar.category = KSCATEGORY_CROSSBAR;
	crossbar.name = L"Crossbar";
	crossbar.path = L"crossbar";
	crossbar.crossbar = true;
	crossbar.pins = {Pin(L"Video Decoder Out", PINDIR_OUTPUT, 1)};

	dshow_script::Pin out = Pin(L"MPEG2 TS", PINDIR_OUTPUT, 0);
	out.mediums.clear();
	out.types = {dshow_script::transport_type()};
	out.source.file = file;
	out.source.sample_bytes = kSampleBytes;
	out.source.loop = false;
	dshow_script::Device card;
	card.name = std::wstring(kCardName, kCardName + strlen(kCardName));
	card.path = L"card";
	card.pins = {Pin(L"Analog Video In", PINDIR_INPUT, 1), out};

	dshow_script::Script script;
	script.devices = {crossbar, card};
	script.unpaced = true;
	dshow_script::set(script);
}

/* Seconds for the whole file through the card's graph; negative on failure. */
double run_card(const std::string &file, size_t samples)
{
	ScriptCard(file);
	std::atomic<unsigned> checksum{0};
	std::atomic<size_t> frames{0};
	DShow::VideoConfig video;
	video.name = std::wstring(kCardName, kCardName + strlen(kCardName));
	video.callback = [&](const DShow::VideoConfig &, unsigned char *data, size_t size,
			     long long, long long, long) {
		checksum += data[0] + data[size - 1];
		frames++;
	};
	DShow::AudioConfig audio;
	audio.useVideoDeviceAudio = true;
	audio.callback = [&](const DShow::AudioConfig &, unsigned char *data, size_t size,
			     long long, long long) { checksum += data[0] + data[size - 1]; };

	DShow::Device device;
	if (!device.ResetGraph() || !device.SetVideoConfig(&video) ||
	    !device.SetAudioConfig(&audio) || !device.ConnectFilters())
		return -1;
	double start = now();
	if (device.Start() != DShow::Result::Success)
		return -1;
	while (dshow_script::samples_delivered() < samples && now() - start < 300)
		std::this_thread::sleep_for(std::chrono::microseconds(500));
	double seconds = now() - start;
	return dshow_script::samples_delivered() >= samples && frames > 1700 && checksum ? seconds
											 : -1;
}

/* Seconds for ffmpeg to extract the video of the same file. */
double run_ffmpeg(const std::string &file)
{
	double start = now();
	peer::Result r = peer::run({"ffmpeg", "-v", "error", "-nostdin", "-i", file, "-map", "0:v",
				    "-c", "copy", "-f", "h264", "-y", "/dev/null"},
				   300000);
	double seconds = now() - start;
	return r.ok() ? seconds : -1;
}

} // namespace

int main()
{
	const std::string file = "/tmp/bench-dshow-transport-" + std::to_string(getpid()) + ".ts";
	if (!peer::run(
		 {"ffmpeg",    "-v",        "error",     "-y",
		  "-f",        "lavfi",     "-i",        "testsrc2=size=1280x720:rate=30",
		  "-f",        "lavfi",     "-i",        "sine=frequency=440:sample_rate=48000",
		  "-t",        "60",        "-map",      "0:v",
		  "-map",      "1:a",       "-c:v",      "libx264",
		  "-preset",   "ultrafast", "-b:v",      "8M",
		  "-maxrate",  "8M",        "-bufsize",  "8M",
		  "-pix_fmt",  "yuv420p",   "-c:a",      "aac",
		  "-b:a",      "128k",      "-ac",       "2",
		  "-streamid", "0:68",      "-streamid", "1:69",
		  "-f",        "mpegts",    file},
		 600000)
		 .ok()) {
		fprintf(stderr, "could not make the stream with ffmpeg\n");
		return 1;
	}
	struct stat st;
	if (stat(file.c_str(), &st) != 0) {
		fprintf(stderr, "the stream is missing\n");
		return 1;
	}
	const double megabytes = (double)st.st_size / 1e6;
	const size_t samples = (size_t)st.st_size / kSampleBytes;

	double ours = 1e9, theirs = 1e9;
	for (int i = 0; i < 3; i++) {
		double a = run_card(file, samples), b = run_ffmpeg(file);
		if (a < 0 || b < 0) {
			fprintf(stderr, "a run failed (ours %.3f s, ffmpeg %.3f s)\n", a, b);
			unlink(file.c_str());
			return 1;
		}
		ours = std::min(ours, a);
		theirs = std::min(theirs, b);
	}
	unlink(file.c_str());

	printf("60 s transport stream, 1280x720 H.264 8 Mb/s and AAC, %.1f MB, best of 3\n",
	       megabytes);
	printf("tavicast card -> demultiplexer -> frame collection: %.1f MB/s (%.3f s)\n",
	       megabytes / ours, ours);
	printf("ffmpeg -map 0:v -c copy -f h264: %.1f MB/s (%.3f s)\n", megabytes / theirs, theirs);
	printf("ratio (tavicast / ffmpeg MB/s): %.2f\n", theirs / ours);
	return 0;
}
