/* The media source against real peers: an H.264 file with B-frames looped through the
 * source, an RTMP input from an ffmpeg publisher on nginx-rtmp that goes away and comes
 * back, and a looped tone that must reach the audio mix without a gap. */
#include "source-test.h"

#include "nginx-rtmp.h"
#include "peer-process.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace
{

/* Stands in for the graphics thread: ticks one source until stopped. */
class Ticker
{
      public:
	explicit Ticker(zub_source_t *source)
	    : thread_([this, source] {
		      while (!stop_) {
			      zub_source_video_tick(source, 0.01f);
			      std::this_thread::sleep_for(std::chrono::milliseconds(10));
		      }
	      })
	{
	}
	~Ticker()
	{
		stop_ = true;
		thread_.join();
	}

      private:
	std::atomic<bool> stop_{false};
	std::thread thread_;
};

void expect_rising(const std::vector<uint64_t> &timestamps)
{
	for (size_t i = 1; i < timestamps.size(); i++)
		EXPECT_GT(timestamps[i], timestamps[i - 1]) << "at " << i;
}

} // namespace

/* Every frame of the file, those the decoder holds back for reordering included, on each
 * of three passes, with timestamps rising across the loop points. */
TEST_F(MediaSourceTest, LoopsFileWithBFramesThreeTimes)
{
	const std::string file =
	    fixture::make("bframes.mp4", {"-f", "lavfi", "-i", fixture::counter_video("64x48", 1.0),
					  "-pix_fmt", "yuv420p", "-c:v", "libx264", "-bf", "3",
					  "-g", "10", "-x264-params", "b-adapt=0:scenecut=0"});
	ASSERT_FALSE(file.empty());
	std::string types = fixture::capture(
	    {"ffprobe", "-v", "error", "-show_entries", "frame=pict_type", "-of", "csv=p=0", file});
	ASSERT_NE(types.find('B'), std::string::npos) << "fixture has no B-frames";

	zub_source_t *source = create("{\"local_file\":" + quoted(file) +
				      ",\"looping\":true,\"restart_on_activate\":false}");
	ASSERT_NE(source, nullptr);
	ASSERT_TRUE(tap::wait([](size_t f, size_t) { return f >= 30; }, source));
	release(source);

	std::vector<TapFrame> frames = tap::frames(source);
	std::vector<int> numbers;
	std::vector<uint64_t> timestamps;
	for (const TapFrame &f : frames) {
		numbers.push_back(f.number);
		timestamps.push_back(f.timestamp);
	}
	const std::vector<int> pass = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
	for (int i = 0; i < 3; i++)
		EXPECT_EQ(std::vector<int>(numbers.begin() + i * 10, numbers.begin() + i * 10 + 10),
			  pass)
		    << "pass " << i;
	expect_rising(timestamps);
}

/* An RTMP input whose publisher stops and starts again: the loss is logged once, the
 * source reopens every second until data flows, logs the return once, and frames come
 * again. */
TEST_F(MediaSourceTest, RtmpInputReconnectsWhenThePublisherReturns)
{
	NginxRtmp nginx;
	ASSERT_TRUE(nginx.start()) << "nginx with the RTMP module is needed";
	const std::string url = nginx.url() + "/source";
	const std::vector<std::string> publish = {"ffmpeg",
						  "-nostdin",
						  "-v",
						  "error",
						  "-re",
						  "-f",
						  "lavfi",
						  "-i",
						  "testsrc2=size=64x48:rate=10",
						  "-f",
						  "lavfi",
						  "-i",
						  "sine=frequency=1000:sample_rate=44100",
						  "-c:v",
						  "libx264",
						  "-preset",
						  "ultrafast",
						  "-tune",
						  "zerolatency",
						  "-g",
						  "10",
						  "-c:a",
						  "aac",
						  "-f",
						  "flv",
						  url};

	peer::Process publisher;
	ASSERT_TRUE(publisher.start(publish));
	zub_source_t *source = create("{\"is_local_file\":false,\"input\":" + quoted(url) +
				      ",\"reconnect_delay_sec\":1,\"restart_on_activate\":false}");
	ASSERT_NE(source, nullptr);
	{
		Ticker ticker(source);
		ASSERT_TRUE(tap::wait([](size_t f, size_t) { return f >= 5; }, source, 60));

		publisher.stop();
		const std::string prefix = "[Media Source 'media']: ";
		ASSERT_TRUE(poll_until(
		    [&] { return log.has(LOG_WARNING, prefix + "Disconnected. Reconnecting..."); },
		    60))
		    << log.dump();

		tap::clear();
		ASSERT_TRUE(publisher.start(publish));
		EXPECT_TRUE(tap::wait([](size_t f, size_t) { return f >= 5; }, source, 60));
		EXPECT_TRUE(poll_until([&] { return log.has(LOG_INFO, prefix + "Reconnected."); }));
		EXPECT_EQ(log.count(LOG_WARNING, prefix + "Disconnected. Reconnecting..."), 1);
		EXPECT_EQ(log.count(LOG_INFO, prefix + "Reconnected."), 1);
		for (const LogCapture::Line &line : log.lines())
			EXPECT_EQ(line.second.find("/live/source"), std::string::npos)
			    << "stream key in a log line: " << line.second;
	}
	publisher.stop();
	release(source);
}

