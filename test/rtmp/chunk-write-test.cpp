/* Sending messages as chunks: header compression, chunk stream ids, extended timestamps,
 * FLV tags through RTMP_Write, the send hook, and the channel table at the end of a
 * connection. */
#include "client-fixture.h"
#include "hex-bytes.h"

#include <cerrno>
#include <functional>
#include <sys/time.h>

namespace
{

struct Send {
	int fmt;
	int csid;
	uint8_t type;
	uint32_t ts;
	uint32_t len;
};

/* Sends one message and returns the raw bytes of its first chunk header and body. */
std::string send_raw(PairedClient &pc, const Send &s)
{
	RTMPPacket p = {};
	p.m_nHeaderKind = (uint8_t)s.fmt;
	p.m_nChannel = s.csid;
	p.m_nMsgType = s.type;
	p.m_nTime = s.ts;
	p.m_nMsgStream = 1;
	RTMPPacket_AllocBody(&p, s.len);
	memset(p.m_pBody, 0x5a, s.len);
	p.m_nBodyLen = s.len;
	EXPECT_TRUE(RTMP_SendPacket(&pc.r, &p, false));
	RTMPPacket_FreeBody(&p);
	return "";
}

} // namespace

TEST(RtmpChunkWrite, HeaderCompressionSequence)
{
	struct Step {
		Send send;
		int wire_format;
		uint32_t ts;
	} steps[] = {
	    {{0, 4, 9, 0, 10}, 0, 0},
	    {{1, 4, 9, 40, 10}, 2, 40},   /* same size and type: delta only */
	    {{1, 4, 9, 80, 10}, 2, 80},   /* delta 40 against the last timestamp */
	    {{1, 4, 9, 120, 12}, 1, 120}, /* size changed */
	    {{1, 4, 8, 160, 12}, 1, 160}, /* type changed */
	    {{0, 4, 9, 200, 12}, 0, 200}, /* format 0 is never compressed */
	    {{1, 4, 9, 200, 12}, 3, 200}, /* same size, type and timestamp: no header */
	};
	PairedClient pc;
	for (const Step &s : steps) {
		send_raw(pc, s.send);
		peer::Message m;
		ASSERT_TRUE(pc.far->read_message(m));
		ASSERT_EQ(m.formats.size(), 1u);
		EXPECT_EQ(m.formats[0], s.wire_format) << "ts " << s.send.ts;
		/* A format-3 message is taken by readers as repeating the last delta, so
		 * only the earlier timestamps are compared. */
		if (s.wire_format != 3) {
			EXPECT_EQ(m.timestamp, s.ts);
		}
		EXPECT_EQ(m.body.size(), s.send.len);
	}
}

TEST(RtmpChunkWrite, BasicHeaderAndExtendedTimestampBytes)
{
	struct {
		const char *what;
		Send send;
		const char *header; /* hex of the first chunk's header */
	} cases[] = {
	    {"id 3", {0, 3, 20, 0, 1}, "03 000000 000001 14 01000000"},
	    {"id 63", {0, 63, 20, 0, 1}, "3f 000000 000001 14 01000000"},
	    {"id 64", {0, 64, 20, 0, 1}, "00 00 000000 000001 14 01000000"},
	    {"id 70", {0, 70, 20, 0, 1}, "00 06 000000 000001 14 01000000"},
	    {"id 319", {0, 319, 20, 0, 1}, "00 ff 000000 000001 14 01000000"},
	    {"id 320", {0, 320, 20, 0, 1}, "01 00 01 000000 000001 14 01000000"},
	    {"id 400", {0, 400, 20, 0, 1}, "01 50 01 000000 000001 14 01000000"},
	    {"ts below the marker", {0, 4, 9, 0xfffffe, 1}, "04 fffffe 000001 09 01000000"},
	    {"ts exactly the marker",
	     {0, 4, 9, 0xffffff, 1},
	     "04 ffffff 000001 09 01000000 00ffffff"},
	    {"ts above the marker",
	     {0, 4, 9, 0x12345678, 1},
	     "04 ffffff 000001 09 01000000 12345678"},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		PairedClient pc;
		send_raw(pc, c.send);
		std::string want = hex_bytes(c.header);
		std::string got(want.size() + 1, '\0');
		ASSERT_TRUE(pc.far->read_exact(&got[0], got.size()));
		EXPECT_EQ(to_hex(got.substr(0, want.size())), to_hex(want));
		EXPECT_EQ((uint8_t)got.back(), 0x5a);
	}
}

