/* ImMessageRouter without a network: which target each text reaches, the dropping of a
 * repeated group, and the lines for what is dropped. */
#include "im-test-fixture.h"
#include "log-capture.h"

#include <gtest/gtest.h>

namespace
{

// The units are pasted in as raw JSON, separated by commas. Text in extra follows the units array
// inside the group, so it needs its own leading comma.
std::string Group(const std::string &msgid, const std::string &units, const std::string &extra = "")
{
	return "{\"taviid\":\"100\",\"nick\":\"Ann\",\"roomid\":\"900\",\"msgid\":\"" + msgid +
	       "\",\"units\":[" + units + "]" + extra + "}";
}

// The head is pasted in right after the type and needs a leading comma as well. The default gives
// a server time of 1700, and an empty head leaves the field out.
std::string Message(const std::string &groups, const std::string &head = ",\"server_time\":1700")
{
	return "{\"type\":\"group\"" + head + ",\"groups\":[" + groups + "]}";
}

// One such unit leads to exactly one chat call, so the tests below can count handled groups by
// counting calls.
const std::string kChat = "{\"type\":\"Message\",\"Msg.Message.data\":{\"content\":\"hi\"}}";

} // namespace

TEST(ImRouter, RepeatedGroupsAreDroppedByTheLastIdOnly)
{
	struct Case {
		const char *name;
		// The ids are sent as one message each, in this order. In "A B A" the second A is handled,
		// because only the id just before it is compared; in "A B B A" only the second B is
		// dropped.
		std::vector<std::string> ids;
		size_t handled;
	} cases[] = {
	    {"A A", {"A", "A"}, 1},
	    {"A B A", {"A", "B", "A"}, 3},
	    {"A B B A", {"A", "B", "B", "A"}, 3},
	};
	for (const Case &c : cases) {
		RecordingTargets targets;
		// The last id is kept in the router, so each case needs a new one; otherwise the last id
		// of one case could swallow the first group of the next.
		ImMessageRouter router(targets);
		for (const std::string &id : c.ids)
			router.Process(Message(Group(id, kChat)));
		EXPECT_EQ(targets.Count(), c.handled) << c.name;
	}

	/* A message whose first group repeats is dropped whole, its new second group too. */
	RecordingTargets targets;
	ImMessageRouter router(targets);
	router.Process(Message(Group("A", kChat)));
	// The repeated A ends the message before B is looked at, so B is not remembered either.
	router.Process(Message(Group("A", kChat) + "," + Group("B", kChat)));
	EXPECT_EQ(targets.Count(), 1u);
	// The first B is therefore still new and brings the count to 2. It then becomes the last id,
	// and the second B is dropped.
	router.Process(Message(Group("B", kChat) + "," + Group("B", kChat)));
	EXPECT_EQ(targets.Count(), 2u) << "a repeat inside one message ends it";
}