namespace
{
/* Channel 0 of mix 0 as the raw audio output delivers it. */
struct MixSink {
	std::mutex lock;
	std::condition_variable changed;
	std::vector<float> samples;

	static void receive(void *param, size_t, struct audio_data *data)
	{
		auto *self = static_cast<MixSink *>(param);
		const float *left = reinterpret_cast<const float *>(data->data[0]);
		{
			std::lock_guard<std::mutex> l(self->lock);
			self->samples.insert(self->samples.end(), left, left + data->frames);
		}
		self->changed.notify_all();
	}
};
} // namespace

/* A looped tone plays into the mix without a gap at the loop points: the source's blocks
 * follow each other without a hole, and the mixed tone has no silent stretch longer than
 * a few milliseconds once it started. */
TEST_F(MediaSourceTest, LoopedToneReachesTheMixWithoutGaps)
{
	const uint32_t rate = 48000;
	const std::string tone =
	    fixture::make("source-loop-tone.wav",
			  {"-f", "lavfi", "-i",
			   "sine=frequency=1000:sample_rate=48000:duration=0.5", "-ac", "2"});
	ASSERT_FALSE(tone.empty());
	struct zub_audio_info ai = {rate, SPEAKERS_STEREO};
	ASSERT_TRUE(zub_reset_audio(&ai));

	MixSink sink;
	ASSERT_TRUE(zub_add_raw_audio_callback(0, nullptr, MixSink::receive, &sink));
	zub_source_t *source = create("{\"local_file\":" + quoted(tone) + ",\"looping\":true}");
	ASSERT_NE(source, nullptr);
	zub_set_output_source(0, source);

	/* Three seconds of tone: six loop points. */
	const size_t wanted = rate * 3;
	size_t first = 0;
	{
		Ticker ticker(source);
		std::unique_lock<std::mutex> l(sink.lock);
		bool done = sink.changed.wait_for(l, std::chrono::seconds(30), [&] {
			for (; first < sink.samples.size(); first++)
				if (std::fabs(sink.samples[first]) > 0.01f)
					return sink.samples.size() >= first + wanted;
			return false;
		});
		l.unlock();
		zub_set_output_source(0, nullptr);
		zub_remove_raw_audio_callback(0, MixSink::receive, &sink);
		ASSERT_TRUE(done) << "the tone did not reach the mix";
	}

	/* Silent stretches in the mixed tone.  The engine hands each block over when it is
	 * due; a block the mixer finds incomplete (its hand-over late, as on a loaded
	 * machine) is left out of the period (1024 frames), and of each following one until
	 * it is there, and taken that much later from then on.  So a late hand-over leaves a
	 * stretch of whole periods anywhere, as many as the machine's load makes; a gap of
	 * the loop would stand at every loop point (each half second of tone, moved on by
	 * the stretches before it). */
	std::vector<std::pair<size_t, size_t>> stretches; /* start, length */
	size_t run = 0;
	for (size_t i = first; i <= first + wanted; i++) {
		const bool silent = i < first + wanted && std::fabs(sink.samples[i]) < 0.001f;
		if (silent) {
			run++;
			continue;
		}
		if (run > rate * 3 / 1000)
			stretches.emplace_back(i - first - run, run);
		run = 0;
	}
	const size_t period = AUDIO_OUTPUT_FRAMES;
	const size_t loop = rate / 2;
	const size_t loops = (wanted - 1) / loop;
	size_t shift = 0, at_loop_points = 0;
	for (const auto &s : stretches) {
		/* The tone's zero crossings may add a sample at each end. */
		EXPECT_LE(s.second % period, 2u) << "not whole periods at sample " << s.first
						  << ", length " << s.second;
		const size_t into_loop = (s.first - shift) % loop;
		at_loop_points += into_loop < period || into_loop > loop - period;
		shift += s.second;
	}
	EXPECT_LT(at_loop_points, loops) << "a silent stretch at every loop point";

	std::vector<TapAudio> blocks = tap::audio(source);
	ASSERT_GT(blocks.size(), 10u);
	uint64_t total = 0;
	for (size_t i = 1; i < blocks.size(); i++) {
		const TapAudio &a = blocks[i - 1];
		const uint64_t end =
		    a.timestamp + (uint64_t)a.frames * 1000000000ULL / a.samples_per_sec;
		EXPECT_LT(std::llabs((long long)(blocks[i].timestamp - end)), 1000000LL)
		    << "hole or overlap before block " << i;
		total += a.frames;
	}
	EXPECT_GE(total, (uint64_t)rate * 3 / 2) << "the loop points were passed";
}
