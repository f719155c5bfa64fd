// Parsing the ingest services' replies, the usable-URL rule and key escaping.
#include "ingest-replies.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// These tests call the reply parsers and the two string helpers directly with fixed texts, without
// a server or a started core. Most are tables of an input, the expected return value and the
// expected output, with the input or a case name printed on a mismatch. The parsers return whether
// they found something usable and write through reference arguments, so the tables also check what
// a rejected reply leaves in those arguments.
TEST(IngestUrl, OnlyRtmpAndRtmpsAreUsable)
{
	struct {
		const char *url;
		bool usable;
	} cases[] = {
	    {"rtmp://a/app", true},
	    {"rtmps://a:443/app", true},
	    {"RTMP://a/app", true},
	    {"https://a/app", false},
	    {"rtmpt://a/app", false},
	    {"rtmp:/a", false},
	    {"", false},
	    {nullptr, false},
	    {" rtmp://a", false},
	};
	for (const auto &c : cases)
		EXPECT_EQ(ingest_url_usable(c.url), c.usable) << (c.url ? c.url : "(null)");
}

TEST(IngestEscape, KeysBecomeOnePathSegmentOrQueryValue)
{
	// Letters, digits and the marks - . _ ~ pass unchanged.
	EXPECT_EQ(ingest_escape("live_abc-1.2~x"), "live_abc-1.2~x");
	EXPECT_EQ(ingest_escape("a/b?c=d&e#f g"), "a%2Fb%3Fc%3Dd%26e%23f%20g");
	// Dots are kept, and only the percent sign becomes %25.
	EXPECT_EQ(ingest_escape("..%"), "..%25");
	// Escaping works on bytes, so this two-byte UTF-8 character gives two escapes.
	EXPECT_EQ(ingest_escape("\xc3\xa9"), "%C3%A9");
	EXPECT_EQ(ingest_escape(nullptr), "");
}

// Flattens entries to "name=url", so a whole list is compared, with its order, in one check.
std::vector<std::string> names(const std::vector<twitch_ingest_entry> &list)
{
	std::vector<std::string> out;
	for (const auto &entry : list)
		out.push_back(entry.name + "=" + entry.url);
	return out;
}

TEST(TwitchReply, ElementsAreFilteredAndTheStreamKeyPlaceholderRemoved)
{
	std::vector<twitch_ingest_entry> list;
	EXPECT_TRUE(twitch_parse_ingests(R"json({"ingests": [
		{"name": "NY", "url_template": "rtmp://jfk/app/{stream_key}"},
		{"name": "old (deprecated)", "url_template": "rtmp://old/app/{stream_key}"},
		{"name": "older (depracated)", "url_template": "rtmp://older/app/{stream_key}"},
		{"name": "Deprecated but capitalised", "url_template": "rtmp://cap/app"},
		{"name": "web", "url_template": "https://web/app/{stream_key}"},
		{"name": 3, "url_template": "rtmp://three/app"},
		{"name": "no template"},
		{"name": "twice", "url_template": "rtmps://b/{stream_key}/x/{stream_key}"}
	]})json",
					 list));
	EXPECT_EQ(names(list), (std::vector<std::string>{
				   "NY=rtmp://jfk/app", "Deprecated but capitalised=rtmp://cap/app",
				   "twice=rtmps://b/x"}));
}

// A false result does not mean the list is unchanged. Two deprecated entries are enough to replace
// the known list, and filtering then empties it, whereas single, empty or malformed answers keep
// the known entries.
TEST(TwitchReply, ShortAndBrokenAnswers)
{
	const std::vector<twitch_ingest_entry> known = {{"A", "rtmp://a"}, {"B", "rtmp://b"}};
	const char *single = R"({"ingests": [{"name": "S", "url_template": "rtmp://s"}]})";
	struct {
		const char *name;
		const char *text;
		bool start_known;
		bool ok;
		std::vector<std::string> after;
	} cases[] = {
	    {"single_taken_when_empty", single, false, true, {"S=rtmp://s"}},
	    {"single_ignored_when_known", single, true, false, {"A=rtmp://a", "B=rtmp://b"}},
	    {"empty_ignored_when_known",
	     R"({"ingests": []})",
	     true,
	     false,
	     {"A=rtmp://a", "B=rtmp://b"}},
	    {"not_array_ignored_when_known",
	     R"({"ingests": {}})",
	     true,
	     false,
	     {"A=rtmp://a", "B=rtmp://b"}},
	    {"only_deprecated_empties",
	     R"({"ingests": [
		{"name": "x deprecated", "url_template": "rtmp://x"},
		{"name": "y depracated", "url_template": "rtmp://y"}]})",
	     true,
	     false,
	     {}},
	    {"unparsable_keeps", "{\"ingests\": [", true, false, {"A=rtmp://a", "B=rtmp://b"}},
	    {"no_member_keeps", R"({"servers": []})", true, false, {"A=rtmp://a", "B=rtmp://b"}},
	    {"null_text_keeps", nullptr, true, false, {"A=rtmp://a", "B=rtmp://b"}},
	};
	for (const auto &c : cases) {
		// A fresh list per case, so no result carries over to the next one.
		std::vector<twitch_ingest_entry> list;
		if (c.start_known)
			list = known;
		EXPECT_EQ(twitch_parse_ingests(c.text, list), c.ok) << c.name;
		EXPECT_EQ(names(list), c.after) << c.name;
	}
}