TEST(ImRouter, UnitsReachTheirTargets)
{
	struct Case {
		std::string message;
		// Each call is written as the target's name and its arguments, joined by bars. The pay
		// style changes the type to "Message-PAY_MSG" and passes the whole units array, while
		// later units are still routed. A missing server time becomes 0 and 1700123.9 is cut to
		// 1700123. Missing sender fields become empty strings. Styles and types are
		// case-sensitive, and "ws_kick" counts only as the type of the message, not of a unit.
		std::vector<std::string> calls;
	} cases[] = {
	    {Message(Group("1", kChat)), {"Chat|Message|100|Ann|900|{\"content\":\"hi\"}"}},
	    {Message(Group("2",
			   "{\"type\":\"Message\",\"Msg.Message.data\":{\"style\":\"PAY_MSG\"}},"
			   "{\"type\":\"Thumbs\",\"n\":1}")),
	     {"Chat|Message-PAY_MSG|100|Ann|900|[{\"type\":\"Message\",\"Msg.Message.data\":{"
	      "\"style\":\"PAY_MSG\"}},{\"type\":\"Thumbs\",\"n\":1}]",
	      "Unit|Thumbs|{\"type\":\"Thumbs\",\"n\":1}"}},
	    {Message(
		 Group("3", "{\"type\":\"Message\",\"Msg.Message.data\":{\"style\":\"pay_msg\"}}")),
	     {"Chat|Message|100|Ann|900|{\"style\":\"pay_msg\"}"}},
	    {Message(Group("4", "{\"type\":\"Message\"}")), {}},
	    {Message(Group("5", "{\"type\":\"EnterRoom\",\"Set.EnterRoom.data\":{\"v\":1}}")),
	     {"Chat|EnterRoom|100|Ann|900|{\"v\":1}"}},
	    {Message(Group("6", "{\"type\":\"Gift\",\"id\":7}"), ""),
	     {"PayGift|Gift|100|Ann|900|0|{\"type\":\"Gift\",\"id\":7}"}},
	    {Message(Group("7", "{\"type\":\"Gift\",\"id\":7}"), ",\"server_time\":1700123.9"),
	     {"PayGift|Gift|100|Ann|900|1700123|{\"type\":\"Gift\",\"id\":7}"}},
	    {Message(Group("8", "{\"type\":\"GiftV3\",\"id\":8}")),
	     {"GiftV3|1700|100|Ann|900|{\"type\":\"GiftV3\",\"id\":8}"}},
	    {Message(Group("9", "{\"type\":\"StarPkArenaLink_Apply\",\"a\":1}")),
	     {"Link|StarPkArenaLink_Apply|100|Ann|900|{\"type\":\"StarPkArenaLink_Apply\",\"a\":1}",
	      "PkUnit|StarPkArenaLink_Apply|100|900|{\"type\":\"StarPkArenaLink_Apply\",\"a\":1}"}},
	    {Message(Group("10", "{\"type\":\"PkActivity\"}")),
	     {"PkUnit|PkActivity|100|900|{\"type\":\"PkActivity\"}"}},
	    {Message(Group("11", "{\"type\":\"RoundPkInfo\"}")),
	     {"PkMessage|RoundPkInfo|" + Message(Group("11", "{\"type\":\"RoundPkInfo\"}"))}},
	    {Message(Group("12",
			   "{\"type\":\"GangUpApplyRefresh\"},{\"type\":\"GangUpNoticeToStar\"},"
			   "{\"type\":\"WarningWindow\"},{\"type\":\"SuspendTips\"},"
			   "{\"type\":\"Version\"},{\"type\":\"ws_kick\"},{\"type\":\"Other\"},"
			   "{\"type\":\"version\"}")),
	     {"Unit|GangUpApplyRefresh|{\"type\":\"GangUpApplyRefresh\"}",
	      "Unit|GangUpNoticeToStar|{\"type\":\"GangUpNoticeToStar\"}",
	      "Unit|WarningWindow|{\"type\":\"WarningWindow\"}",
	      "Unit|SuspendTips|{\"type\":\"SuspendTips\"}",
	      "Unit|Version|{\"type\":\"Version\"}"}},
	    {"{\"type\":\"ws_kick\",\"kickText\":\"bye\"}",
	     {"Kick|{\"type\":\"ws_kick\",\"kickText\":\"bye\"}"}},
	    {"{\"type\":\"group\",\"groups\":[{\"msgid\":\"13\",\"units\":[" + kChat + "]}]}",
	     {"Chat|Message||||{\"content\":\"hi\"}"}},
	    {"{\"type\":\"Ping\"}", {}},
	    {"{\"type\":\"sauth_ret\",\"data\":{\"ec\":200}}", {}},
	};
	for (const Case &c : cases) {
		RecordingTargets targets;
		ImMessageRouter router(targets);
		router.Process(c.message);
		// The whole list is compared, so an extra call or another order fails too. An empty list
		// means that the text reaches no target.
		EXPECT_EQ(targets.Calls(), c.calls) << c.message;
	}
}

