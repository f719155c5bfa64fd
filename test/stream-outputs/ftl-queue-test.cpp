// The FTL output without an ingest: frame drops by priority with their thresholds, the
// NAL unit split of header and packet data, the connect results for the kit's statuses,
// and the status thread's handling of the kit's messages.  The output record is driven
// directly, with the kit stand-in scripted.
#include "ftl-stream.h"
#include "stream-outputs.h"
#include "log-capture.h"

#include "zub-encoder-packet.h"
#include "util/base.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <cstring>
#include <vector>

namespace
{

// Stands in for the output's own creation: it sets up by hand the lock, semaphore and event that
// the stream code uses, with no core output and no running threads. Tests then call the stream
// functions on s and read its fields directly.
class FtlQueueTest : public ::testing::Test
{
      protected:
	void SetUp() override
	{
		pthread_mutex_init(&s.packets_mutex, nullptr);
		s.packets_mutex_valid = true;
		os_sem_init(&s.send_sem, 0);
		os_event_init(&s.stop_event, OS_EVENT_TYPE_MANUAL);
		// No connection is made in the queue tests, so the record is declared active by hand.
		s.active = true;
	}
	void TearDown() override
	{
		// The scripted status is set without a handle, so it belongs to no single stream and would
		// carry over into the next test if it stayed.
		ftlkit_script_connect_status(-1);
		// Tests that never create the kit leave this null. The connect test creates one and leaves
		// it for this call.
		if (s.ftl_handle.ingest)
			ftlkit_destroy(&s.ftl_handle);
		// Packets go before the buffer that lists them, and the mutex goes last, after everything
		// that may still lock it.
		ftl_stream_free_packets(&s);
		circular_buffer_free(&s.packets);
		os_sem_destroy(s.send_sem);
		os_event_destroy(s.stop_event);
		pthread_mutex_destroy(&s.packets_mutex);
		dstr_free(&s.path);
	}

	/* Thresholds as the connection set-up takes them from the settings, where the
	 * output's form offers no "pframe_drop_threshold_ms". */
	void thresholds(int64_t drop_ms) { ftl_stream_set_drop_thresholds(&s, drop_ms, 0); }

	/* A packet as the core hands it over: video as one Annex B slice whose reference
	 * indicator is the priority (IDR for a keyframe), audio as two bytes. */
	void packet(int64_t dts_ms, char kind, int priority)
	{
		const bool keyframe = kind == 'K';
		// The slice header byte holds the priority in bits 5-6 and the unit type in the low five
		// bits: a keyframe of priority 3 gives 0x65, a p-frame of priority 2 gives 0x41.
		// Priorities must therefore stay within 0 to 3.
		uint8_t video[] = {0,   0, 0, 1, (uint8_t)((priority << 5) | (keyframe ? 5 : 1)),
				   0x88};
		uint8_t audio[] = {0xfc, 0xff};
		struct encoder_packet p = {};
		p.type = kind == 'A' ? ZUB_ENCODER_AUDIO : ZUB_ENCODER_VIDEO;
		// Both arrays end with this method, so the pointers in the packet are good for the length
		// of the encoded_packet call and no longer.
		p.data = kind == 'A' ? audio : video;
		p.size = kind == 'A' ? sizeof(audio) : sizeof(video);
		// With a time base of 1/1000 the ticks are milliseconds, so the test tables can give times
		// as they are.
		p.dts = p.pts = dts_ms;
		p.tb_num = 1;
		p.tb_den = 1000;
		p.keyframe = keyframe;
		ftl_output_info.encoded_packet(&s, &p);
	}

	/* The queue as text: "K" keyframe, "A" audio, else the video packet's priority. */
	std::string queue()
	{
		std::string out;
		// The buffer stores whole packet structs and measures its size in bytes, so both the count
		// and the offsets below are scaled by the struct size. Reading through
		// circular_buffer_data also copes with contents that wrap around.
		const size_t n = s.packets.size / sizeof(struct encoder_packet);
		for (size_t i = 0; i < n; i++) {
			auto *p = static_cast<struct encoder_packet *>(
			    circular_buffer_data(&s.packets, i * sizeof(struct encoder_packet)));
			if (p->type == ZUB_ENCODER_AUDIO)
				out += 'A';
			else if (p->keyframe)
				out += 'K';
			else
				out += std::to_string(p->drop_level);
		}
		return out;
	}

