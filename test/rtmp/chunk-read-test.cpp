/* Reading chunks into messages: header formats, extended timestamps, chunk stream ids,
 * acknowledgements, and the limits on what a server can make the client hold. */
#include "client-fixture.h"
#include "hex-bytes.h"

#include <algorithm>
#include <map>
#include <thread>

namespace
{

// What one message should decode to: chunk stream id, message type, absolute timestamp in
// milliseconds and body length.
struct Want {
	int csid;
	int type;
	uint32_t ts;
	uint32_t len;
};

struct ReadCase {
	const char *what;
	const char *hex;
	std::vector<Want> messages;
};

// The top two bits of the first byte are the format and the low six the chunk stream: 0x44 is
// format 1 on stream 4. Low bits of 0 add one byte to 64 (00 06 is 70), and low bits of 1 add two,
// low byte first: 01 50 01 is 64 + 80 + 256 = 400. Formats 1 and 2 carry deltas and format 3
// repeats the last, so 1000 grows by 40 each time. A timestamp field of ffffff moves the value to
// four extra bytes, which format 3 then carries too: 0x1000000 + 0x10.
const ReadCase read_cases[] = {
    {"format 0", "03 0003e8 000004 14 00000000 02000161", {{3, 20, 1000, 4}}},
    {"formats 0 1 2 3 add deltas",
     "04 0003e8 000002 09 01000000 aabb"
     "44 000028 000002 09 ccdd"
     "84 000028 eeff"
     "c4 1122",
     {{4, 9, 1000, 2}, {4, 9, 1040, 2}, {4, 9, 1080, 2}, {4, 9, 1120, 2}}},
    {"extended timestamp, then format 3 reads another",
     "05 ffffff 000001 08 01000000 01000000 aa"
     "c5 00000010 bb",
     {{5, 8, 0x1000000, 1}, {5, 8, 0x1000010, 1}}},
    {"timestamp of exactly 0xffffff",
     "06 ffffff 000001 08 01000000 00ffffff aa",
     {{6, 8, 0xffffff, 1}}},
    {"chunk stream 70", "00 06 000010 000001 12 00000000 aa", {{70, 18, 16, 1}}},
    {"chunk stream 400", "01 50 01 000010 000001 12 00000000 aa", {{400, 18, 16, 1}}},
    {"chunk stream 319 and 320",
     "00 ff 000001 000001 12 00000000 aa 01 00 01 000002 000001 12 00000000 bb",
     {{319, 18, 1, 1}, {320, 18, 2, 1}}},
};

} // namespace

TEST(RtmpChunkRead, HeaderTable)
{
	for (const ReadCase &c : read_cases) {
		SCOPED_TRACE(c.what);
		PairedClient pc;
		RtmpLogCapture log;
		ASSERT_TRUE(pc.far->write_all(hex_bytes(c.hex)));
		for (const Want &w : c.messages) {
			RTMPPacket p = {};
			ASSERT_TRUE(pc.read(p));
			EXPECT_EQ(p.m_nChannel, w.csid);
			EXPECT_EQ(p.m_nMsgType, w.type);
			EXPECT_EQ(p.m_nTime, w.ts);
			EXPECT_EQ(p.m_nBodyLen, w.len);
			RTMPPacket_FreeBody(&p);
		}
	}
}

// The 300 bytes travel as chunks of 128, 128 and 44. RTMP_ReadPacket returns after each chunk, and
// only the third makes the packet ready.
TEST(RtmpChunkRead, LongMessageCompletesOnLastChunk)
{
	PairedClient pc;
	std::string body(300, 'm');
	// Has to equal the chunk size the client reads with, which is 128 until a chunk size message
	// changes it.
	pc.far->out_chunk = 128;
	ASSERT_TRUE(pc.far->send_message(4, 9, 1, 500, body));

	RTMPPacket p = {};
	std::vector<bool> ready;
	for (int i = 0; i < 3; i++) {
		ASSERT_TRUE(RTMP_ReadPacket(&pc.r, &p));
		ready.push_back(RTMPPacket_IsReady(&p));
	}
	EXPECT_EQ(ready, (std::vector<bool>{false, false, true}));
	EXPECT_EQ(p.m_nTime, 500u);
	EXPECT_EQ(std::string(p.m_pBody, p.m_nBodyLen), body);
	RTMPPacket_FreeBody(&p);
}

