// The RTMP output's queue under congestion: dropping video by priority, the congestion
// value, the dynamic bitrate's decreases and increases on an injected clock, and the
// binding address.  The output record is driven directly, without a connection.
#include "rtmp-stream.h"
#include "rtmp-log.h"
#include "net-if.h"
#include "stream-outputs.h"
#include "log-capture.h"

#include "zub-encoder-packet.h"

#include <gtest/gtest.h>

#include <vector>

/* The module's text lookup that the output's code calls: here every key stands for
 * itself. */
extern "C" const char *module_text(const char *key)
{
	return key;
}

namespace
{

uint64_t fake_now_ns = 0;
uint64_t fake_clock()
{
	return fake_now_ns;
}

class RtmpQueueTest : public ::testing::Test
{
      protected:
	void SetUp() override
	{
		fake_now_ns = 1000000000ULL;
		pthread_mutex_init(&s.packets_mutex, nullptr);
		s.packets_mutex_valid = true;
		pthread_mutex_init(&s.dbr_mutex, nullptr);
		os_sem_init(&s.send_sem, 0);
		os_event_init(&s.stop_event, OS_EVENT_TYPE_MANUAL);
		s.clock_ns = fake_clock;
		s.active = true;
		s.drop_threshold_usec = 700000;
		s.pframe_drop_threshold_usec = 900000;
	}
	void TearDown() override
	{
		rtmp_stream_free_packets(&s);
		circular_buffer_free(&s.packets);
		circular_buffer_free(&s.dbr_frames);
		os_sem_destroy(s.send_sem);
		os_event_destroy(s.stop_event);
		pthread_mutex_destroy(&s.packets_mutex);
		pthread_mutex_destroy(&s.dbr_mutex);
	}

	/* Hands a packet to the output's intake as the core would: video as one Annex B
	 * slice whose reference indicator is the priority (IDR when keyframe). */
	void video(int64_t dts_ms, int priority, bool keyframe = false)
	{
		uint8_t bytes[] = {0,   0, 0, 1, (uint8_t)((priority << 5) | (keyframe ? 5 : 1)),
				   0x88};
		struct encoder_packet p = {};
		p.type = ZUB_ENCODER_VIDEO;
		p.data = bytes;
		p.size = sizeof(bytes);
		p.dts = p.pts = dts_ms;
		p.tb_num = 1;
		p.tb_den = 1000;
		p.keyframe = keyframe;
		rtmp_output_info.encoded_packet(&s, &p);
	}
	void audio(int64_t dts_ms)
	{
		uint8_t bytes[] = {0x21, 0x10};
		struct encoder_packet p = {};
		p.type = ZUB_ENCODER_AUDIO;
		p.data = bytes;
		p.size = sizeof(bytes);
		p.dts = p.pts = dts_ms * 48;
		p.tb_num = 1;
		p.tb_den = 48000;
		rtmp_output_info.encoded_packet(&s, &p);
	}
	/* The queue as (type, priority) pairs; audio shows as ('a', -1). */
	std::vector<std::pair<char, int>> queue()
	{
		std::vector<std::pair<char, int>> out;
		const size_t n = s.packets.size / sizeof(struct encoder_packet);
		for (size_t i = 0; i < n; i++) {
			auto *p = static_cast<struct encoder_packet *>(
			    circular_buffer_data(&s.packets, i * sizeof(struct encoder_packet)));
			out.emplace_back(p->type == ZUB_ENCODER_VIDEO ? 'v' : 'a',
					 p->type == ZUB_ENCODER_VIDEO ? (int)p->drop_level : -1);
		}
		return out;
	}

	LogCapture log;
	rtmp_stream s;
};

using Queue = std::vector<std::pair<char, int>>;

} // namespace