TEST(RtmpChunkWrite, ContinuationChunks)
{
	struct {
		const char *what;
		int csid;
		uint32_t ts;
		const char *cont; /* continuation basic header */
		size_t header;    /* first header size */
	} cases[] = {
	    {"small id", 4, 100, "c4", 12},
	    {"two-byte id", 70, 100, "c0 06", 13},
	    {"three-byte id", 400, 100, "c1 50 01", 14},
	    /* Each continuation repeats the extended timestamp: a reader (nginx-rtmp, and this
	     * client's own) reads one after a format-3 header once the message's was extended. */
	    {"extended timestamp on every chunk", 4, 0x1000000, "c4 01 00 00 00", 16},
	    {"extended timestamp after a two-byte id", 70, 0x1000000, "c0 06 01 00 00 00", 17},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		PairedClient pc;
		pc.r.m_nOutChunk = 100;
		RTMPPacket p = {};
		p.m_nChannel = c.csid;
		p.m_nMsgType = 9;
		p.m_nTime = c.ts;
		RTMPPacket_AllocBody(&p, 250);
		for (int i = 0; i < 250; i++)
			p.m_pBody[i] = (char)i;
		p.m_nBodyLen = 250;
		ASSERT_TRUE(RTMP_SendPacket(&pc.r, &p, false));
		/* The body is left as it was, though continuation headers went in front. */
		for (int i = 0; i < 250; i++)
			ASSERT_EQ(p.m_pBody[i], (char)i);
		RTMPPacket_FreeBody(&p);

		std::string cont = hex_bytes(c.cont);
		size_t total = c.header + 250 + 2 * cont.size();
		std::string got(total, '\0');
		ASSERT_TRUE(pc.far->read_exact(&got[0], total));
		EXPECT_EQ(got.substr(c.header + 100, cont.size()), cont);
		EXPECT_EQ(got.substr(c.header + 200 + cont.size(), cont.size()), cont);
		EXPECT_EQ((uint8_t)got[c.header + 100 + cont.size()], 100);
		EXPECT_EQ((uint8_t)got[total - 1], 249);
	}
}

namespace
{

std::string flv_tag(uint8_t type, uint32_t ts, const std::string &data)
{
	std::string t;
	t += (char)type;
	t += (char)(data.size() >> 16), t += (char)(data.size() >> 8), t += (char)data.size();
	t += (char)(ts >> 16), t += (char)(ts >> 8), t += (char)ts, t += (char)(ts >> 24);
	t += std::string(3, '\0');
	t += data;
	uint32_t prev = (uint32_t)(11 + data.size());
	t += (char)(prev >> 24), t += (char)(prev >> 16), t += (char)(prev >> 8), t += (char)prev;
	return t;
}

const std::string flv_header = hex_bytes("46 4c 56 01 05 00 00 00 09 00 00 00 00");

} // namespace

