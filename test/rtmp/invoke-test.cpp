/* Server commands: status codes, answers without requests, bandwidth checks, pings,
 * close, metadata and the secure token. */
#include "client-fixture.h"
#include "hex-bytes.h"

#include <cstring>

namespace
{

using peer::amf_null;
using peer::amf_num;
using peer::amf_status;
using peer::amf_str;

/* Delivers one command to the client and returns RTMP_ClientPacket's result. */
int deliver(PairedClient &pc, const std::string &body, uint8_t type = 20)
{
	// Sending from the far end and reading it back takes the command through the client's own
	// packet reader before it is handled. The checks are EXPECT because ASSERT cannot be used in a
	// function that returns a value.
	EXPECT_TRUE(pc.far->send_message(3, type, 0, 0, body));
	RTMPPacket p = {};
	EXPECT_TRUE(pc.read(p));
	int ret = RTMP_ClientPacket(&pc.r, &p);
	RTMPPacket_FreeBody(&p);
	return ret;
}

std::string on_status(const std::string &code, const std::string &description)
{
	// The level is "error" even for the codes that mean success, so the cases below depend on the
	// code and not on the level.
	return amf_str("onStatus") + amf_num(0) + amf_null() +
	       amf_status("error", code, description);
}

/* Puts a command into the method-call queue as if the client had sent it. */
void queue_call(PairedClient &pc, const char *name, int txn)
{
	RTMPPacket p = {};
	std::string body = amf_str(name) + amf_num(txn) + amf_null();
	RTMPPacket_AllocBody(&p, (uint32_t)body.size());
	memcpy(p.m_pBody, body.data(), body.size());
	p.m_nBodyLen = (uint32_t)body.size();
	p.m_nChannel = 3;
	p.m_nMsgType = 20;
	// The last argument asks for the call to be queued, which is what later answers are matched
	// against.
	EXPECT_TRUE(RTMP_SendPacket(&pc.r, &p, true));
	RTMPPacket_FreeBody(&p);
	// Takes the call off the far end, so that the next message read there is the client's answer
	// to a delivered command.
	peer::Message m;
	EXPECT_TRUE(pc.far->read_message(m));
}

const char tcurl[] = "rtmp://ingest.example/live";

} // namespace

TEST(RtmpInvoke, StatusCodes)
{
	struct {
		const char *code;
		const char *description;
		int result;
		bool open;
		bool active;
		// Texts that must appear in the log; an empty list checks nothing.
		std::vector<std::string> logs;
	} cases[] = {
	    {"NetStream.Publish.BadName",
	     "bad name",
	     0,
	     false,
	     false,
	     {"rtmp://ingest.example/live:\nNetStream.Publish.BadName (bad name)"}},
	    {"NetStream.Publish.Denied",
	     "",
	     0,
	     false,
	     false,
	     {"rtmp://ingest.example/live:\nNetStream.Publish.Denied"}},
	    {"NetConnection.Connect.InvalidApp", "x", 0, false, false, {}},
	    {"NetStream.Failed", "x", 0, false, false, {}},
	    {"NetStream.Publish.Start", "", 0, true, true, {}},
	    {"NetStream.Play.Start", "", 0, true, true, {}},
	    {"NetStream.Play.Complete", "", 2, false, false, {}},
	    {"NetStream.Play.UnpublishNotify", "", 2, false, false, {}},
	    {"NetStream.Something.New",
	     "what",
	     0,
	     true,
	     false,
	     {"Unhandled: rtmp://ingest.example/live:\nNetStream.Something.New",
	      "Description: what"}},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.code);
		PairedClient pc;
		pc.r.m_link.tcUrl = TEXTREF_C(tcurl);
		// The call has transaction 5 while the status carries 0, so the publish that Publish.Start
		// removes cannot have been found by its number.
		queue_call(pc, "publish", 5);
		// Capturing starts after the queued call, so only lines from the delivery are searched.
		RtmpLogCapture log;
		EXPECT_EQ(deliver(pc, on_status(c.code, c.description)), c.result);
		EXPECT_EQ(RTMP_IsOpen(&pc.r), c.open);
		EXPECT_EQ((bool)pc.r.m_bStreamActive, c.active);
		for (const std::string &l : c.logs)
			EXPECT_TRUE(log.has(l)) << l;
		if (std::string(c.code) == "NetStream.Publish.Start") {
			EXPECT_EQ(pc.r.m_nCalls, 0); /* the queued publish is answered */
		}
		// tcUrl points at a static array, so it is emptied before pc is destroyed and no teardown
		// sees the borrowed pointer.
		pc.r.m_link.tcUrl = TextRef{nullptr, 0};
	}
}