	/* The NAL unit table as "length/end-of-frame" entries. */
	std::vector<std::string> table()
	{
		std::vector<std::string> out;
		for (int i = 0; i < s.nal_count; i++)
			out.push_back(std::to_string(s.nalus[i].len) + "/" +
				      std::to_string(s.nalus[i].end_of_frame));
		return out;
	}

	LogCapture log;
	ftl_stream s;
};

struct In {
	int64_t dts_ms;
	char kind; /* 'K' keyframe, 'P' video, 'A' audio */
	int priority;
};

} // namespace

TEST_F(FtlQueueTest, DropsVideoByPriorityAgainstItsThresholds)
{
	struct Case {
		const char *what;
		int64_t drop_ms;
		std::vector<In> in;
		const char *queue;
		int dropped;
	};
	// In the first case the priority 1 packets at 200, 400 and 1000 are the three lost, the last
	// one refused on arrival. In the second a span of 50 ms exceeds the threshold of 0, yet
	// priority 2 stays. In the third the p-frames from 100 to 600 make six drops, and the keyframe
	// at 700 lets the p-frame at 800 in again. The fourth spans 1500 ms and still loses nothing,
	// being just four packets long.
	const Case cases[] = {
	    {"a span beyond the threshold drops priorities below 2, and refuses them after",
	     700,
	     {{0, 'K', 3},
	      {100, 'P', 2},
	      {200, 'P', 1},
	      {300, 'P', 2},
	      {400, 'P', 1},
	      {900, 'P', 2},
	      {1000, 'P', 1}},
	     "K222",
	     3},
	    {"without a threshold p-frames still wait 200 ms",
	     0,
	     {{0, 'K', 3}, {10, 'P', 2}, {20, 'P', 2}, {30, 'P', 2}, {40, 'P', 2}, {50, 'P', 2}},
	     "K22222",
	     0},
	    {"beyond the p-frame threshold everything up to the next keyframe goes, audio "
	     "stays",
	     100,
	     {{0, 'K', 3},
	      {0, 'A', 0},
	      {100, 'P', 2},
	      {200, 'P', 2},
	      {300, 'P', 2},
	      {400, 'P', 2},
	      {500, 'P', 2},
	      {600, 'P', 2},
	      {700, 'K', 3},
	      {800, 'P', 2}},
	     "KAK2",
	     6},
	    {"four queued packets are never dropped",
	     0,
	     {{0, 'K', 3}, {500, 'P', 0}, {1000, 'P', 0}, {1500, 'P', 0}},
	     "K000",
	     0},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		// All cases share one record. A queue, drop count or minimum priority left from the case
		// before would change what the next one accepts.
		ftl_stream_free_packets(&s);
		s.dropped_frames = 0;
		s.min_priority = 0;
		thresholds(c.drop_ms);
		for (const In &in : c.in)
			packet(in.dts_ms, in.kind, in.priority);
		EXPECT_EQ(queue(), c.queue);
		EXPECT_EQ(s.dropped_frames, c.dropped);
	}
}

TEST_F(FtlQueueTest, CongestionIsFullWhileDropsAreEnforced)
{
	thresholds(1000);
	for (int i = 0; i < 6; i++)
		packet(i * 100, i ? 'P' : 'K', 2);
	// Six packets 100 ms apart stay under the 1000 ms threshold, so the result is a fraction.
	// Raising min_priority by hand then makes it 1.0 with the same packets still queued, which
	// shows that enforced drops outrank the measured fill.
	EXPECT_FLOAT_EQ(ftl_output_info.get_congestion(&s), 0.3f);
	s.min_priority = 3;
	EXPECT_EQ(ftl_output_info.get_congestion(&s), 1.0f);
}