TEST(RtmpWrite, FlvTagsBecomeMessages)
{
	std::string meta = flv_tag(18, 0, "meta-data");
	std::string video0 = flv_tag(9, 0, std::string(300, 'k'));
	std::string video1 = flv_tag(9, 40, std::string(20, 'p'));
	std::string audio = flv_tag(8, 0x1000023, std::string(7, 'a'));

	struct Call {
		std::string bytes;
		int result; /* -2: the whole size */
	};
	struct {
		const char *what;
		std::vector<Call> calls;
		std::vector<std::pair<uint8_t, uint32_t>> messages; /* type, timestamp */
		std::vector<int> formats;
	} cases[] = {
	    {"file header and one tag", {{flv_header + meta, -2}}, {{18, 0}}, {0}},
	    {"too short", {{std::string(10, 'x'), 0}}, {}, {}},
	    {"two tags in one call", {{video0 + video1, -2}}, {{9, 0}, {9, 40}}, {0, 1}},
	    {"tag split over three calls",
	     {{video0.substr(0, 20), -2}, {video0.substr(20, 200), -2}, {video0.substr(220), -2}},
	     {{9, 0}},
	     {0}},
	    {"timestamp upper byte", {{audio, -2}}, {{8, 0x1000023}}, {1}},
	    {"tag then a fragment of the next header",
	     {{video1 + video0.substr(0, 6), (int)video1.size()}},
	     {{9, 40}},
	     {1}},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		PairedClient pc;
		pc.r.m_nOutChunk = 4096;
		pc.far->in_chunk = 4096;
		pc.r.m_link.streamCount = 1;
		pc.r.m_link.streamList[0].streamId = 7;
		for (const Call &call : c.calls) {
			int want = call.result == -2 ? (int)call.bytes.size() : call.result;
			EXPECT_EQ(RTMP_Write(&pc.r, call.bytes.data(), (int)call.bytes.size(), 0),
				  want);
		}
		for (size_t i = 0; i < c.messages.size(); i++) {
			peer::Message m;
			ASSERT_TRUE(pc.far->read_message(m));
			EXPECT_EQ(m.type, c.messages[i].first);
			EXPECT_EQ(m.timestamp, c.messages[i].second);
			EXPECT_EQ(m.csid, 4);
			EXPECT_EQ(m.formats[0], c.formats[i]);
			if (m.formats[0] == 0) {
				EXPECT_EQ(m.msid, 7u); /* only format 0 carries the stream id */
			}
		}
		peer::Message extra;
		EXPECT_FALSE(pc.far->read_message(extra, 50));
		pc.r.m_link.streamCount = 0;
	}
}

namespace
{

struct HookLog {
	std::string bytes;
	int calls = 0;
};

int record_hook(RTMPSockBuf *, const char *data, int len, void *param)
{
	HookLog *log = (HookLog *)param;
	log->bytes.append(data, (size_t)len);
	log->calls++;
	return len;
}

} // namespace

TEST(RtmpWrite, SendHookThenDisconnectClearsIt)
{
	PairedClient pc;
	HookLog hook;
	pc.r.m_bSendHook = true;
	pc.r.m_sendHook = record_hook;
	pc.r.m_sendHookParam = &hook;
	pc.r.m_nBindAddrLen = 16;
	pc.r.m_bindAddr.ss_family = AF_INET;
	ASSERT_TRUE(RTMP_SendControl(&pc.r, 6, 42, 0));
	EXPECT_EQ(hook.calls, 1);
	EXPECT_EQ(hook.bytes.size(), 8u + 6u);

	RTMP_Disconnect(&pc.r);
	EXPECT_FALSE(pc.r.m_bSendHook);
	EXPECT_EQ(pc.r.m_sendHook, nullptr);
	EXPECT_EQ(pc.r.m_sendHookParam, nullptr);
	EXPECT_EQ(pc.r.m_nBindAddrLen, 0);
	EXPECT_EQ(pc.r.m_bindAddr.ss_family, 0);
}

namespace
{

/* Takes `accept` writes whole, then fails as a reset connection does. */
int failing_hook(RTMPSockBuf *, const char *, int len, void *param)
{
	int *accept = (int *)param;
	if ((*accept)-- > 0)
		return len;
	errno = EPIPE;
	return -1;
}

} // namespace