TEST(ImRouter, DroppedTextsAreLogged)
{
	struct Case {
		std::string text;
		// Text that cannot be parsed or has no type is logged as an error; the other drops, a
		// refused sign-in among them, are logged as information.
		int level;
		std::string line;
	} cases[] = {
	    {"not json", LOG_ERROR, "[commonfun] im message errno :not json"},
	    {"{\"data\":1}", LOG_ERROR, "[commonfun] No 'type' fields in json ::{\"data\":1}"},
	    {"{\"type\":\"group\"}", LOG_INFO,
	     "[commonfun] No 'groups' fields in json :{\"type\":\"group\"}"},
	    {"{\"type\":\"group\",\"groups\":[{\"units\":[]}]}", LOG_INFO,
	     "[commonfun] No 'pMsgId' fields in json "
	     "::{\"type\":\"group\",\"groups\":[{\"units\":[]}]}"},
	    {"{\"type\":\"group\",\"groups\":[{\"msgid\":\"x\"}]}", LOG_INFO,
	     "[commonfun] No 'units' fields in json "
	     "::{\"type\":\"group\",\"groups\":[{\"msgid\":\"x\"}]}"},
	    {"{\"type\":\"group\",\"groups\":[{\"msgid\":\"y\",\"units\":[{\"a\":1}]}]}", LOG_INFO,
	     "[commonfun] No type fields in json:{\"type\":\"group\",\"groups\":[{\"msgid\":\"y\","
	     "\"units\":[{\"a\":1}]}]}"},
	    {"{\"type\":\"sauth_ret\"}", LOG_INFO,
	     "[commonfun] No 'data' fields in json ::{\"type\":\"sauth_ret\"}"},
	    {"{\"type\":\"sauth_ret\",\"data\":{}}", LOG_INFO,
	     "[commonfun] No 'ec' fields in json :{\"type\":\"sauth_ret\",\"data\":{}}"},
	    {"{\"type\":\"sauth_ret\",\"data\":{\"ec\":401}}", LOG_INFO,
	     "[commonfun] IM link failed :{\"type\":\"sauth_ret\",\"data\":{\"ec\":401}}"},
	};
	for (const Case &c : cases) {
		// Drops are counted per router, so a new one makes each text the first of its reason,
		// whose line carries no count.
		LogCapture log;
		RecordingTargets targets;
		ImMessageRouter router(targets);
		router.Process(c.text);
		// The length in the line is that of the whole text: "not json" ends in "(8 bytes)". These
		// texts are short enough to be shown uncut.
		const std::string line = c.line + " (" + std::to_string(c.text.size()) + " bytes)";
		EXPECT_TRUE(log.has(c.level, line)) << line << "\n" << log.dump();
		EXPECT_EQ(targets.Count(), 0u) << c.text;
	}
}

TEST(ImRouter, AThrowingTargetEndsOnlyItsMessage)
{
	LogCapture log;
	RecordingTargets targets;
	// The recording target throws when it meets this content, which stands in the first unit of
	// the bad message.
	targets.throwOn = "explode";
	ImMessageRouter router(targets);
	// The "Thumbs" unit comes after the one that throws, so it must not show up among the calls.
	// The message after this one is routed as usual.
	const std::string bad = Message(
	    Group("1", "{\"type\":\"Message\",\"Msg.Message.data\":{\"content\":\"explode\"}},"
		       "{\"type\":\"Thumbs\"}"));
	router.Process(bad);
	router.Process(Message(Group("2", kChat)));
	// The expected line has the "..." of a cut excerpt, which appears only when the text is longer
	// than the limit. The text is plain ASCII, so the cut falls exactly at the limit.
	ASSERT_GT(bad.size(), ImDroppedTexts::kExcerptBytes);
	const std::vector<LogCapture::Line> expected = {
	    {LOG_ERROR, "-----------*************-----------"},
	    {LOG_ERROR, "IM Process Error: boom"},
	    {LOG_ERROR, "IM: " + bad.substr(0, ImDroppedTexts::kExcerptBytes) + "... (" +
			    std::to_string(bad.size()) + " bytes)"},
	    {LOG_ERROR, "-----------*************-----------"},
	};
	EXPECT_EQ(log.lines(), expected);
	EXPECT_EQ(targets.Calls(),
		  std::vector<std::string>{"Chat|Message|100|Ann|900|{\"content\":\"hi\"}"});
}

/* What the room sends reaches the log as a bounded excerpt: control bytes escaped (no
 * forged lines), cut whole characters, the length; of one reason only the 1st, 2nd, 4th,
 * 8th ... text is written, with the count. */