TEST(RtmpChunkRead, ChunkSizeChange)
{
	struct {
		const char *what;
		uint32_t size;
		bool stays_open;
		int32_t in_chunk;
	} cases[] = {
	    {"grow", 4096, true, 4096},
	    {"one byte", 1, true, 1},
	    {"zero ends the connection", 0, false, 128},
	    {"negative ends the connection", 0x80000000u, false, 128},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		PairedClient pc;
		RtmpLogCapture log;
		std::string body = hex_bytes("00000000");
		// The size is sent big-endian, so 4096 becomes 00 00 10 00. 0x80000000 has the sign bit
		// set and reads as a negative int32.
		body[0] = (char)(c.size >> 24), body[1] = (char)(c.size >> 16);
		body[2] = (char)(c.size >> 8), body[3] = (char)c.size;
		ASSERT_TRUE(pc.far->send_message(2, 1, 0, 0, body));
		RTMPPacket p = {};
		ASSERT_TRUE(pc.read(p));
		// The return value is 0 even for sizes that end the connection, so the outcome has to be
		// read from RTMP_IsOpen.
		EXPECT_EQ(RTMP_ClientPacket(&pc.r, &p), 0);
		RTMPPacket_FreeBody(&p);
		EXPECT_EQ(RTMP_IsOpen(&pc.r), c.stays_open);
		if (c.stays_open) {
			EXPECT_EQ(pc.r.m_nInChunk, c.in_chunk);
		}
	}
}

// Type 5 sets the server window and type 6 the peer bandwidth, whose optional fifth byte is the
// limit type; without it the limit type becomes 255. Bodies under four bytes must leave the
// initial values of 2500000, 2500000 and 2 alone.
TEST(RtmpChunkRead, WindowAndPeerBandwidthMessages)
{
	struct {
		const char *what;
		int type;
		const char *body;
		int32_t window;
		int32_t peer;
		uint8_t limit;
	} cases[] = {
	    {"window", 5, "00 10 00 00", 0x100000, 2500000, 2},
	    {"short window ignored", 5, "00 10", 2500000, 2500000, 2},
	    {"peer with limit type", 6, "00 20 00 00 01", 2500000, 0x200000, 1},
	    {"peer without limit type", 6, "00 20 00 00", 2500000, 0x200000, 255},
	    {"short peer ignored", 6, "00 20 00", 2500000, 2500000, 2},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		PairedClient pc;
		ASSERT_TRUE(pc.far->send_message(2, (uint8_t)c.type, 0, 0, hex_bytes(c.body)));
		RTMPPacket p = {};
		ASSERT_TRUE(pc.read(p));
		EXPECT_EQ(RTMP_ClientPacket(&pc.r, &p), 0);
		RTMPPacket_FreeBody(&p);
		EXPECT_EQ(pc.r.m_nServerWindow, c.window);
		EXPECT_EQ(pc.r.m_nPeerBandwidth, c.peer);
		EXPECT_EQ(pc.r.m_nPeerLimitType, c.limit);
	}
}

TEST(RtmpChunkRead, NewHeaderDropsPartialBody)
{
	/* A 300-byte message stops after its first chunk; a new format 0 or 1 header on the
	 * same chunk stream starts a 10-byte message that must arrive intact. */
	for (const char *next : {"04 000001 00000a 09 01000000", "44 000001 00000a 09"}) {
		SCOPED_TRACE(next);
		PairedClient pc;
		std::string bytes =
		    hex_bytes("04 000000 00012c 09 01000000") + std::string(128, 'a');
		bytes += hex_bytes(next) + std::string(10, 'b');
		ASSERT_TRUE(pc.far->write_all(bytes));
		RTMPPacket p = {};
		ASSERT_TRUE(pc.read(p));
		EXPECT_EQ(p.m_nBodyLen, 10u);
		EXPECT_EQ(std::string(p.m_pBody, p.m_nBodyLen), std::string(10, 'b'));
		RTMPPacket_FreeBody(&p);
		// Both the abandoned 300 bytes and the finished 10 have to leave the count, or repeated
		// restarts would use up the cap on partial messages.
		EXPECT_EQ(pc.r.m_nPartialBytes, 0u);
	}
}

