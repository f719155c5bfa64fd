// CPU seconds per stream second of a DeckLink capture into the core, beside ffmpeg doing
// the same work in the same run.  Ours: a simulated card delivers a 1080p59.94 'v210' clip
// with 8 channels of 16-bit audio in real time; the decklink module converts every frame to
// '2vuy' and repacks the audio to 5.1 with the third and fourth channel exchanged, and the
// core (48 kHz 5.1) takes both.  ffmpeg: `-re` reads the same clip and the same 8 channels,
// converts the video to uyvy422 and pans the audio to the same 5.1, into a null sink.
//
//   bench-decklink-capture [seconds]   (default 20)
#include "../capture-bench.h"
#include "decklink-sim.h"
#include "peer-process.h"
#include "util/platform.h"
#include "zub-source-internal.h"
#include "zub.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

const int kWidth = 1920, kHeight = 1080, kClipFrames = 30;
const double kFrequencies[8] = {110, 220, 330, 440, 550, 660, 770, 880};

/* The v210 clip and the 8-channel audio the card and ffmpeg both use. */
bool make_inputs(const std::string &dir, int seconds)
{
	const std::string clip = dir + "/clip.v210", audio = dir + "/audio-8ch.s16";
	if (!exists(clip) && !peer::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
					 "testsrc2=size=1920x1080:rate=60000/1001", "-frames:v",
					 std::to_string(kClipFrames), "-pix_fmt", "yuv422p10le",
					 "-c:v", "v210", "-f", "rawvideo", clip},
					300000)
				  .ok())
		return false;
	std::string graph;
	for (int c = 0; c < 8; c++)
		graph += "sine=f=" + std::to_string((int)kFrequencies[c]) +
			 ":r=48000:d=" + std::to_string(seconds + 2) + "[a" + std::to_string(c) +
			 "];";
	for (int c = 0; c < 8; c++)
		graph += "[a" + std::to_string(c) + "]";
	graph += "amerge=inputs=8";
	return peer::run({"ffmpeg", "-v", "error", "-y", "-filter_complex", graph, "-f", "s16le",
			  "-ar", "48000", "-ac", "8", audio},
			 300000)
	    .ok();
}

double run_ours(const std::string &dir, int seconds, uint64_t *frames)
{
	setenv("TAVI_DECKLINK_SIM", "1", 1);
	if (!zub_startup("en-US", nullptr, nullptr))
		return -1;
	struct zub_audio_info ai = {48000, SPEAKERS_5POINT1};
	zub_reset_audio(&ai);
	zub_module_t *module = nullptr;
	if (zub_open_module(&module, DECKLINK_MODULE, DECKLINK_DATA) != 0 ||
	    !zub_init_module(module)) {
		zub_shutdown();
		return -1;
	}

	DeckLinkSimDevice card;
	card.model = card.display = "DeckLink 8K Pro";
	card.persistent_id = 1;
	card.max_audio_channels = 8;
	card.input_modes = {decklink_sim_mode_1080p5994()};
	const int number = decklink_sim_plug(card);
	DeckLinkSimSignal signal;
	signal.clip = dir + "/clip.v210";
	signal.clip_format = kPixel10BitYUV;
	signal.frequencies.assign(kFrequencies, kFrequencies + 8);
	decklink_sim_set_signal(number, signal);
	decklink_sim_settle();

	zub_data_t *settings = zub_data_create_from_json(
	    "{\"device_hash\": \"1_DeckLink 8K Pro\", \"mode_id\": 1, \"pixel_format\": "
	    "1983000880, \"channel_format\": 6, \"swap\": true, \"buffering\": true}");
	const double before = cpu_self();
	zub_source_t *source = zub_source_create("decklink-input", "card", settings, nullptr);
	zub_data_release(settings);
	run_update(source);
	std::atomic<bool> stop{false};
	std::thread consumer(consume_frames, source, std::cref(stop), nullptr);
	const uint64_t start = decklink_sim_input_state(number).frames;
	std::this_thread::sleep_for(std::chrono::seconds(seconds));
	*frames = decklink_sim_input_state(number).frames - start;
	stop = true;
	consumer.join();
	zub_source_release(source);
	const double cpu = cpu_self() - before;
	zub_shutdown();
	decklink_sim_reset();
	return cpu;
}

double run_ffmpeg(const std::string &dir, int seconds)
{
	const peer::Result r = peer::run({"ffmpeg",
					  "-v",
					  "error",
					  "-nostdin",
					  "-re",
					  "-stream_loop",
					  "-1",
					  "-f",
					  "v210",
					  "-video_size",
					  "1920x1080",
					  "-framerate",
					  "60000/1001",
					  "-i",
					  dir + "/clip.v210",
					  "-re",
					  "-f",
					  "s16le",
					  "-ar",
					  "48000",
					  "-ac",
					  "8",
					  "-i",
					  dir + "/audio-8ch.s16",
					  "-t",
					  std::to_string(seconds),
					  "-map",
					  "0:v",
					  "-map",
					  "1:a",
					  "-pix_fmt",
					  "uyvy422",
					  "-c:v",
					  "rawvideo",
					  "-af",
					  "pan=5.1|c0=c0|c1=c1|c2=c3|c3=c2|c4=c4|c5=c5",
					  "-c:a",
					  "pcm_s16le",
					  "-f",
					  "null",
					  "-"},
					 (seconds + 60) * 1000);
	return r.ok() ? r.cpu_seconds : -1;
}

} // namespace

int main(int argc, char **argv)
{
	const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
	const std::string dir = "/tmp/tavi-bench-decklink";
	mkdir(dir.c_str(), 0755);
	if (!make_inputs(dir, seconds)) {
		fprintf(stderr, "could not make the clip and audio with ffmpeg\n");
		return 1;
	}

	uint64_t frames = 0;
	const double ours = run_ours(dir, seconds, &frames);
	const double theirs = run_ffmpeg(dir, seconds);
	if (ours < 0 || theirs < 0) {
		fprintf(stderr, "a run failed (ours %.3f, ffmpeg %.3f)\n", ours, theirs);
		return 1;
	}
	printf("stream: %d s of 1080p59.94 v210 with 8-channel audio to 5.1 with swap "
	       "(%llu frames captured)\n",
	       seconds, (unsigned long long)frames);
	/* The card delivers in real time only as fast as the process keeps up. */
	const double captured = (double)frames * 1001.0 / 60000.0;
	printf("tavicast decklink capture: %.3f CPU s per stream s (%.1f s captured)\n",
	       ours / captured, captured);
	printf("ffmpeg -re v210 -> uyvy422, pan 8 -> 5.1: %.3f CPU s per stream s\n",
	       theirs / seconds);
	printf("ratio (tavicast / ffmpeg): %.2f\n", (ours / captured) / (theirs / seconds));
	return 0;
}