TEST(RtmpInvoke, StatusLogsKeepSecretsOut)
{
	PairedClient pc;
	static const char secret_tc[] = "rtmp://u:pw@ingest.example/live?token=abc123";
	pc.r.m_link.tcUrl = TEXTREF_C(secret_tc);
	RtmpLogCapture log;
	deliver(pc, on_status("NetStream.Publish.BadName", "no"));
	// User name and password are replaced together by one ***, while the query keeps its parameter
	// name and loses only the value.
	EXPECT_TRUE(
	    log.has("rtmp://***@ingest.example/live?token=***:\nNetStream.Publish.BadName"));
	EXPECT_FALSE(log.has("abc123"));
	EXPECT_FALSE(log.has("pw@"));
	pc.r.m_link.tcUrl = TextRef{nullptr, 0};
}

TEST(RtmpInvoke, ResultsAndQueue)
{
	PairedClient pc;
	RtmpLogCapture log;
	queue_call(pc, "play", 3);
	queue_call(pc, "publish", 4);
	EXPECT_EQ(pc.r.m_nCalls, 2);

	// No queued call has number 9, so the answer is logged and the queue keeps both entries.
	deliver(pc, amf_str("_result") + amf_num(9) + amf_null());
	EXPECT_TRUE(log.has("HandleInvoke, received result id 9.000000 without matching request"));
	EXPECT_EQ(pc.r.m_nCalls, 2);

	// Answers the second entry first: removal must work out of order and leave play at index 0. A
	// result for publish also marks the stream active and counts it.
	deliver(pc, amf_str("_result") + amf_num(4) + amf_null());
	EXPECT_TRUE(log.has("received result for method call <publish>"));
	EXPECT_EQ(pc.r.m_nCalls, 1);
	EXPECT_EQ(std::string(pc.r.m_calls[0].name.ptr), "play");
	EXPECT_TRUE(pc.r.m_bStreamActive);
	EXPECT_EQ(pc.r.m_link.activeStreams, 1);

	// An _error takes its call off the queue just as a _result does.
	deliver(pc, amf_str("_error") + amf_num(3) + amf_null() + amf_status("error", "x", "y"));
	EXPECT_TRUE(log.has("received error for method call <play>"));
	EXPECT_EQ(pc.r.m_nCalls, 0);
}

TEST(RtmpInvoke, BandwidthChecksAndPing)
{
	PairedClient pc;
	RtmpLogCapture log;
	struct Step {
		std::string command;
		const char *reply; /* name of the command the client answers with, or "" */
		// A negative value means the reply's number is not compared.
		double reply_number;
		uint32_t reply_time;
	} steps[] = {
	    {amf_str("onBWDone") + amf_num(0) + amf_null(), "_checkbw", -1, 0},
	    {amf_str("_onbwcheck") + amf_num(7) + amf_null(), "_result", 0, 0},
	    {amf_str("_onbwcheck") + amf_num(8) + amf_null(), "_result", 1, 22},
	    {amf_str("onBWDone") + amf_num(0) + amf_null(), "", 0, 0}, /* already checked */
	    {amf_str("ping") + amf_num(11) + amf_null(), "pong", -1, 44},
	};
	// All steps share one client, so their order matters. The two _onbwcheck replies carry 0 and
	// then 1, and a later onBWDone gets no answer because checks were already counted. The
	// expected times follow that count in steps of 22: 0, 22, then 44 for the ping after two
	// checks.
	for (const Step &s : steps) {
		SCOPED_TRACE(s.reply);
		EXPECT_EQ(deliver(pc, s.command), 0);
		peer::Message m;
		if (!*s.reply) {
			EXPECT_FALSE(pc.far->read_message(m, 50));
			continue;
		}
		ASSERT_TRUE(pc.far->read_message(m));
		peer::Command cmd;
		ASSERT_TRUE(peer::decode_command(m.body, cmd));
		EXPECT_EQ(cmd.name, s.reply);
		if (s.reply_number >= 0) {
			EXPECT_EQ(cmd.numbers, std::vector<double>{s.reply_number});
		}
		EXPECT_EQ(m.timestamp, s.reply_time);
	}
	EXPECT_EQ(pc.r.m_nBwChecks, 2);
	/* _onbwdone clears the queued _checkbw. */
	EXPECT_EQ(pc.r.m_nCalls, 0);
}