TEST(ImRouter, ADroppedTextIsLoggedAsItsFirstBytesAndCounted)
{
	const std::string cjk = "\xE6\x99\x9A"; /* one character, three bytes */
	std::string long_cjk;
	// The loop stops at 67 characters, which is 201 bytes. The excerpt shows 120 bytes, or 40
	// whole characters.
	while (long_cjk.size() < 200)
		long_cjk += cjk;
	const struct {
		const char *what;
		// The NUL case passes its length of 19 to the constructor, because a string built from the
		// bare literal would end at the NUL.
		std::string text;
		std::string shown;
	} cases[] = {
	    {"a line feed and a NUL", std::string("x\n12:00:00.000: y\0z", 19),
	     "x\\x0A12:00:00.000: y\\x00z (19 bytes)"},
	    {"characters cut whole", long_cjk, long_cjk.substr(0, 120) + "... (201 bytes)"},
	    {"bytes that are no UTF-8", "\xFF\xFE<", "\\xFF\\xFE< (3 bytes)"},
	};
	for (const auto &c : cases) {
		LogCapture log;
		RecordingTargets targets;
		ImMessageRouter router(targets);
		router.Process(c.text);
		EXPECT_EQ(log.lines(),
			  (std::vector<LogCapture::Line>{
			      {LOG_ERROR, "[commonfun] im message errno :" + c.shown}}))
		    << c.what;
	}

	LogCapture log;
	RecordingTargets targets;
	ImMessageRouter router(targets);
	// Texts 1, 2, 4 and 8 are written. The second figure counts the texts skipped since the last
	// written line: only text 3 before the 4th, and texts 5, 6 and 7 before the 8th. Text 9 leaves
	// no line.
	for (int i = 1; i <= 9; i++)
		router.Process("bad " + std::to_string(i));
	/* Another reason counts on its own. */
	router.Process("{\"data\":1}");
	EXPECT_EQ(log.lines(),
		  (std::vector<LogCapture::Line>{
		      {LOG_ERROR, "[commonfun] im message errno :bad 1 (5 bytes)"},
		      {LOG_ERROR, "[commonfun] im message errno :bad 2 (5 bytes; 2 such texts, 0 "
				  "not logged)"},
		      {LOG_ERROR, "[commonfun] im message errno :bad 4 (5 bytes; 4 such texts, 1 "
				  "not logged)"},
		      {LOG_ERROR, "[commonfun] im message errno :bad 8 (5 bytes; 8 such texts, 3 "
				  "not logged)"},
		      {LOG_ERROR, "[commonfun] No 'type' fields in json ::{\"data\":1} (10 bytes)"},
		  }));
}

/* 80 MB of distinct texts the router drops, in small and large pieces, unparsable or
 * without the fields it needs, grow the log (its lines with their time prefixes) by less
 * than 1 MB; so does one text of 20,000 units without a type. */
TEST(ImRouter, EightyMegabytesOfDroppedTextsGrowTheLogByLessThanOneMegabyte)
{
	constexpr size_t kTotal = 80u * 1000 * 1000;
	// The time, the colon with its blank and the line feed make 15 bytes. The subtracted 1 is the
	// literal's closing NUL.
	constexpr size_t kPrefix = sizeof("00:00:00.000: \n") - 1;
	// The string opened at the end is never closed, so whatever filler follows, the text stays
	// unparsable.
	const std::string cut = "{\"type\":\"group\",\"groups\":[\"";
	const struct {
		const char *what;
		std::string head, tail;
		size_t size;
	} cases[] = {
	    {"100-byte cut JSON", cut, "", 100},
	    {"1 KiB cut JSON", cut, "", 1024},
	    {"1 MiB cut JSON", cut, "", 1024 * 1024},
	    {"1 KiB without a type", "{\"data\":\"", "\"}", 1024},
	};
	// The capture holds the lines without their time, so the prefix is added for each one to get
	// the size of a written log.
	const auto log_bytes = [&](const LogCapture &log) {
		size_t bytes = 0;
		for (const LogCapture::Line &line : log.lines())
			bytes += line.second.size() + kPrefix;
		return bytes;
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		LogCapture log;
		RecordingTargets targets;
		ImMessageRouter router(targets);
		// The filler brings the text to exactly the size of the case. For 100 bytes the head takes
		// 27, which leaves 73 for the filler.
		std::string text =
		    c.head + std::string(c.size - c.head.size() - c.tail.size(), 'a') + c.tail;
		// The number of texts depends on their size: 800,000 of 100 bytes, but only 77 of 1 MiB.
		// When lines are written at doubling counts, even 800,000 drops give just 20 lines, the
		// last at 524,288.
		for (size_t i = 0, sent = 0; sent < kTotal; i++, sent += text.size()) {
			/* Each text differs, and so does its sum of bytes. */
			const std::string n = std::to_string(i);
			// The number overwrites filler of the same length, so the size stays the same. It is
			// at most six digits long and does not reach the tail.
			text.replace(c.head.size(), n.size(), n);
			router.Process(text);
		}
		EXPECT_LT(log_bytes(log), 1000u * 1000) << log.count() << " lines";
		EXPECT_EQ(targets.Count(), 0u);
	}

	LogCapture log;
	RecordingTargets targets;
	ImMessageRouter router(targets);
	// The units are all empty objects, 20,000 of them in a single message.
	std::string units = "{}";
	for (int i = 1; i < 20000; i++)
		units += ",{}";
	router.Process(Message(Group("1", units)));
	// Doubling up to 16,384 gives 15 lines for 20,000 drops of one reason, so the limit of 16
	// leaves room for one more. A line for each unit would exceed it by far.
	EXPECT_LE(log.count(), 16u) << log.count() << " lines";
	EXPECT_LT(log_bytes(log), 10u * 1000);
}