// The cap counts announced lengths, not the 128 bytes received of each. Two messages of 0xffffff
// bytes fit, 33554430 in total, and the third is refused.
TEST(RtmpChunkRead, PartialBodiesHaveATotalCap)
{
	PairedClient pc;
	RtmpLogCapture log;
	/* Messages announcing 16 MiB each, one chunk of each sent, on separate streams. */
	std::string bytes;
	// Overwrites the first header byte with the stream number, giving format 0 on streams 3, 4 and
	// 5.
	for (int cs = 3; cs < 6; cs++)
		bytes += hex_bytes("00 000000 ffffff 09 01000000").replace(0, 1, 1, (char)cs) +
			 std::string(128, 'x');
	ASSERT_TRUE(pc.far->write_all(bytes));
	RTMPPacket p = {};
	EXPECT_TRUE(RTMP_ReadPacket(&pc.r, &p));
	EXPECT_TRUE(RTMP_ReadPacket(&pc.r, &p));
	EXPECT_FALSE(RTMP_ReadPacket(&pc.r, &p));
	EXPECT_TRUE(log.has("partial messages exceed"));
	RTMPPacket_FreeBody(&p);
}

TEST(RtmpChunkRead, BodiesGrowWithTheChunksThatArrive)
{
	/* A message announced at 16 MiB of which two chunks came holds room for about what
	 * came, and two messages whose chunks alternate on two chunk streams, each body
	 * moved many times as it grows, still arrive intact. */
	PairedClient pc;
	ASSERT_TRUE(pc.far->write_all(hex_bytes("03 000000 ffffff 09 01000000") +
				      std::string(128, 'x') + hex_bytes("c3") +
				      std::string(128, 'y')));
	RTMPPacket p = {};
	for (int i = 0; i < 2; i++) {
		ASSERT_TRUE(RTMP_ReadPacket(&pc.r, &p));
		EXPECT_FALSE(RTMPPacket_IsReady(&p));
	}
	// The state of an unfinished message is kept per chunk stream, indexed by its id.
	const RTMPPacket *announced = pc.r.m_lastIn[3];
	ASSERT_NE(announced, nullptr);
	EXPECT_EQ(announced->m_nBodyDone, 256u);
	EXPECT_GE(announced->m_nBodyRoom, 256u);
	EXPECT_LE(announced->m_nBodyRoom, 512u);
	EXPECT_EQ(std::string(announced->m_pBody, 256),
		  std::string(128, 'x') + std::string(128, 'y'));
	EXPECT_EQ(pc.r.m_nPartialBytes, 0xffffffu); /* the announced length counts */

	const size_t len = 20000;
	std::string video(len, 0), audio(len, 0);
	// The two patterns differ, so a chunk stored in the other stream's body would show up in the
	// comparison.
	for (size_t i = 0; i < len; i++) {
		video[i] = (char)(i * 7);
		audio[i] = (char)(i * 13 + 1);
	}
	std::string bytes;
	for (size_t at = 0; at < len; at += 128) {
		// 20000 is 156 chunks of 128 bytes and a last one of 32. Only the first chunk has a full
		// header, and c4 and c5 continue streams 4 and 5.
		size_t n = std::min<size_t>(128, len - at);
		bytes += hex_bytes(at ? "c4" : "04 000000 004e20 09 01000000") +
			 video.substr(at, n);
		bytes += hex_bytes(at ? "c5" : "05 000000 004e20 08 01000000") +
			 audio.substr(at, n);
	}
	ASSERT_TRUE(pc.far->write_all(bytes));
	std::map<int, std::string> got;
	while (got.size() < 2) {
		ASSERT_TRUE(RTMP_ReadPacket(&pc.r, &p));
		if (RTMPPacket_IsReady(&p)) {
			EXPECT_EQ(p.m_nBodyRoom, p.m_nBodyLen);
			got[p.m_nChannel] = std::string(p.m_pBody, p.m_nBodyLen);
			// The same packet is used for the next read, so the finished body is released first.
			RTMPPacket_FreeBody(&p);
		}
	}
	EXPECT_TRUE(got[4] == video);
	EXPECT_TRUE(got[5] == audio);
	// Both finished messages are off the count, while the one on stream 3 is still waiting for its
	// remaining bytes.
	EXPECT_EQ(pc.r.m_nPartialBytes, 0xffffffu);
}