TEST_F(FtlQueueTest, SplitsHeaderAndPacketDataIntoUnits)
{
	const std::vector<uint8_t> sps = {0x67, 0x64, 0x00, 0x1f, 0xac};
	const std::vector<uint8_t> pps = {0x68, 0xee, 0x3c};
	// An AVC configuration record: version, three profile and level bytes, 0xff for four-byte unit
	// lengths, 0xe1 for one SPS, and its length of 5 in two bytes. The PPS follows with a count of
	// 1 and a length of 3.
	std::vector<uint8_t> header = {1, 0x64, 0x00, 0x1f, 0xff, 0xe1, 0, 5};
	header.insert(header.end(), sps.begin(), sps.end());
	header.insert(header.end(), {1, 0, 3});
	header.insert(header.end(), pps.begin(), pps.end());

	/* Length-prefixed units of the given first bytes and sizes. */
	auto units = [](std::vector<std::pair<uint8_t, int>> list) {
		std::vector<uint8_t> out;
		for (auto &u : list) {
			// The upper two length bytes are fixed at zero, which limits a unit here to 65535
			// bytes. The length includes the first byte, so one less of filler is added below.
			out.insert(out.end(), {0, 0, (uint8_t)(u.second >> 8), (uint8_t)u.second});
			out.push_back(u.first);
			out.insert(out.end(), (size_t)u.second - 1, 0x11);
		}
		return out;
	};
	std::vector<uint8_t> overrun = units({{0x65, 6}});
	// The second length is 0x03e8 = 1000 with three bytes behind it. The intact unit before it
	// must survive and be marked as the end of the frame.
	overrun.insert(overrun.end(), {0, 0, 0x03, 0xe8, 0x41, 0x9a, 0x00});
	// Five units more than the table takes. The hundredth gets the end-of-frame mark although more
	// data follows.
	std::vector<std::pair<uint8_t, int>> many(105, {0x41, 2});
	std::vector<std::string> hundred(99, "2/0");
	hundred.push_back("2/1");

	struct Case {
		const char *what;
		std::vector<uint8_t> data;
		bool header;
		std::vector<std::string> table;
		const char *warning;
	};
	// The low five bits of the first byte give the unit type and bits 5-6 the reference indicator.
	// 0x06, 0x09 and 0x0c have an indicator of 0 and are left out; 0x26 is SEI too, but with an
	// indicator of 1, so it stays. Parameter sets from a header carry no end-of-frame mark. The
	// name in the warnings is '(null)' because the record has no output behind it.
	const Case cases[] = {
	    {"configuration record: both parameter sets", header, true, {"5/0", "3/0"}, nullptr},
	    {"SEI, delimiter and filler left out unless referenced",
	     units({{0x06, 4}, {0x09, 2}, {0x0c, 3}, {0x26, 3}, {0x65, 9}}),
	     false,
	     {"3/0", "9/1"},
	     nullptr},
	    {"a length past the end stops the split",
	     overrun,
	     false,
	     {"6/1"},
	     "[ftl stream: '(null)'] ERROR: got len of 1000 but packet only has 3 left"},
	    {"a hundred units at most", units(many), false, hundred,
	     "[ftl stream: '(null)'] ERROR: cannot "
	     "continue, nalu buffers are full"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		log.clear();
		ftl_stream_split_nalus(&s, c.data.data(), c.data.size(), c.header);
		EXPECT_EQ(table(), c.table);
		if (c.warning) {
			EXPECT_TRUE(log.has(LOG_WARNING, c.warning)) << log.dump();
		}
	}
}

TEST_F(FtlQueueTest, ConnectStatusesGiveStopCodes)
{
	struct Case {
		int status;
		int result;
	};
	// FTLKIT_STREAM_NOT_LIVE gives ZUB_OUTPUT_SUCCESS although no stream is running, so the result
	// alone does not tell whether the connect worked. That is why the loop also looks at active
	// and the thread flags.
	const Case cases[] = {
	    {FTLKIT_BAD_STREAM_KEY, ZUB_OUTPUT_INVALID_STREAM},
	    {FTLKIT_STREAM_NOT_LIVE, ZUB_OUTPUT_SUCCESS},
	    {FTLKIT_INTERNAL_ERROR, ZUB_OUTPUT_DISCONNECTED},
	    {FTLKIT_NO_SOCKET, ZUB_OUTPUT_CONNECT_FAILED},
	    {FTLKIT_HOST_NOT_FOUND, ZUB_OUTPUT_CONNECT_FAILED},
	    {FTLKIT_CONNECT_FAILED, ZUB_OUTPUT_CONNECT_FAILED},
	    {FTLKIT_HANDSHAKE_FAILED, ZUB_OUTPUT_CONNECT_FAILED},
	    {FTLKIT_INGEST_CLOSED, ZUB_OUTPUT_CONNECT_FAILED},
	    {FTLKIT_INGEST_NOT_FOUND, ZUB_OUTPUT_CONNECT_FAILED},
	    {FTLKIT_LINK_LOST, ZUB_OUTPUT_CONNECT_FAILED},
	    {FTLKIT_BAD_PARAMETER, ZUB_OUTPUT_ERROR},
	    {9, ZUB_OUTPUT_ERROR},
	    {18, ZUB_OUTPUT_ERROR},
	};
	// A connect needs a non-empty path; the end of this test shows that an empty one is turned
	// down with ZUB_OUTPUT_BAD_PATH.
	dstr_copy(&s.path, "127.0.0.1:1");
	struct ftlkit_params params = {};
	params.ingest_host = s.path.array;
	params.stream_key = "key";
	params.video_codec = FTLKIT_VIDEO_H264;
	params.audio_codec = FTLKIT_AUDIO_OPUS;
	ASSERT_EQ(ftlkit_create(&s.ftl_handle, &params), FTLKIT_OK);
	// SetUp made the record active; it is cleared so that the check in the loop can tell whether a
	// failed connect sets it.
	s.active = false;

	for (const Case &c : cases) {
		SCOPED_TRACE(c.status);
		log.clear();
		ftlkit_script_connect_status(c.status);
		EXPECT_EQ(ftl_stream_try_connect(&s), c.result);
		EXPECT_FALSE(s.active);
		// A failed connect must not leave a thread marked as joinable, since nothing was started
		// that a later stop could join.
		EXPECT_FALSE(s.status_thread_joinable);
		EXPECT_FALSE(s.send_thread_joinable);
		// The refused key is logged as an error with a text of its own; the other statuses share
		// one warning that quotes the kit's text and number.
		if (c.status == FTLKIT_BAD_STREAM_KEY) {
			EXPECT_TRUE(log.has(LOG_ERROR, "Invalid Key (invalid stream key)"));
		} else {
			const std::string line =
			    std::string("[ftl stream: '(null)'] Ingest connect "
					"failed with: ") +
			    ftlkit_status_text(c.status) + " (" + std::to_string(c.status) + ")";
			EXPECT_TRUE(log.has(LOG_WARNING, line)) << log.dump();
		}
	}

	dstr_free(&s.path);
	log.clear();
	EXPECT_EQ(ftl_stream_try_connect(&s), ZUB_OUTPUT_BAD_PATH);
	EXPECT_TRUE(log.has(LOG_WARNING, "[ftl stream: '(null)'] URL is empty"));
}

TEST_F(FtlQueueTest, StatusThreadRelaysMessagesUntilADisconnect)
{
	struct Case {
		const char *what;
		int reason;
		bool disconnected; /* the send thread is told to end */
	};
	const Case cases[] = {
	    {"requested", FTLKIT_REASON_REQUESTED, false},
	    {"unexpected", FTLKIT_REASON_UNEXPECTED, true},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		log.clear();
		// The drop count and the last NACK count carry over between messages, so each case has to
		// start both from zero.
		s.dropped_frames = 0;
		s.last_nack_count = 0;
		s.disconnected = false;
		struct ftlkit_params params = {};
		params.ingest_host = "127.0.0.1";
		params.stream_key = "key";
		params.video_codec = FTLKIT_VIDEO_H264;
		params.audio_codec = FTLKIT_AUDIO_OPUS;
		ASSERT_EQ(ftlkit_create(&s.ftl_handle, &params), FTLKIT_OK);

		std::vector<struct ftlkit_message> script;
		struct ftlkit_message m = {};
		m.kind = FTLKIT_MSG_LOG;
		m.u.log.level = 3;
		strcpy(m.u.log.text, "kit says hello");
		script.push_back(m);
		// NACK requests are running totals, and the increase is what counts as dropped: 4 and then
		// 6 more make 10, not 14. The rate is 500 packets in 5000 ms, or 100 per second.
		for (int nacks : {4, 10}) {
			m = {};
			m.kind = FTLKIT_MSG_PACKET_STATS;
			m.u.packet_stats.period_ms = 5000;
			m.u.packet_stats.packets_sent = 500;
			m.u.packet_stats.nack_requests = nacks;
			script.push_back(m);
		}
		m = {};
		m.kind = FTLKIT_MSG_INSTANT_PACKET_STATS;
		// In order: lowest, highest and average transmit delay, then the same three for the round
		// trip.
		m.u.instant_stats = {1, 9, 4, 20, 40, 25};
		script.push_back(m);
		m = {};
		m.kind = FTLKIT_MSG_VIDEO_STATS;
		// 30 frames in 1000 ms are 30 fps, and 250000 bytes are 2000000 bits in that second, or
		// 2000 kbps, the same for queued and sent.
		m.u.video_stats = {1000, 30, 30, 250000, 250000, 0, 40000};
		script.push_back(m);
		m = {};
		m.kind = 5;
		script.push_back(m);
		m = {};
		m.kind = FTLKIT_MSG_EVENT;
		m.u.event.kind = 1; /* not a disconnect: ignored */
		script.push_back(m);
		// The message kind is still FTLKIT_MSG_EVENT from the ignored event. This has to be the
		// last message, because the disconnect is what ends the thread.
		m.u.event.kind = FTLKIT_EVENT_DISCONNECTED;
		m.u.event.reason = c.reason;
		m.u.event.error_code = FTLKIT_LINK_LOST;
		script.push_back(m);
		for (const auto &message : script)
			ftlkit_script_message(&s.ftl_handle, &message);

		// The whole script is queued before the thread starts, so no timing is involved, and join
		// returns once the disconnect has been handled.
		std::thread status(ftl_stream_status_thread, &s);
		status.join();

		EXPECT_TRUE(log.has(LOG_INFO, "[3] kit says hello"));
		EXPECT_EQ(s.dropped_frames, 10) << "NACK requests count as dropped frames";
		EXPECT_TRUE(log.has(LOG_INFO, "Avg packet send per second 100.0, total nack "
					      "requests 10"));
		EXPECT_TRUE(log.has(LOG_INFO, "avg transmit delay 4ms (min: 1, max: 9), avg rtt "
					      "25ms (min: 20, max: 40)"));
		EXPECT_TRUE(log.has(LOG_DEBUG, "Queue an average of 30.00 fps (2000.0 kbps), sent "
					       "an average of 30.00 fps (2000.0 kbps), queue "
					       "fullness 0, max frame size 40000"));
		EXPECT_TRUE(log.has(LOG_DEBUG, "Status:  Got Status message of type 5"));
		EXPECT_TRUE(log.has(LOG_INFO, "[ftl stream: '(null)'] Disconnected from ingest "
					      "with reason: the link to the ingest was lost"));
		EXPECT_EQ(s.disconnected.load(), c.disconnected);
		EXPECT_EQ(log.has(LOG_WARNING, "Reconnecting to Ingest"), c.disconnected);
		// The two endings differ: a requested disconnect logs the normal exit, while an unexpected
		// one sets disconnected and warns about reconnecting instead.
		EXPECT_EQ(log.has(LOG_DEBUG, "status_thread:  Exited"), !c.disconnected);
		if (c.disconnected) {
			// Waits for the post that goes with an unexpected disconnect; without that post the
			// test would hang here and not fail.
			EXPECT_EQ(os_sem_wait(s.send_sem), 0) << "the send thread was woken";
		}
		// Each pass creates its own kit in the same handle, so this one has to go before the next
		// begins.
		ftlkit_destroy(&s.ftl_handle);
	}
}
