/* URL redaction for log lines (libzub/util/redact.h). */
#include <util/bmem.h>
#include <util/redact.h>

#include <gtest/gtest.h>

#include <string>

// Two tables of input and expected text are run through the URL and the JSON redactor. Each call
// returns a new string that the test releases with bfree, and null input gives null back.
TEST(Redact, UrlTable)
{
	struct {
		const char *in;
		const char *out;
	} cases[] = {
	    {"rtmp://host/live", "rtmp://host/live"},
	    {"rtmp://host:1935/live/streamkey", "rtmp://host:1935/live/***"},
	    {"rtmps://host/app/inst/key?x=1", "rtmps://host/app/***/***?x=***"},
	    {"RTMP://host/live/key/", "RTMP://host/live/***/"},
	    {"rtmp://user:pw@host/live", "rtmp://***@host/live"},
	    {"rtmp://host/live?authmod=adobe&user=u&response=abc",
	     "rtmp://host/live?authmod=***&user=***&response=***"},
	    {"https://api.example/v1/room?token=t0k&empty=&flag",
	     "https://api.example/v1/room?token=***&empty=&***"},
	    {"https://api.example/path#frag", "https://api.example/path#***"},
	    {"https://a:b@api.example", "https://***@api.example"},
	    {"live?authmod=adobe&user=u", "live?authmod=***&user=***"},
	    {"?&challenge=c&response=r", "?&challenge=***&response=***"},
	    {"plain-text", "plain-text"},
	    {"", ""},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.in);
		char *out = zub_redact_url(c.in);
		// This has to stop the test, because std::string cannot be built from a null pointer.
		ASSERT_NE(out, nullptr);
		EXPECT_EQ(std::string(out), c.out);
		bfree(out);
	}
	EXPECT_EQ(zub_redact_url(nullptr), nullptr);
}

TEST(Redact, JsonValuesTable)
{
	// The null entry ends the list, as no count is passed.
	const char *const keys[] = {"sessionid", "token", "accessToken", nullptr};
	// Names match whole and by case, so "tokens" and "Token" are kept. String and number values
	// are masked, a number becoming a bare ***, but an object value is left as it is.
	struct {
		const char *in;
		const char *out;
	} cases[] = {
	    {R"({"ec":0,"data":{"roomid":"77","sessionid":"s3cr3t","token":"t","accessToken":"a"}})",
	     R"({"ec":0,"data":{"roomid":"77","sessionid":"***","token":"***","accessToken":"***"}})"},
	    {R"({"token" : 12345 , "x":1})", R"({"token" : *** , "x":1})"},
	    {R"({"token":"with \"quote\" inside","em":"token"})",
	     R"({"token":"***","em":"token"})"},
	    {R"({"tokens":"keep","Token":"keep"})", R"({"tokens":"keep","Token":"keep"})"},
	    {R"({"token":{"inner":"keep"},"list":["token"]})",
	     R"({"token":{"inner":"keep"},"list":["token"]})"},
	    {R"(not json "sessionid": "cut-off)", R"(not json "sessionid": "***")"},
	    {R"({"token":)", R"({"token":)"},
	    {"", ""},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.in);
		char *out = zub_redact_json_values(c.in, keys);
		ASSERT_NE(out, nullptr);
		EXPECT_EQ(std::string(out), c.out);
		bfree(out);
	}
	EXPECT_EQ(zub_redact_json_values(nullptr, keys), nullptr);
}
