// CPU seconds per stream second of an AJA capture into the core, beside ffmpeg doing the
// same work in the same run.  Ours: a simulated KONA 5 receives a 1080p59.94 YCbCr clip on
// SDI 1 and 8 channels of 32-bit audio at 48 kHz in real time; the "aja_source" reads every
// frame and the new audio from the card and hands both to the core (48 kHz 7.1).  ffmpeg:
// `-re` reads the same raw clip and the same 8 channels into a null sink.
//
//   bench-aja-capture [seconds]   (default 20)
#include "../capture-bench.h"
#include "aja-card-manager.h"
#include "aja-props.h"
#include "aja-records.h"
#include "ajasim.h"
#include "peer-process.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

const char *aja::LookupModuleText(const char *key)
{
	return key;
}

namespace
{

const int kClipFrames = 30;

/* The uyvy422 clip the card and ffmpeg both read, and the card's 8 channels as a file. */
bool make_inputs(const std::string &dir, int seconds)
{
	const std::string clip = dir + "/clip.uyvy", audio = dir + "/audio-8ch.s32";
	if (!exists(clip) &&
	    !peer::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
			"testsrc2=size=1920x1080:rate=60000/1001", "-frames:v",
			std::to_string(kClipFrames), "-pix_fmt", "uyvy422", "-f", "rawvideo", clip},
		       300000)
		 .ok())
		return false;
	const size_t frames = size_t(seconds + 2) * 48000;
	std::vector<int32_t> samples(frames * 8);
	for (size_t i = 0; i < frames; i++)
		for (int c = 0; c < 8; c++)
			samples[i * 8 + size_t(c)] = ajasim::input_sample(c, i);
	FILE *f = fopen(audio.c_str(), "wb");
	if (!f)
		return false;
	const bool ok =
	    fwrite(samples.data(), sizeof(int32_t), samples.size(), f) == samples.size();
	return fclose(f) == 0 && ok;
}

double run_ours(const std::string &dir, int seconds, uint64_t *frames)
{
	if (!zub_startup("en-US", nullptr, nullptr))
		return -1;
	struct zub_audio_info ai = {48000, SPEAKERS_7POINT1};
	zub_reset_audio(&ai);
	zub_register_source(&aja::source_info);
	const int card = ajasim::add_card("KONA 5", "BENCH1");
	aja::CardManager::Instance().EnumerateCards();
	aja::CardEntryPtr entry;
	{
		aja::CardManager &m = aja::CardManager::Instance();
		std::lock_guard<std::mutex> lock(m.GetMutex());
		if (!m.GetCardEntries().empty())
			entry = m.GetCardEntries().begin()->second;
	}
	if (!entry) {
		zub_shutdown();
		return -1;
	}
	ajasim::Signal signal;
	signal.format = NTV2_FORMAT_1080p_5994_A;
	signal.vpidA = signal.vpidB = 0x89CA0000;
	signal.clip = dir + "/clip.uyvy";
	ajasim::set_signal(card, NTV2_INPUTSOURCE_SDI1, signal);

	const std::string json =
	    "{\"ui_prop_device\": \"" + entry->GetCardID() + "\", \"ui_prop_input\": 0}";
	zub_data_t *settings = zub_data_create_from_json(json.c_str());
	const double before = cpu_self();
	zub_source_t *source = zub_source_create("aja_source", "card", settings, nullptr);
	zub_data_release(settings);
	run_update(source);
	std::atomic<bool> stop{false};
	std::atomic<uint64_t> taken{0};
	std::thread consumer(consume_frames, source, std::cref(stop), &taken);
	std::this_thread::sleep_for(std::chrono::seconds(seconds));
	stop = true;
	consumer.join();
	*frames = taken;
	zub_source_release(source);
	const double cpu = cpu_self() - before;
	entry.reset();
	zub_shutdown();
	aja::CardManager::Instance().ClearCardEntries();
	ajasim::remove_all();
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
					  "rawvideo",
					  "-pixel_format",
					  "uyvy422",
					  "-video_size",
					  "1920x1080",
					  "-framerate",
					  "60000/1001",
					  "-i",
					  dir + "/clip.uyvy",
					  "-re",
					  "-f",
					  "s32le",
					  "-ar",
					  "48000",
					  "-ac",
					  "8",
					  "-i",
					  dir + "/audio-8ch.s32",
					  "-t",
					  std::to_string(seconds),
					  "-map",
					  "0:v",
					  "-map",
					  "1:a",
					  "-c:v",
					  "rawvideo",
					  "-c:a",
					  "pcm_s32le",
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
	const std::string dir = "/tmp/tavi-bench-aja";
	mkdir(dir.c_str(), 0755);
	if (!make_inputs(dir, seconds)) {
		fprintf(stderr, "could not make the clip and audio\n");
		return 1;
	}
	uint64_t frames = 0;
	const double ours = run_ours(dir, seconds, &frames);
	const double theirs = run_ffmpeg(dir, seconds);
	if (ours < 0 || theirs < 0 || frames == 0) {
		fprintf(stderr, "a run failed (ours %.3f, ffmpeg %.3f)\n", ours, theirs);
		return 1;
	}
	printf("stream: %d s of 1080p59.94 YCbCr 4:2:2 with 8 channels of 32-bit audio "
	       "(%llu frames captured)\n",
	       seconds, (unsigned long long)frames);
	/* The card's clock runs in real time; frames the process did not keep up with are lost. */
	const double captured = (double)frames * 1001.0 / 60000.0;
	printf("tavicast aja capture: %.3f CPU s per stream s (%.1f s captured)\n", ours / captured,
	       captured);
	printf("ffmpeg -re uyvy422 + s32le 8ch -> null: %.3f CPU s per stream s\n",
	       theirs / seconds);
	printf("ratio (tavicast / ffmpeg): %.2f\n", (ours / captured) / (theirs / seconds));
	return 0;
}
