// Timelines of video and audio packets through the interleaver: where a stream starts,
// how tracks are rebased, and that what leaves is in decode-time order.
#include "interleave-test.h"

#include <algorithm>

namespace
{

constexpr int64_t kFrameUs = 33333; /* 30 fps */
constexpr int64_t kAudioUs = 21333; /* 1024 samples at 48 kHz */

/* One packet of a timeline; `tag` comes back in drop_level to tell packets apart after
 * rebasing. */
struct Ev {
	char kind; /* 'V' video, 'K' video keyframe, 'A' audio */
	size_t track;
	int64_t n; /* frame or 1024-sample block number */
	int64_t clock_us;
	uint32_t tag;
};

class InterleaveTimelineTest : public InterleaveTest
{
      protected:
	void feed(zub_output_t *output, const std::vector<Ev> &events)
	{
		for (const Ev &ev : events) {
			struct encoder_packet packet =
			    ev.kind == 'A' ? make_packet(audio_enc_[ev.track], ZUB_ENCODER_AUDIO,
							 ev.n * 1024, ev.clock_us, 1, 48000)
					   : make_packet(venc_, ZUB_ENCODER_VIDEO, ev.n,
							 ev.clock_us, 1, 30, ev.kind == 'K');
			packet.drop_level = ev.tag;
			output_on_interleaved_packet(output, &packet);
		}
	}

	static std::vector<uint32_t> tags(const std::vector<struct encoder_packet> &packets)
	{
		std::vector<uint32_t> result;
		for (const auto &packet : packets)
			result.push_back(packet.drop_level);
		return result;
	}
};

} // namespace

/* Where the stream starts.  Each timeline is fed in arrival order; the tags are the
 * packets the type receives, in order. */