TEST_F(RtmpQueueTest, ShortQueuesDropNothingAndClearTheCongestion)
{
	s.congestion = 0.5f;
	video(0, 3, true);
	video(1000, 0);
	video(2000, 0);
	video(3000, 0);
	EXPECT_EQ(queue().size(), 4u) << "four queued packets are never dropped";
	EXPECT_EQ(s.congestion, 0.0f);
	EXPECT_EQ(s.dropped_frames, 0);

	s.min_priority = 2;
	EXPECT_EQ(rtmp_stream_get_congestion(&s), 1.0f) << "earlier drops still enforced";
}

TEST_F(RtmpQueueTest, QueueOfKeyframesAndAudioKeepsItsCongestion)
{
	video(0, 3, true);
	for (int i = 0; i < 6; i++)
		audio(i * 100);
	s.congestion = 0.25f;
	video(5000, 3, true);
	EXPECT_EQ(queue().size(), 8u);
	EXPECT_EQ(s.congestion, 0.25f) << "without a non-keyframe video packet nothing is measured";
}

TEST_F(RtmpQueueTest, LongQueuesDropVideoByPriorityNeverAudio)
{
	/* A packet is measured against the queue it joins, so the last packet of each case
	 * finds the one before it queued: the span runs from the first non-keyframe video
	 * packet (33 ms) to that one. */
	struct In {
		char kind; /* 'k' keyframe, 'v' video, 'a' audio */
		int64_t dts_ms;
		int priority;
	};
	struct Case {
		const char *what;
		std::vector<In> in;
		Queue after;
		int min_priority; /* what new video must have from then on */
		int dropped;
	};
	const Case cases[] = {
	    {"under both thresholds",
	     {{'k', 0, 3},
	      {'v', 33, 0},
	      {'a', 40, 0},
	      {'v', 66, 1},
	      {'v', 100, 2},
	      {'a', 120, 0},
	      {'v', 600, 0},
	      {'v', 633, 0}},
	     {{'v', 3}, {'v', 0}, {'a', -1}, {'v', 1}, {'v', 2}, {'a', -1}, {'v', 0}, {'v', 0}},
	     0,
	     0},
	    /* Past 700 ms the b-frame check keeps priority 2 and up; the new packet of
	     * priority 0 is refused as well. */
	    {"past the drop threshold",
	     {{'k', 0, 3},
	      {'v', 33, 0},
	      {'a', 40, 0},
	      {'v', 66, 1},
	      {'v', 100, 2},
	      {'a', 120, 0},
	      {'v', 800, 0},
	      {'v', 833, 0}},
	     {{'v', 3}, {'a', -1}, {'v', 2}, {'a', -1}},
	     2,
	     4},
	    /* Past 900 ms with five packets left, the p-frame check keeps only priority 3. */
	    {"past the p-frame threshold",
	     {{'k', 0, 3},
	      {'v', 33, 2},
	      {'v', 66, 2},
	      {'a', 70, 0},
	      {'v', 100, 2},
	      {'v', 1000, 2},
	      {'v', 1033, 2}},
	     {{'v', 3}, {'a', -1}},
	     3,
	     5},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		rtmp_stream_free_packets(&s);
		s.min_priority = 0;
		s.dropped_frames = 0;
		for (const In &in : c.in) {
			if (in.kind == 'a')
				audio(in.dts_ms);
			else
				video(in.dts_ms, in.priority, in.kind == 'k');
		}
		EXPECT_EQ(queue(), c.after);
		EXPECT_EQ(s.min_priority, c.min_priority);
		EXPECT_EQ(s.dropped_frames, c.dropped);
	}
}

TEST_F(RtmpQueueTest, AfterAPframeDropOnlyTheNextTopPriorityFrameIsTaken)
{
	video(0, 3, true);
	for (int i = 1; i <= 4; i++)
		video(i * 33, 2);
	video(1000, 2);
	video(1033, 2); /* finds 967 ms queued: a p-frame drop */
	ASSERT_EQ(s.min_priority, 3);
	ASSERT_EQ(queue(), (Queue{{'v', 3}}));
	const int dropped = s.dropped_frames;

	video(1066, 2);
	video(1080, 1);
	audio(1090);
	EXPECT_EQ(s.dropped_frames, dropped + 2) << "video below 3 is refused";
	EXPECT_EQ(queue().back(), std::make_pair('a', -1)) << "audio is never refused";

	video(1100, 3, true);
	EXPECT_EQ(s.min_priority, 0);
	EXPECT_EQ(queue().back(), std::make_pair('v', 3));
	video(1133, 0);
	EXPECT_EQ(queue().back(), std::make_pair('v', 0));
}