// Only the first array element counts, and its URL must be an RTMP string. An object in place of
// the array is refused even when it holds a good URL.
TEST(NimoReply, FirstIngestUrlWhenUsable)
{
	struct {
		const char *text;
		bool ok;
		const char *url;
	} cases[] = {
	    {R"({"ingests": [{"url": "rtmp://n/live"}, {"url": "rtmp://m"}]})", true,
	     "rtmp://n/live"},
	    {R"({"ingests": [{"url": "http://n/live"}]})", false, ""},
	    {R"({"ingests": [{"url": 5}]})", false, ""},
	    {R"({"ingests": []})", false, ""},
	    {R"({"ingests": {"url": "rtmp://n"}})", false, ""},
	    {R"([])", false, ""},
	    {"rtmp://plain", false, ""},
	};
	for (const auto &c : cases) {
		std::string url;
		EXPECT_EQ(nimotv_parse_ingest(c.text, url), c.ok) << c.text;
		EXPECT_EQ(url, c.url) << c.text;
	}
}

// The URL is required, but a missing or non-string key still succeeds. A repeated member rejects
// the whole text instead of letting one of the two values win.
TEST(ShowroomReply, UrlAndKeyWithDuplicatesRejected)
{
	struct {
		const char *text;
		bool ok;
		const char *url;
		const char *key;
	} cases[] = {
	    {R"({"streaming_url_rtmp": "rtmp://s/live", "streaming_key": "k1"})", true,
	     "rtmp://s/live", "k1"},
	    {R"({"streaming_url_rtmp": "rtmp://s/live"})", true, "rtmp://s/live", ""},
	    {R"({"streaming_url_rtmp": "rtmp://s/live", "streaming_key": 4})", true,
	     "rtmp://s/live", ""},
	    {R"({"streaming_key": "k1"})", false, "", ""},
	    {R"({"streaming_url_rtmp": "file:///etc/passwd", "streaming_key": "k1"})", false, "",
	     ""},
	    {R"({"streaming_url_rtmp": "rtmp://a", "streaming_url_rtmp": "rtmp://b"})", false, "",
	     ""},
	};
	for (const auto &c : cases) {
		std::string url, key;
		EXPECT_EQ(showroom_parse_ingest(c.text, url, key), c.ok) << c.text;
		EXPECT_EQ(url, c.url) << c.text;
		EXPECT_EQ(key, c.key) << c.text;
	}
}

// The four members must sit inside "stream"; the same members at the top level are refused.
TEST(DacastReply, AllFourMembersAndAnRtmpServer)
{
	struct {
		const char *text;
		bool ok;
	} cases[] = {
	    {R"({"stream": {"server": "rtmp://d/live", "username": "u", "password": "p",
		"streamkey": "sk"}})",
	     true},
	    {R"({"stream": {"server": "rtmp://d/live", "username": "u", "password": "p"}})", false},
	    {R"({"stream": {"server": "https://d/live", "username": "u", "password": "p",
		"streamkey": "sk"}})",
	     false},
	    {R"({"server": "rtmp://d/live", "username": "u", "password": "p", "streamkey": "sk"})",
	     false},
	    {"", false},
	};
	for (const auto &c : cases) {
		dacast_values values;
		// A marker that shows whether a failed parse wrote to the output: it must survive each
		// rejected text.
		values.url = "before";
		EXPECT_EQ(dacast_parse_ingest(c.text, values), c.ok) << c.text;
		EXPECT_EQ(values.url, c.ok ? "rtmp://d/live" : "before") << c.text;
	}

	dacast_values values;
	// A null username counts as present and the parse succeeds, unlike the absent stream key in
	// the table above.
	ASSERT_TRUE(dacast_parse_ingest(R"({"stream": {"server": "rtmps://d", "username": null,
		"password": "p", "streamkey": "sk"}})",
					values));
	EXPECT_EQ(values.username, "");
	EXPECT_EQ(values.password, "p");
	EXPECT_EQ(values.streamkey, "sk");
}

} // namespace