TEST(RtmpChunkRead, AcknowledgesAfterOneTenthOfPeerBandwidth)
{
	PairedClient pc;
	pc.r.m_bSendAcks = true;
	std::string body(100000, 'v');
	// Writing needs its own thread: 300000 bytes can exceed what the socket pair buffers, and a
	// single thread would then block before it read anything.
	std::thread writer([&] {
		for (int i = 0; i < 3; i++)
			pc.far->send_message(4, 9, 1, (uint32_t)(i * 40), body);
	});
	bool all_read = true;
	for (int i = 0; i < 3 && all_read; i++) {
		RTMPPacket p = {};
		all_read = pc.read(p);
		RTMPPacket_FreeBody(&p);
	}
	// Joined before the assertion, because returning with a joinable thread would terminate the
	// program.
	writer.join();
	ASSERT_TRUE(all_read);

	peer::Message ack;
	ASSERT_TRUE(pc.far->read_message(ack));
	EXPECT_EQ(ack.type, 3);
	EXPECT_EQ(ack.csid, 2);
	ASSERT_EQ(ack.body.size(), 4u);
	uint32_t total = peer::be32(ack.body, 0);
	// A tenth of the initial 2500000 is 250000. The total is tested as chunks arrive, so the
	// acknowledgement goes out at most one 128-byte chunk past that point.
	EXPECT_GT(total, 250000u);
	EXPECT_LE(total, 250000u + 128u);
	EXPECT_EQ((int32_t)total, pc.r.m_nBytesAcked);
}

TEST(RtmpChunkRead, PeerCloseEndsOpenStream)
{
	PairedClient pc;
	RtmpLogCapture log;
	pc.far->close_now();
	EXPECT_FALSE(RTMP_OpenStream(&pc.r, 0));
	EXPECT_FALSE(RTMP_IsOpen(&pc.r));
}

TEST(RtmpChunkRead, PingIsAnswered)
{
	PairedClient pc;
	RtmpLogCapture log;
	// User control event 6 is a ping with a four-byte timestamp. The answer is event 7 with the
	// same four bytes.
	ASSERT_TRUE(pc.far->send_message(2, 4, 0, 0, hex_bytes("0006 12345678")));
	RTMPPacket p = {};
	ASSERT_TRUE(pc.read(p));
	EXPECT_EQ(RTMP_ClientPacket(&pc.r, &p), 0);
	RTMPPacket_FreeBody(&p);
	peer::Message pong;
	ASSERT_TRUE(pc.far->read_message(pong));
	EXPECT_EQ(pong.type, 4);
	EXPECT_EQ(to_hex(pong.body), "00 07 12 34 56 78");
}

TEST(RtmpChunkRead, ConnectionEndingInsideAMessage)
{
	/* The peer closes in the middle of a continuation chunk: the read fails, the
	 * connection ends, and the caller's packet holds nothing that is freed twice. */
	struct {
		const char *what;
		std::string bytes;
	} cases[] = {
	    {"inside a continuation", hex_bytes("04 000000 00012c 09 01000000") +
					  std::string(128, 'a') + hex_bytes("c4") +
					  std::string(10, 'b')},
	    {"inside a continuation header", hex_bytes("04 000000 00012c 09 01000000") +
						 std::string(128, 'a') + hex_bytes("44 00")},
	    {"inside a first chunk",
	     hex_bytes("04 000000 00012c 09 01000000") + std::string(20, 'a')},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		PairedClient pc;
		RtmpLogCapture log;
		ASSERT_TRUE(pc.far->write_all(c.bytes));
		pc.far->close_now();
		RTMPPacket p = {};
		// The announced 300 bytes never arrive in full, so successful reads may only yield
		// unfinished packets until the close makes one fail.
		while (RTMP_ReadPacket(&pc.r, &p))
			EXPECT_FALSE(RTMPPacket_IsReady(&p));
		RTMPPacket_FreeBody(&p);
		EXPECT_FALSE(RTMP_IsOpen(&pc.r));
		EXPECT_EQ(pc.r.m_nPartialBytes, 0u);
	}
}