TEST(RtmpWrite, FailedSendRecordsErrorAndDisconnects)
{
	struct {
		const char *what;
		bool peer_gone;
		int accepted_writes; /* before the hook fails; unused when peer_gone */
		size_t body;
	} cases[] = {
	    {"peer gone before the first chunk", true, 0, 64},
	    /* The disconnect frees the message being sent while its chunks go out. */
	    {"failure on a continuation chunk", false, 1, 300},
	    {"failure on the last of three chunks", false, 2, 300},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		PairedClient pc;
		RtmpLogCapture log;
		int accept = c.accepted_writes;
		if (c.peer_gone) {
			pc.far->close_now();
		} else {
			pc.r.m_bSendHook = true;
			pc.r.m_sendHook = failing_hook;
			pc.r.m_sendHookParam = &accept;
		}
		std::string tag = flv_tag(9, 0, std::string(c.body, 'v'));
		EXPECT_EQ(RTMP_Write(&pc.r, tag.data(), (int)tag.size(), 0), -1);
		EXPECT_EQ(pc.r.m_nLastError, 10054); /* EPIPE maps to a reset connection */
		EXPECT_FALSE(RTMP_IsOpen(&pc.r));
		EXPECT_EQ(pc.r.m_writePacket.m_pBody, nullptr);
		if (!c.peer_gone) {
			EXPECT_EQ(accept, -1) << "every chunk before the failing one was written";
		}
	}
}

/* Every way a connection ends leaves no outgoing channel table behind: the table grows
 * with the first message on each chunk stream and is freed by the disconnect, and a
 * closed connection grows none (nothing would free it). */
TEST(RtmpWrite, EveryEndOfAConnectionFreesTheChannelTable)
{
	struct {
		const char *what;
		std::function<void(PairedClient &)> end;
	} cases[] = {
	    {"the client disconnects", [](PairedClient &pc) { RTMP_Disconnect(&pc.r); }},
	    {"the peer is gone when a message is sent",
	     [](PairedClient &pc) {
		     pc.far->close_now();
		     EXPECT_FALSE(RTMP_SendControl(&pc.r, 0, 1, 0));
	     }},
	    {"the peer closes while the stream opens",
	     [](PairedClient &pc) {
		     pc.far->close_now();
		     EXPECT_FALSE(RTMP_OpenStream(&pc.r, 0));
	     }},
	    {"the stream does not open in time",
	     [](PairedClient &pc) {
		     struct timeval tv = {0, 100000};
		     setsockopt(pc.r.m_sock.sb_socket, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
		     EXPECT_FALSE(RTMP_OpenStream(&pc.r, 0));
	     }},
	    {"a message sent after the end",
	     [](PairedClient &pc) {
		     RTMP_Disconnect(&pc.r);
		     RTMPPacket p = {};
		     char body[RTMP_MAX_HEADER_SIZE + 4] = {};
		     p.m_nHeaderKind = RTMP_PACKET_SIZE_MEDIUM;
		     p.m_nChannel = 7;
		     p.m_nMsgType = RTMP_PACKET_TYPE_CONTROL;
		     p.m_pBody = body + RTMP_MAX_HEADER_SIZE;
		     p.m_nBodyLen = 4;
		     EXPECT_FALSE(RTMP_SendPacket(&pc.r, &p, false));
	     }},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		PairedClient pc;
		RtmpLogCapture log;
		/* A message on chunk stream 2 and one on 7, as a publisher's commands and
		 * media use several. */
		send_raw(pc, {1, 2, 5, 0, 4});
		send_raw(pc, {1, 7, 8, 0, 16});
		ASSERT_NE(pc.r.m_lastOut, nullptr);
		ASSERT_GE(pc.r.m_nChannelsOut, 8);
		c.end(pc);
		EXPECT_FALSE(RTMP_IsOpen(&pc.r));
		EXPECT_EQ(pc.r.m_lastOut, nullptr);
		EXPECT_EQ(pc.r.m_nChannelsOut, 0);
	}
}