TEST_F(RtmpQueueTest, DynamicBitrateFollowsTheEstimate)
{
	struct Case {
		long estimate;
		int64_t span_ms;
		long expected;
	};
	const Case cases[] = {
	    {149, 500, 100},   /* cut down to a multiple of 100 */
	    {49, 500, 50},     /* never below 50 */
	    {149, 150, 2500},  /* less than 200 ms queued: no change */
	    {3000, 500, 2500}, /* an estimate above the bitrate changes nothing */
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.estimate);
		rtmp_stream_free_packets(&s);
		s.dbr_enabled = true;
		s.dbr_orig_bitrate = s.dbr_cur_bitrate = 2500;
		s.dbr_prev_bitrate = 0;
		s.dbr_est_bitrate = c.estimate;
		s.dbr_inc_timeout = 0;
		video(0, 3, true);
		for (int i = 1; i <= 4; i++)
			video(i * 10, 0);
		video(c.span_ms + 10, 0);
		video(c.span_ms + 20, 0); /* finds span_ms queued */
		EXPECT_EQ(s.dbr_cur_bitrate, c.expected);
		EXPECT_EQ(s.dropped_frames, 0) << "dynamic bitrate drops no frames";
		if (c.expected != 2500)
			EXPECT_EQ(s.dbr_inc_timeout, fake_now_ns + 30000000000ULL);
	}
}

TEST_F(RtmpQueueTest, DynamicBitrateClimbsBackInSteps)
{
	s.dbr_enabled = true;
	s.dbr_orig_bitrate = 2500;
	s.dbr_inc_bitrate = 250;
	s.dbr_cur_bitrate = 2000;
	s.dbr_inc_timeout = fake_now_ns + 1;

	video(0, 3, true);
	EXPECT_EQ(s.dbr_cur_bitrate, 2000) << "not due yet";

	fake_now_ns += 1;
	video(33, 0);
	EXPECT_EQ(s.dbr_cur_bitrate, 2250);
	EXPECT_EQ(s.dbr_prev_bitrate, 2000);
	EXPECT_EQ(s.dbr_inc_timeout, fake_now_ns + 30000000000ULL);
	EXPECT_TRUE(
	    log.has(LOG_INFO, "[rtmp stream: '(null)'] bitrate increased to: 2250, waiting"))
	    << log.dump();

	fake_now_ns += 30000000000ULL;
	video(66, 0);
	EXPECT_EQ(s.dbr_cur_bitrate, 2500);
	EXPECT_EQ(s.dbr_inc_timeout, 0u);
	EXPECT_TRUE(log.has(LOG_INFO, "[rtmp stream: '(null)'] bitrate increased to: 2500, done"));
}

TEST_F(RtmpQueueTest, BandwidthEstimateOverTheLastTwoSeconds)
{
	struct Sent {
		uint64_t beg_ms, end_ms, size;
		long estimate; /* after this frame */
	};
	s.audio_bitrate = 160;
	const Sent sent[] = {
	    {0, 10, 100000, 0}, /* a window under 1 s gives no estimate */
	    {500, 510, 100000, 0},
	    /* 1500 ms window, 300000 bytes: 1600 kbit/s less the audio's 160 */
	    {1490, 1500, 100000, 1440},
	    /* 2000 ms window: the oldest frame leaves, 300000 bytes over 2000 ms */
	    {1990, 2000, 100000, 1040},
	};
	for (const Sent &f : sent) {
		struct dbr_frame frame = {f.beg_ms * 1000000, f.end_ms * 1000000, f.size};
		rtmp_stream_dbr_add_frame(&s, &frame);
		EXPECT_EQ(s.dbr_est_bitrate, f.estimate) << "frame sent at " << f.beg_ms;
	}
}