TEST_F(InterleaveTimelineTest, TheStreamStartsWhereBothKindsMeet)
{
	struct Case {
		const char *name;
		std::vector<Ev> events;
		std::vector<uint32_t> sent;
	} cases[] = {
	    {"video before the first keyframe is dropped with the audio queued before it",
	     {{'A', 0, 0, 0, 1},
	      {'V', 0, 0, 10000, 2},
	      {'A', 0, 1, 21333, 3},
	      {'V', 0, 1, 43333, 4},
	      {'K', 0, 2, 76666, 5},
	      {'A', 0, 2, 42666, 6},
	      {'A', 0, 3, 64000, 7},
	      {'A', 0, 4, 85333, 8},
	      {'V', 0, 3, 110000, 9},
	      {'A', 0, 5, 106666, 10},
	      {'A', 0, 6, 128000, 11},
	      {'V', 0, 4, 143333, 12}},
	     {5, 8, 10}},
	    {"audio long before video is pruned to the block nearest the first frame",
	     {{'A', 0, 0, 0, 1},
	      {'A', 0, 1, 21333, 2},
	      {'A', 0, 2, 42666, 3},
	      {'A', 0, 3, 64000, 4},
	      {'A', 0, 4, 85333, 5},
	      {'A', 0, 5, 106666, 6},
	      {'A', 0, 6, 128000, 7},
	      {'A', 0, 7, 149333, 8},
	      {'A', 0, 8, 170666, 9},
	      {'A', 0, 9, 192000, 10},
	      {'K', 0, 0, 100000, 11},
	      {'A', 0, 10, 213333, 12},
	      {'V', 0, 1, 133333, 13}},
	     {11, 6}},
	    {"audio starting more than a frame after video drops everything up to it",
	     {{'K', 0, 0, 0, 1},
	      {'V', 0, 1, 33333, 2},
	      {'V', 0, 2, 66666, 3},
	      {'A', 0, 0, 80000, 4},
	      {'A', 0, 1, 101333, 5},
	      {'K', 0, 3, 100000, 6},
	      {'A', 0, 2, 122666, 7},
	      {'V', 0, 4, 133333, 8}},
	     {6, 5}},
	    {"audio starting more than a frame after video never opens the stream between "
	     "keyframes",
	     {{'K', 0, 0, 0, 1},
	      {'V', 0, 1, 33333, 2},
	      {'V', 0, 2, 66666, 3},
	      {'V', 0, 3, 100000, 4},
	      {'A', 0, 0, 80000, 5},
	      {'A', 0, 1, 101333, 6},
	      {'V', 0, 4, 133333, 7},
	      {'A', 0, 2, 122666, 8},
	      {'K', 0, 5, 166666, 9},
	      {'A', 0, 3, 144000, 10},
	      {'A', 0, 4, 165333, 11},
	      {'A', 0, 5, 186666, 12},
	      {'V', 0, 6, 200000, 13},
	      {'A', 0, 6, 208000, 14}},
	     {9, 11, 12}},
	    {"the first packet waits for a later packet of the other kind",
	     {{'K', 0, 0, 0, 1}, {'A', 0, 0, 0, 2}},
	     {}},
	    {"video goes ahead of audio of the same time (video first)",
	     {{'K', 0, 0, 0, 1}, {'A', 0, 0, 0, 2}, {'A', 0, 1, 21333, 3}, {'V', 0, 1, 33333, 4}},
	     {1, 2}},
	    {"video goes ahead of audio of the same time (audio first)",
	     {{'A', 0, 0, 0, 2}, {'K', 0, 0, 0, 1}, {'A', 0, 1, 21333, 3}, {'V', 0, 1, 33333, 4}},
	     {1, 2}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		zub_output_t *output = fed_output("probe_av", 1);
		feed(output, c.events);
		EXPECT_EQ(tags(probe_of(output)->snapshot()), c.sent);
	}
}

TEST_F(InterleaveTimelineTest, EveryTrackIsRebasedToZeroAtTheStart)
{
	zub_output_t *output = fed_output("probe_av", 2);
	/* Encoders that ran before: the video counts from frame 30, the tracks from blocks
	 * 100 and 500, all on one clock from 1 s. */
	std::vector<Ev> events = {{'K', 0, 30, 1000000, 1}};
	uint32_t tag = 2;
	for (int64_t k = 0; k < 6; k++) {
		events.push_back({'A', 0, 100 + k, 1000000 + k * kAudioUs, tag++});
		events.push_back({'A', 1, 500 + k, 1000000 + k * kAudioUs, tag++});
		if (k % 2 == 1)
			events.push_back(
			    {'V', 0, 30 + (k + 1) / 2, 1000000 + (k + 1) / 2 * kFrameUs, tag++});
	}
	feed(output, events);

	const auto sent = probe_of(output)->snapshot();
	ASSERT_FALSE(sent.empty());
	EXPECT_EQ(sent[0].type, ZUB_ENCODER_VIDEO);
	EXPECT_EQ(sent[0].pts, 0);
	EXPECT_TRUE(sent[0].keyframe);
	bool first_audio[2] = {true, true};
	for (const auto &packet : sent) {
		if (packet.type != ZUB_ENCODER_AUDIO)
			continue;
		ASSERT_LT(packet.track_no, 2u);
		if (first_audio[packet.track_no]) {
			EXPECT_EQ(packet.dts, 0) << "track " << packet.track_no;
			first_audio[packet.track_no] = false;
		}
	}
	EXPECT_FALSE(first_audio[0] || first_audio[1]) << "both tracks were sent";
}

/* Encoders deliver late or early relative to each other; the type sees one stream in
 * decode-time order whose times keep the clock's spacing, also for frame rates whose
 * time base has a numerator (30000/1001). */
TEST_F(InterleaveTimelineTest, WhatLeavesIsInClockOrder)
{
	struct Case {
		const char *name;
		uint32_t tb_num, tb_den;
		size_t tracks;
		int64_t video_latency_us, audio_latency_us;
	} cases[] = {
	    {"30 fps, in step", 1, 30, 1, 0, 0},
	    {"30 fps, video 100 ms late, two tracks", 1, 30, 2, 100000, 0},
	    {"30 fps, audio 80 ms late", 1, 30, 1, 0, 80000},
	    {"29.97 fps, video 60 ms late", 1001, 30000, 1, 60000, 0},
	    {"59.94 fps, two tracks", 1001, 60000, 2, 0, 30000},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		zub_output_t *output = fed_output("probe_av", c.tracks);

		struct Planned {
			int64_t arrival;
			struct encoder_packet packet;
		};
		std::vector<Planned> plan;
		std::vector<int64_t> clock_of;
		const int64_t base = 5000000;
		for (int64_t n = 0; n < 90; n++) {
			const int64_t clock = base + n * c.tb_num * 1000000 / c.tb_den;
			struct encoder_packet p = make_packet(venc_, ZUB_ENCODER_VIDEO, n, clock,
							      c.tb_num, c.tb_den, n % 30 == 0);
			p.wall_dts_us = clock;
			p.drop_level = (uint32_t)clock_of.size();
			clock_of.push_back(clock);
			plan.push_back({clock + c.video_latency_us, p});
		}
		for (size_t t = 0; t < c.tracks; t++) {
			for (int64_t k = 0; k < 140; k++) {
				const int64_t clock = base + k * 1024 * 1000000 / 48000;
				struct encoder_packet p = make_packet(
				    audio_enc_[t], ZUB_ENCODER_AUDIO, k * 1024, clock, 1, 48000);
				p.wall_dts_us = clock;
				p.drop_level = (uint32_t)clock_of.size();
				clock_of.push_back(clock);
				plan.push_back({clock + c.audio_latency_us, p});
			}
		}
		std::stable_sort(plan.begin(), plan.end(), [](const Planned &a, const Planned &b) {
			return a.arrival < b.arrival;
		});
		for (Planned &p : plan)
			output_on_interleaved_packet(output, &p.packet);

		const auto sent = probe_of(output)->snapshot();
		/* The start's backlog stays queued: one packet leaves per arrival. */
		ASSERT_GT(sent.size(), plan.size() / 2);
		int64_t first_clock[2] = {-1, -1};
		for (size_t i = 0; i < sent.size(); i++) {
			const auto &packet = sent[i];
			if (i > 0) {
				EXPECT_LE(sent[i - 1].clock_dts_us, packet.clock_dts_us)
				    << "at " << i;
			}
			const int kind = packet.type == ZUB_ENCODER_VIDEO ? 0 : 1;
			const int64_t original = clock_of[packet.drop_level];
			if (first_clock[kind] < 0)
				first_clock[kind] = original;
			EXPECT_NEAR(packet.clock_dts_us, original - first_clock[kind], 1)
			    << (kind ? "audio" : "video") << " packet " << i;
			/* Outputs stop on the wall time against the system clock. */
			EXPECT_EQ(packet.wall_dts_us, original)
			    << (kind ? "audio" : "video") << " packet " << i;
		}
	}
}

TEST_F(InterleaveTimelineTest, ResetDropsWhatIsQueuedAndStartsOver)
{
	zub_output_t *output = fed_output("probe_av", 1);
	InterleaveTimelineTest::feed(output, {{'K', 0, 0, 0, 1}, {'A', 0, 0, 0, 2}});
	EXPECT_EQ(output->interleaved_packets.num, 2u);

	pthread_mutex_lock(&output->interleaved_mutex);
	output_reset_interleaver(output);
	pthread_mutex_unlock(&output->interleaved_mutex);
	EXPECT_EQ(output->interleaved_packets.num, 0u);

	/* A new run with new times is rebased again from its own first packets. */
	feed(output, {{'K', 0, 90, 9000000, 3},
		      {'A', 0, 400, 9000000, 4},
		      {'A', 0, 401, 9021333, 5},
		      {'V', 0, 91, 9033333, 6}});
	const auto sent = probe_of(output)->snapshot();
	ASSERT_EQ(tags(sent), (std::vector<uint32_t>{3, 4}));
	EXPECT_EQ(sent[0].pts, 0);
	EXPECT_EQ(sent[1].dts, 0);
}
