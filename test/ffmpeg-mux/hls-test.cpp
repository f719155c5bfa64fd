// The HLS output's send queue: drop passes when it falls behind, the refusal of frames
// below the reached priority, audio that always flows, and the end of the send thread.
#include "mux-test.h"
#include "thread-sanitizer.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

namespace
{

/* nal_ref_idc of frame i: an IDR (3) every 60 frames, else 2 and 0 in turn. */
int ref_of(int i)
{
	return i % 60 == 0 ? 3 : (i % 2 ? 2 : 0);
}

} // namespace

TEST_F(MuxTest, HlsQueueDropsByPriorityWhenBehind)
{
	struct Case {
		const char *what;
		int keyint_sec;
		int frames;
		int dropped;
		std::vector<int64_t> queued_video; /* empty: every frame */
	};
	const Case cases[] = {
	    /* 4 s limit: at frame 123 the queue spans more than 4 s; both passes run, frames
	     * 123..179 are refused until the IDR at 180. */
	    {"keyint 2", 2, 183, 177, {0, 60, 120, 180, 181, 182}},
	    {"keyint 0 keeps 10 s", 0, 183, 0, {}},
	    {"keyint 2, not yet behind", 2, 123, 0, {}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		Tracks tracks;
		tracks.keyint_sec = c.keyint_sec;
		zub_output_t *output = make_output("ffmpeg_hls_muxer", nullptr, tracks);
		struct ffmpeg_mux_instance *stream = instance(output);
		/* No send thread: the queue only grows. */
		stream->keyint_sec = c.keyint_sec;
		stream->active = true;
		stream->sent_headers = true;

		int audio = 0;
		for (int i = 0; i < c.frames; i++) {
			struct encoder_packet v = make_video(i, i, i % 60 == 0, ref_of(i));
			feed(ffmpeg_hls_mux_encoded_packet, stream, v);
			struct encoder_packet a = make_audio(i * 1600);
			feed(ffmpeg_hls_mux_encoded_packet, stream, a);
			audio++;
		}

		std::vector<int64_t> video;
		int queued_audio = 0;
		for (const struct encoder_packet &p : stream->packets) {
			if (p.type == ZUB_ENCODER_VIDEO)
				video.push_back(p.pts);
			else
				queued_audio++;
		}
		std::vector<int64_t> expected = c.queued_video;
		if (expected.empty())
			for (int i = 0; i < c.frames; i++)
				expected.push_back(i);
		EXPECT_EQ(video, expected);
		EXPECT_EQ(queued_audio, audio);
		EXPECT_EQ(stream->dropped_frames, c.dropped);
		EXPECT_EQ(zub_output_get_frames_dropped(output), c.dropped);
		stream->active = false;
	}
}

TEST_F(MuxTest, HlsSendThreadWritesInOrderAndEndsOnFailure)
{
	struct Case {
		const char *what;
		const char *limit; /* bytes the stand-in reads; null: all */
		bool fails;
	};
	const Case cases[] = {
	    {"all packets written", nullptr, false},
	    {"the program stops reading", "4", true},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		clear_recordings();
		if (c.limit) {
			setenv("MUX_RECORD_LIMIT", c.limit, 1);
			setenv("MUX_RECORD_ERROR", "upload failed", 1);
			setenv("MUX_RECORD_EXIT", "1", 1);
		}
		zub_output_t *output = make_output("ffmpeg_hls_muxer");
		set_service(output, "http://127.0.0.1:1/{stream_key}.m3u8", "k");
		zub_output_set_reconnect_settings(output, 0, 0);
		struct ffmpeg_mux_instance *stream = instance(output);
		ASSERT_TRUE(ffmpeg_hls_mux_start_pipe(stream));

		for (int i = 0; i < 30; i++) {
			struct encoder_packet v =
			    make_video(i, i, i == 0, 3, c.fails ? 1 << 20 : 16);
			feed(ffmpeg_hls_mux_encoded_packet, stream, v);
			if (!stream->active)
				break;
		}
		if (c.fails) {
			/* The send thread ends by itself after the failed write. */
			for (int i = 0; i < 1000 && stream->active; i++)
				std::this_thread::sleep_for(std::chrono::milliseconds(10));
			EXPECT_FALSE(stream->active);
			const char *last = zub_output_get_last_error(output);
			EXPECT_STREQ(last ? last : "", "upload failed");
			mux_deactivate(stream, 0);
			EXPECT_FALSE(stream->mux_thread_joinable);
		} else {
			/* Deactivation drops what is still queued: wait until all was written. */
			for (int i = 0; i < 1000 && stream->total_bytes < 30 * 16; i++)
				std::this_thread::sleep_for(std::chrono::milliseconds(10));
			mux_deactivate(stream, 0);
			const auto files = media_by_file(recordings().at(0), 2);
			ASSERT_EQ(files[0].size(), 30u);
			for (size_t i = 0; i < files[0].size(); i++)
				EXPECT_EQ(files[0][i].pts, (int64_t)i);
			EXPECT_EQ(recordings().at(0).key, "k");
		}
		EXPECT_TRUE(stream->packets.empty());
		for (const char *name : {"MUX_RECORD_LIMIT", "MUX_RECORD_ERROR", "MUX_RECORD_EXIT"})
			unsetenv(name);
	}
}

TEST_F(MuxTest, HlsStartWithoutSendThreadClosesTheProgram)
{
#if defined(UNDER_THREAD_SANITIZER)
	/* The stand-in program inherits the address-space limit, and a ThreadSanitizer
	 * program cannot map its shadow memory under any limit: it never starts. */
	GTEST_SKIP() << "a ThreadSanitizer program cannot start under an address-space limit";
#endif
	zub_output_t *output = make_output("ffmpeg_hls_muxer");
	set_service(output, "http://127.0.0.1:1/{stream_key}.m3u8", "k");
	struct ffmpeg_mux_instance *stream = instance(output);

	/* Address space for the program's start but not for a thread's stack.  Another thread
	 * of the process may map memory between the measure and the start (a malloc arena
	 * reserves 64 MiB), and then the program itself cannot be started: measure again. */
	auto spawnFailed = [&] {
		for (const auto &line : log.lines())
			if (line.second.find("Failed to create process pipe") != std::string::npos)
				return true;
		return false;
	};
	bool started = true;
	for (int attempt = 0; attempt < 5; attempt++) {
		log.clear();
		long pages = 0;
		FILE *statm = fopen("/proc/self/statm", "r");
		ASSERT_NE(statm, nullptr);
		ASSERT_EQ(fscanf(statm, "%ld", &pages), 1);
		fclose(statm);
		struct rlimit old_limit;
		getrlimit(RLIMIT_AS, &old_limit);
		struct rlimit limit = old_limit;
		limit.rlim_cur = (rlim_t)pages * (rlim_t)sysconf(_SC_PAGESIZE) + (2u << 20);
		setrlimit(RLIMIT_AS, &limit);
		started = ffmpeg_hls_mux_start_pipe(stream);
		setrlimit(RLIMIT_AS, &old_limit);
		if (started || !spawnFailed())
			break;
	}

	EXPECT_FALSE(started);
	EXPECT_FALSE(stream->active);
	EXPECT_FALSE(stream->mux_thread_joinable);
	EXPECT_EQ(stream->pipe, nullptr);
	/* The program ran, got its key and ended: nothing is left running. */
	const std::vector<Recording> runs = recordings();
	ASSERT_EQ(runs.size(), 1u) << [&] {
		std::string all;
		for (const auto &line : log.lines())
			all += line.second + "\n";
		return all;
	}();
	EXPECT_EQ(runs[0].key, "k");
}