TEST(RtmpInvoke, CloseAndMalformed)
{
	struct {
		const char *what;
		// In the undecodable case the method name is followed by 04, the reserved movieclip marker
		// of AMF0, so decoding fails after a valid string.
		std::string body;
		bool open;
		// Null means that no log text is required.
		const char *log;
	} cases[] = {
	    {"close", amf_str("close") + amf_num(0) + amf_null(), false,
	     "rtmp server requested close"},
	    {"no method string", amf_num(1) + amf_str("x"), true,
	     "HandleInvoke, Sanity failed. no string method in invoke packet"},
	    {"undecodable", amf_str("onStatus") + hex_bytes("04"), true,
	     "HandleInvoke, error decoding invoke packet"},
	    {"unknown method", amf_str("whatever") + amf_num(0), true, nullptr},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		PairedClient pc;
		RtmpLogCapture log;
		EXPECT_EQ(deliver(pc, c.body), 0);
		// Malformed and unknown commands are ignored and leave the connection open; of these cases
		// only close ends it.
		EXPECT_EQ(RTMP_IsOpen(&pc.r), c.open);
		if (c.log) {
			EXPECT_TRUE(log.has(c.log));
		}
	}
}

TEST(RtmpInvoke, MetadataAndAggregates)
{
	// The # prefix makes the helper encode a number, not a string, as the check of m_duration
	// against 12.5 relies on.
	std::string meta =
	    amf_str("onMetaData") + peer::amf_obj({{"duration", "#12.5"}, {"videocodecid", "#7"}});
	std::string other = amf_str("onTextData") + amf_num(1);

	PairedClient pc;
	RtmpLogCapture log;
	// Type 18 is a data message; the result is 1 for onMetaData and 0 for a data message with
	// another name.
	EXPECT_EQ(deliver(pc, meta, 18), 1);
	EXPECT_EQ(pc.r.m_duration, 12.5);
	// Only a video codec id is present, so only the video bit 0x01 is set and not the audio bit
	// 0x04.
	EXPECT_EQ(pc.r.m_read.dataType, 0x01);
	EXPECT_TRUE(log.has("  duration              12.50"));
	EXPECT_EQ(deliver(pc, other, 18), 0);

	/* An aggregate of one video tag and one data tag, then a truncated tag. */
	auto tag = [](uint8_t type, uint32_t ts, const std::string &data) {
		std::string t(1, (char)type);
		t += (char)(data.size() >> 16), t += (char)(data.size() >> 8),
		    t += (char)data.size();
		// FLV stores the low 24 bits of the time first and the top byte after them: 0x01000050 is
		// written as 00 00 50 01. Three stream id bytes, the data and a four-byte back-pointer
		// follow.
		t += (char)(ts >> 16), t += (char)(ts >> 8), t += (char)ts, t += (char)(ts >> 24);
		t += std::string(3, '\0') + data + std::string(4, '\0');
		return t;
	};
	// The last tag would take 11 + 1 + 4 = 16 bytes; cutting it to 14 leaves half of its
	// back-pointer, which must be reported and not read past.
	std::string agg =
	    tag(9, 0x01000050, "vv") + tag(18, 0, meta) + tag(8, 90, "a").substr(0, 14);
	// Cleared so that the 12.5 found below can only come from the data tag inside the aggregate.
	pc.r.m_duration = 0;
	EXPECT_EQ(deliver(pc, agg, 22), 1);
	// This is the video tag's time including its top byte; the 90 of the cut tag must not replace
	// it.
	EXPECT_EQ(pc.r.m_nMediaTime, 0x01000050u);
	EXPECT_EQ(pc.r.m_duration, 12.5);
	EXPECT_TRUE(log.has("Stream corrupt?!"));
}