TEST(RtmpBindAddress, OnlyRealAddressesAreBound)
{
	struct Case {
		const char *setting; /* null: absent */
		int length;
		bool warns;
	};
	const Case cases[] = {
	    {"default", 0, false},   {"", 0, false},           {nullptr, 0, false},
	    {"Default", 0, true},    {"127.0.0.1", 16, false}, {"::1", 28, false},
	    {"10.0.0.300", 0, true},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.setting ? c.setting : "absent");
		LogCapture log;
		rtmp_stream s;
		memset(&s.rtmp.m_bindAddr, 0xAB, sizeof(s.rtmp.m_bindAddr));
		s.rtmp.m_nBindAddrLen = 99;
		if (c.setting)
			dstr_copy(&s.bind_ip, c.setting);
		rtmp_stream_apply_bind_ip(&s);
		EXPECT_EQ(s.rtmp.m_nBindAddrLen, c.length);
		EXPECT_EQ(log.has_prefix(LOG_WARNING, "[net if] Could not parse address"), c.warns);
		if (c.length == 0)
			EXPECT_EQ(s.rtmp.m_bindAddr.ss_family, 0);
		dstr_free(&s.bind_ip);
	}
}

TEST(RtmpLogMask, LibraryLinesPassAtInfoWithoutKeys)
{
	RTMP_SetLogCallback(rtmp_stream_log_rtmp);
	rtmp_log_add_secret("s3cr3t?token=42");
	struct Case {
		int level;
		const char *description;
		const char *expected; /* null: dropped */
	};
	const Case cases[] = {
	    {RTMP_LOG_ERROR, "Stream s3cr3t?token=42 is not allowed",
	     "rtmp://host/live:\nNetStream.Publish.BadName (Stream *** is not allowed)"},
	    {RTMP_LOG_WARNING, "no key s3cr3t here",
	     "rtmp://host/live:\nNetStream.Publish.BadName (no key *** here)"},
	    {RTMP_LOG_CRIT, "plain", "rtmp://host/live:\nNetStream.Publish.BadName (plain)"},
	    {RTMP_LOG_INFO, "s3cr3t", nullptr},
	    {RTMP_LOG_DEBUG, "s3cr3t", nullptr},
	};
	for (const Case &c : cases) {
		LogCapture log;
		RTMP_LogMessage(c.level, "%s:\n%s (%s)", "rtmp://host/live",
				"NetStream.Publish.BadName", c.description);
		if (c.expected) {
			EXPECT_TRUE(log.has(LOG_INFO, c.expected)) << log.dump();
		} else {
			EXPECT_EQ(log.count(), 0u) << log.dump();
		}
	}
	rtmp_log_remove_secret("s3cr3t?token=42");
	LogCapture log;
	RTMP_LogMessage(RTMP_LOG_ERROR, "%s", "s3cr3t");
	EXPECT_TRUE(log.has(LOG_INFO, "s3cr3t")) << "a removed key is no longer masked";
	RTMP_SetLogCallback(nullptr);
}

TEST(NetInterfaces, ListsAddressesOfInterfacesThatAreUpButNotLoopback)
{
	struct net_if_address_list list;
	net_if_list_addresses(&list);
	for (size_t i = 0; i < list.da.num; i++) {
		const std::string address = list.da.array[i].address;
		const std::string name = list.da.array[i].name;
		SCOPED_TRACE(name);
		EXPECT_NE(address, "127.0.0.1");
		EXPECT_NE(address, "::1");
		EXPECT_EQ(name.compare(name.size() - address.size(), address.size(), address), 0)
		    << "the label ends with the address";
		EXPECT_EQ(name[0], '[');
		struct sockaddr_storage storage;
		int len = 0;
		EXPECT_TRUE(net_if_parse_address(&storage, &len, address.c_str()));
		EXPECT_EQ(len, address.find(':') != std::string::npos ? 28 : 16);
	}
	net_if_address_list_free(&list);
}
