// The replay buffer: the ring bounded by time and size in whole keyframe groups, the
// order and timestamps of a save, and saves requested while one is being written.
#include "mux-test.h"

#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

namespace
{

uint64_t fixed_clock_ns = 0;
uint64_t fixed_clock()
{
	return fixed_clock_ns;
}

/* Video at 30 fps (keyframe every keyint frames, size bytes each), optionally with one
 * audio packet per frame; clocks from 0. */
std::vector<struct encoder_packet> frames(int count, int keyint, bool audio, size_t size = 100)
{
	std::vector<struct encoder_packet> out;
	for (int i = 0; i < count; i++) {
		out.push_back(make_video(i, i, i % keyint == 0, 2, size));
		if (audio)
			out.push_back(make_audio(i * 1600 + 800, 0, 10));
	}
	return out;
}

struct Saved {
	std::mutex mutex;
	int count = 0;
	static void on_saved(void *param, calldata_t *)
	{
		Saved *s = static_cast<Saved *>(param);
		std::lock_guard<std::mutex> lock(s->mutex);
		s->count++;
	}
	int get()
	{
		std::lock_guard<std::mutex> lock(mutex);
		return count;
	}
	bool wait_for(int n)
	{
		for (int i = 0; i < 1000 && get() < n; i++)
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		return get() >= n;
	}
};

zub_data_t *replay_settings(const std::string &dir)
{
	zub_data_t *s = zub_data_create();
	zub_data_set_string(s, "directory", dir.c_str());
	zub_data_set_string(s, "format", "replay");
	zub_data_set_string(s, "extension", "mkv");
	return s;
}

} // namespace

TEST_F(MuxTest, ReplayRingDropsWholeKeyframeGroups)
{
	struct Case {
		const char *what;
		int keyint;
		bool audio;
		int64_t max_time_us;
		int64_t max_size;
		int frames;
		int kept_frames; /* video frames left in the ring */
	};
	const Case cases[] = {
	    /* Groups of 10 frames (1/3 s); the newest packet sees at most 1 s behind it. */
	    {"time limit", 10, false, 1000000, 0, 60, 30},
	    {"time limit with audio", 10, true, 1000000, 0, 60, 30},
	    /* 100-byte frames: 2,500 bytes hold 25 frames, whole groups of 10 go. */
	    {"size limit", 10, false, 1000000000, 2500, 60, 20},
	    {"two keyframes are never purged by time", 30, false, 500000, 0, 60, 60},
	    {"two keyframes are never purged by size", 30, false, 1000000000, 500, 60, 60},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		zub_output_t *output = make_output("replay_buffer", nullptr);
		struct ffmpeg_mux_instance *stream = instance(output);
		stream->active = true;
		stream->max_time = c.max_time_us;
		stream->max_size = c.max_size;

		std::vector<struct encoder_packet> packets = frames(c.frames, c.keyint, c.audio);
		for (struct encoder_packet &p : packets)
			feed(replay_buffer_encoded_packet, stream, p);

		int video = 0, keyframes = 0;
		int64_t size = 0;
		for (const struct encoder_packet &p : stream->packets) {
			video += p.type == ZUB_ENCODER_VIDEO;
			keyframes += p.type == ZUB_ENCODER_VIDEO && p.keyframe;
			size += (int64_t)p.size;
		}
		EXPECT_EQ(video, c.kept_frames);
		EXPECT_EQ(stream->keyframes, keyframes);
		EXPECT_EQ(stream->cur_size, size);
		ASSERT_FALSE(stream->packets.empty());
		EXPECT_EQ(stream->cur_time, stream->packets.front().clock_dts_us);
		if (c.kept_frames < c.frames) {
			EXPECT_EQ(stream->packets.front().type, ZUB_ENCODER_VIDEO);
			EXPECT_TRUE(stream->packets.front().keyframe);
		}
		stream->active = false;
	}
}