namespace
{

/* Block TEA encryption, written here from the published algorithm, to make tokens.  A
 * token holds whole words: the plain text comes back padded with zeros. */
void xxtea_encrypt(std::vector<uint32_t> &v, const uint32_t k[4])
{
	uint32_t n = (uint32_t)v.size();
	// v must not be empty, because 52 / n would divide by zero. Short texts get more rounds: 2
	// words give 6 + 26 = 32, 6 words give 6 + 8 = 14. z starts as the last word, the left
	// neighbour of the first.
	uint32_t rounds = 6 + 52 / n, sum = 0, z = v[n - 1], y, e, p;
	while (rounds--) {
		sum += 0x9E3779B9;
		e = (sum >> 2) & 3;
		for (p = 0; p < n - 1; p++) {
			y = v[p + 1];
			z = v[p] += (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^
				    ((sum ^ y) + (k[(p & 3) ^ e] ^ z));
		}
		y = v[0];
		// The last word wraps round to v[0] as its right neighbour. p is n - 1 here, left over
		// from the loop, and still selects the key word, so it must be declared outside the loop.
		z = v[n - 1] += (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^
				((sum ^ y) + (k[(p & 3) ^ e] ^ z));
	}
}

std::string token_for(const std::string &plain, const std::string &key)
{
	uint32_t k[4] = {0, 0, 0, 0};
	// Key bytes fill the words from the low byte up. Bytes after the sixteenth are ignored, and a
	// shorter key leaves the rest zero.
	for (size_t i = 0; i < 16 && i < key.size(); i++)
		k[i / 4] |= (uint32_t)(uint8_t)key[i] << (8 * (i % 4));
	// Rounds up to whole words: 21 characters give (21 + 3) / 4 = 6 words, so the last 3 bytes
	// stay zero.
	std::vector<uint32_t> v((plain.size() + 3) / 4, 0);
	for (size_t i = 0; i < plain.size(); i++)
		v[i / 4] |= (uint32_t)(uint8_t)plain[i] << (8 * (i % 4));
	xxtea_encrypt(v, k);
	std::string out;
	for (size_t i = 0; i < v.size() * 4; i++) {
		char b[3];
		// Each word is written low byte first, matching the way the text was packed; b holds two
		// digits and the terminator.
		snprintf(b, sizeof(b), "%02X", (v[i / 4] >> (8 * (i % 4))) & 0xff);
		out += b;
	}
	return out;
}

} // namespace

TEST(RtmpInvoke, DecryptSecureToken)
{
	struct {
		std::string plain;
		std::string key;
	} cases[] = {
	    {"abcdefgh", "0123456789abcdef"},
	    {"a longer secret text!", "short-key"},
	    {"12345678", ""},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.plain);
		std::string hex = token_for(c.plain, c.key);
		/* Lower-case digits decode the same. */
		for (std::string text : {hex, [&] {
						 std::string l = hex;
						 for (char &ch : l)
							 ch = (char)tolower(ch);
						 return l;
					 }()}) {
			// The token is decrypted in place, so it needs a writable copy. The original pointer
			// is kept in buf for bfree, whatever happens to t.
			char *buf = (char *)bmemdup(text.data(), text.size());
			TextRef t{buf, (int32_t)text.size()};
			TextRef key{(char *)c.key.data(), (int32_t)c.key.size()};
			DecryptSecureToken(&key, &t);
			std::string padded = c.plain;
			// The length is not stored in the token, so the zero padding stays: 21 characters come
			// back as 24.
			padded.resize((c.plain.size() + 3) / 4 * 4, '\0');
			EXPECT_EQ(std::string(t.ptr, (size_t)t.len), padded);
			bfree(buf);
		}
	}
}

TEST(RtmpInvoke, DecryptSecureTokenStaysInsideShortText)
{
	/* Lengths that are no multiple of 8 leave missing digits: they count as 0 and
	 * nothing past the text is read or written (a sanitizer build checks). */
	for (size_t len : {1, 3, 9, 15}) {
		SCOPED_TRACE(len);
		// The copy is exactly len bytes with no terminator, so a single step past the text leaves
		// the allocation.
		char *buf = (char *)bmemdup(std::string(len, 'A').data(), len);
		TextRef t{buf, (int32_t)len};
		TextRef key = TEXTREF_C("k");
		DecryptSecureToken(&key, &t);
		// Two digits make one byte and an odd digit adds none: 1, 3, 9 and 15 digits give 0, 1, 4
		// and 7 bytes.
		EXPECT_EQ(t.len, (int32_t)(len / 2));
		bfree(buf);
	}
}

TEST(RtmpInvoke, SecureTokenAnsweredOnConnect)
{
	PairedClient pc;
	RTMP_SetPublishMode(&pc.r);
	static const char key[] = "tokenkey";
	pc.r.m_link.token = TEXTREF_C(key);
	// The connect call must be queued under number 1, or the _result below would match no request.
	queue_call(pc, "connect", 1);
	// Twelve characters fill three words exactly, so the decrypted answer has no zero padding and
	// compares equal to the plain text.
	std::string token = token_for("opensesame!!", key);
	deliver(pc, amf_str("_result") + amf_num(1) + amf_null() +
			peer::amf_obj({{"secureToken", token}}));
	peer::Message m;
	ASSERT_TRUE(pc.far->read_message(m));
	peer::Command cmd;
	ASSERT_TRUE(peer::decode_command(m.body, cmd));
	EXPECT_EQ(cmd.name, "secureTokenResponse");
	EXPECT_EQ(cmd.txn, 0);
	EXPECT_EQ(cmd.strings, std::vector<std::string>{"opensesame!!"});
	pc.r.m_link.token = TextRef{nullptr, 0};
}

TEST(RtmpInvoke, PlayingSequence)
{
	/* This client publishes; the playing branch is kept in shape by this sequence. */
	PairedClient pc(false);
	static const char usher[] = "usher-token", live_key[] = "game";
	pc.r.m_link.usherToken = TEXTREF_C(usher);
	pc.r.m_link.linkFlags = RTMP_LF_LIVE | RTMP_LF_PLST;
	TextRef key = TEXTREF_C(live_key);
	RTMP_AddStreamPath(&pc.r, &key);
	queue_call(pc, "connect", 1);
	RtmpLogCapture log;
	deliver(pc, amf_str("_result") + amf_num(1) + amf_null());

	std::vector<std::string> seen;
	peer::Message m;
	// Remembers the number the client chose for createStream, because the answer sent later must
	// carry the same one.
	double create_txn = -1;
	for (int i = 0; i < 5 && pc.far->read_message(m); i++) {
		peer::Command cmd;
		if (m.type == 20 && peer::decode_command(m.body, cmd)) {
			seen.push_back(cmd.name +
				       (cmd.strings.empty() ? "" : " " + cmd.strings[0]));
			if (cmd.name == "createStream")
				create_txn = cmd.txn;
			continue;
		}
		seen.push_back("type " + std::to_string(m.type));
	}
	// Type 5 is the window acknowledgement size and type 4 a user control message; both come
	// before the commands.
	EXPECT_EQ(seen, (std::vector<std::string>{"type 5", "type 4", "createStream",
						  "NetStream.Authenticate.UsherToken usher-token",
						  "FCSubscribe game"}));
	// The token goes to the server but must not reach the log.
	EXPECT_FALSE(log.has("usher-token"));

	// The final number is the new stream id; the play command and the buffer message below must
	// then use 9.
	deliver(pc, amf_str("_result") + amf_num(create_txn) + amf_null() + amf_num(9));
	seen.clear();
	for (int i = 0; i < 3 && pc.far->read_message(m); i++) {
		peer::Command cmd;
		if (m.type == 20 && peer::decode_command(m.body, cmd))
			seen.push_back(
			    cmd.name + " csid " + std::to_string(m.csid) + " msid " +
			    std::to_string(m.msid) +
			    (cmd.numbers.empty() ? "" : " " + std::to_string((int)cmd.numbers[0])));
		else
			seen.push_back("type " + std::to_string(m.type) + " " + to_hex(m.body));
	}
	// The -1000 asks for live playback only. The type 4 bytes are event 3, set buffer length, for
	// stream 9 with 0x7530 = 30000 ms.
	EXPECT_EQ(seen, (std::vector<std::string>{"set_playlist csid 8 msid 0",
						  "play csid 8 msid 9 -1000",
						  "type 4 00 03 00 00 00 09 00 00 75 30"}));
	EXPECT_EQ(pc.r.m_link.streamList[0].streamId, 9);
	pc.r.m_link.usherToken = TextRef{nullptr, 0};
}