TEST_F(MuxTest, ReplaySaveIsOrderedAndRebased)
{
	Tracks tracks;
	tracks.audio = 2;
	zub_data_t *settings = replay_settings(dir_);
	zub_output_t *output = make_output("replay_buffer", settings, tracks);
	zub_data_release(settings);
	Saved saved;
	signal_handler_connect(zub_output_get_signal_handler(output), "saved", Saved::on_saved,
			       &saved);
	struct ffmpeg_mux_instance *stream = instance(output);
	stream->active = true;
	stream->max_time = 10000000;

	/* Ring: video 30..33 (clock from 1 s), track 0 from 1 s, track 1 from 1.01 s. */
	struct Item {
		bool video;
		int64_t ts;   /* pts and dts */
		size_t track; /* audio */
		int64_t clock_us;
		const char *tag;
	};
	const Item ring[] = {
	    {true, 30, 0, 1000000, "v0"},     {false, 48000, 0, 1000000, "a0"},
	    {false, 48480, 1, 1010000, "b0"}, {true, 31, 0, 1033333, "v1"},
	    {false, 49024, 0, 1021333, "a1"}, {false, 49504, 1, 1031333, "b1"},
	    {true, 32, 0, 1066666, "v2"},     {false, 50048, 0, 1042666, "a2"},
	};
	for (const Item &it : ring) {
		struct encoder_packet p = it.video ? make_video(it.ts, it.ts, it.ts == 30, 2, 8)
						   : make_audio(it.ts, it.track, 8);
		p.clock_dts_us = it.clock_us;
		p.wall_dts_us = it.clock_us;
		memcpy(p.data + p.size - 2, it.tag, 2);
		feed(replay_buffer_encoded_packet, stream, p);
	}

	/* The request matures at the next packet at or after its time. */
	fixed_clock_ns = 1050000 * 1000ULL;
	mux_set_clock(fixed_clock);
	proc_handler_call(zub_output_get_proc_handler(output), "save", nullptr);
	EXPECT_EQ(stream->save_ts, 1050000);
	struct encoder_packet last = make_video(33, 33, false, 2, 8);
	last.clock_dts_us = 1100000;
	last.wall_dts_us = 1100000;
	memcpy(last.data + last.size - 2, "v3", 2);
	feed(replay_buffer_encoded_packet, stream, last);
	ASSERT_TRUE(saved.wait_for(1));
	replay_buffer_join(stream);

	const std::vector<Recording> runs = recordings();
	ASSERT_EQ(runs.size(), 1u);
	EXPECT_EQ(runs[0].args[0], dir_ + "/replay.mkv");
	const auto files = media_by_file(runs[0], 3);
	ASSERT_EQ(files.size(), 1u);

	/* Rebased decode times: v0 0, a0 0, b0 0, v1 33333, a1 21333, b1 21333, v2 66666,
	 * a2 42666, v3 100000; equal times put the later packet first. */
	const std::vector<std::string> order = {"b0", "a0", "v0", "b1", "a1",
						"v1", "a2", "v2", "v3"};
	const std::vector<int64_t> pts = {0, 0, 0, 1024, 1024, 1, 2048, 2, 3};
	ASSERT_EQ(files[0].size(), order.size());
	for (size_t i = 0; i < order.size(); i++) {
		SCOPED_TRACE(order[i]);
		const std::string text = files[0][i].text();
		EXPECT_EQ(text.substr(text.size() - 2), order[i]);
		EXPECT_EQ(files[0][i].pts, pts[i]);
	}

	calldata_t cd = {};
	proc_handler_call(zub_output_get_proc_handler(output), "get_last_replay", &cd);
	const char *got = nullptr;
	ASSERT_TRUE(calldata_get_string(&cd, "path", &got));
	EXPECT_STREQ(got, (dir_ + "/replay.mkv").c_str());
	calldata_free(&cd);
	/* The ring stays: buffering goes on while a save is written. */
	EXPECT_EQ(stream->packets.size(), 9u);

	signal_handler_disconnect(zub_output_get_signal_handler(output), "saved", Saved::on_saved,
				  &saved);
	stream->active = false;
}

TEST_F(MuxTest, ReplayRequestsDuringASaveWaitForIt)
{
	const std::string gate = path("gate");
	setenv("MUX_RECORD_GATE", gate.c_str(), 1);
	zub_data_t *settings = replay_settings(dir_);
	zub_output_t *output = make_output("replay_buffer", settings);
	zub_data_release(settings);
	Saved saved;
	signal_handler_connect(zub_output_get_signal_handler(output), "saved", Saved::on_saved,
			       &saved);
	struct ffmpeg_mux_instance *stream = instance(output);
	stream->active = true;
	stream->max_time = 10000000;
	mux_set_clock(fixed_clock);
	fixed_clock_ns = 0;

	std::vector<struct encoder_packet> packets = frames(40, 10, true);
	size_t next = 0;
	auto feed_until = [&](size_t end) {
		for (; next < end; next++)
			feed(replay_buffer_encoded_packet, stream, packets[next]);
	};
	feed_until(10);

	fixed_clock_ns = 1000;
	replay_buffer_request_save(stream);
	feed_until(11);
	ASSERT_TRUE(stream->muxing.load());

	/* While the first save is written: no last path, and a new request waits. */
	calldata_t cd = {};
	proc_handler_call(zub_output_get_proc_handler(output), "get_last_replay", &cd);
	const char *got = nullptr;
	EXPECT_FALSE(calldata_get_string(&cd, "path", &got));
	calldata_free(&cd);
	replay_buffer_request_save(stream);
	feed_until(20);
	for (int i = 0; i < 1000 && recordings().empty(); i++)
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	EXPECT_EQ(recordings().size(), 1u);
	EXPECT_NE(stream->save_ts, 0);

	std::ofstream(gate) << "go";
	ASSERT_TRUE(saved.wait_for(1));
	/* The pending request is served by the first packet after the writer finished. */
	feed_until(21);
	ASSERT_TRUE(saved.wait_for(2));
	replay_buffer_join(stream);
	EXPECT_EQ(stream->save_ts, 0);

	const std::vector<Recording> runs = recordings();
	ASSERT_EQ(runs.size(), 2u);
	const size_t first = media_by_file(runs[0], 2)[0].size();
	const size_t second = media_by_file(runs[1], 2)[0].size();
	EXPECT_EQ(first, 11u);
	EXPECT_EQ(second, 21u);
	/* The packets this test made and never fed are its own to release. */
	for (; next < packets.size(); next++)
		zub_encoder_packet_release(&packets[next]);

	signal_handler_disconnect(zub_output_get_signal_handler(output), "saved", Saved::on_saved,
				  &saved);
	stream->active = false;
}
