/* URL splitting and playpath normalisation. */
#include "rtmp-log-capture.h"
#include "rtmp-url.h"

#include <util/bmem.h>

#include <gtest/gtest.h>

#include <string>

namespace
{

// Runs tables of inputs through RTMP_SplitUrl and RTMP_NormalizePlaypath and compares each output,
// including the lines written to the log. The two functions hand back text differently: the split
// results are compared by pointer and length, while the normalised playpath is a new
// zero-terminated string that the test frees. Separate tests cover what a table shows badly, such
// as the masking of query tokens and the host length limit.
struct UrlCase {
	const char *url;
	bool ok;
	int protocol;
	const char *host;
	unsigned port;
	const char *app;
	const char *log; /* a line expected in the log, or null */
};

// Builds the text from pointer and length, so it does not count on a terminator after the host or
// app. A null pointer gives an empty string.
std::string str(const TextRef &t)
{
	return t.ptr ? std::string(t.ptr, (size_t)t.len) : std::string();
}

// Only a missing "://" or a missing host makes the split fail. An unknown scheme falls back to
// protocol 0, and a port that is negative or above 65535 becomes 0, the same as no port; both
// still succeed with a log line. One trailing slash is dropped from the app, even after a query.
const UrlCase url_cases[] = {
    {"rtmp://[::1]:1936/live", true, 0, "[::1]", 1936, "live", nullptr},
    {"rtmp://[2001:db8::7]/live/", true, 0, "[2001:db8::7]", 0, "live", nullptr},
    {"rtmp://[2001:db8::7]:1937", true, 0, "[2001:db8::7]", 1937, "",
     "No application or playpath in URL!"},
    {"RTMPS://Host/app", true, 4, "Host", 0, "app", nullptr},
    {"rtmpt://h/a", true, 1, "h", 0, "a", nullptr},
    {"rtmpe://h/a", true, 2, "h", 0, "a", nullptr},
    {"rtmpte://h/a", true, 3, "h", 0, "a", nullptr},
    {"rtmpts://h/a", true, 5, "h", 0, "a", nullptr},
    {"RtMfP://h/a", true, 8, "h", 0, "a", nullptr},
    {"foo://host/app", true, 0, "host", 0, "app", "Unknown protocol!\n"},
    {"rtmp://host", true, 0, "host", 0, "", "No application or playpath in URL!"},
    {"rtmp://host:1935", true, 0, "host", 1935, "", "No application or playpath in URL!"},
    {"rtmp://host:65535/live", true, 0, "host", 65535, "live", nullptr},
    {"rtmp://host:65536/live", true, 0, "host", 0, "live", "Invalid port number!"},
    {"rtmp://host:-1/live", true, 0, "host", 0, "live", "Invalid port number!"},
    {"rtmp://host:99999999999999999999/live", true, 0, "host", 0, "live", "Invalid port number!"},
    {"rtmp://host/app/inst?token=1/", true, 0, "host", 0, "app/inst?token=1", nullptr},
    {"rtmp://host/", true, 0, "host", 0, "", nullptr},
    {"rtmp://", false, 0, "", 0, "", "No hostname in URL!"},
    {"host/app", false, 0, "", 0, "", "RTMP URL: No :// in url!"},
};

} // namespace

TEST(RtmpUrl, SplitTable)
{
	for (const UrlCase &c : url_cases) {
		SCOPED_TRACE(c.url);
		RtmpLogCapture log;
		// Protocol starts at -1 and port at 1, values no row expects, so a row passes only if the
		// function writes both, even when it returns false.
		int protocol = -1;
		unsigned port = 1;
		TextRef host, app;
		EXPECT_EQ(RTMP_SplitUrl(c.url, &protocol, &host, &port, &app), c.ok);
		EXPECT_EQ(protocol, c.protocol);
		EXPECT_EQ(str(host), c.host);
		EXPECT_EQ(port, c.port);
		EXPECT_EQ(str(app), c.app);
		if (c.log) {
			EXPECT_TRUE(log.has(c.log));
		}
	}
}

TEST(RtmpUrl, AppQueryTokensStayOutOfTheLog)
{
	RtmpLogCapture log;
	int protocol;
	unsigned port;
	TextRef host, app;
	ASSERT_TRUE(RTMP_SplitUrl("rtmp://h/live?secret=abc123", &protocol, &host, &port, &app));
	EXPECT_EQ(str(app), "live?secret=abc123");
	// Only the logged copy is masked; the app handed back above still carries the full token.
	EXPECT_TRUE(log.has("Parsed app     : live?secret=***"));
	EXPECT_FALSE(log.has("abc123"));
}

TEST(RtmpUrl, HostLengthLimit)
{
	// At 256 characters the host comes back empty, yet the split succeeds and still finds the port
	// and app behind it.
	struct {
		size_t len;
		bool kept;
	} cases[] = {{255, true}, {256, false}, {1000, false}};
	for (auto &c : cases) {
		SCOPED_TRACE(c.len);
		RtmpLogCapture log;
		std::string name(c.len, 'h');
		std::string url = "rtmp://" + name + ":1940/live";
		int protocol;
		unsigned port;
		TextRef host, app;
		ASSERT_TRUE(RTMP_SplitUrl(url.c_str(), &protocol, &host, &port, &app));
		EXPECT_EQ(str(host), c.kept ? name : "");
		EXPECT_EQ(port, 1940u);
		EXPECT_EQ(str(app), "live");
		EXPECT_EQ(log.has("Hostname exceeds 255 characters!"), !c.kept);
	}
}

TEST(RtmpUrl, ProtocolNamesRebuildSchemes)
{
	// These are the protocol numbers the split table expects. 6 and 7 are left out, as no scheme
	// in the table maps to them.
	const int numbers[] = {0, 1, 2, 3, 4, 5, 8};
	for (int n : numbers) {
		std::string url = std::string(RTMP_ProtocolNames[n]) + "://h/a";
		int protocol;
		unsigned port;
		TextRef host, app;
		ASSERT_TRUE(RTMP_SplitUrl(url.c_str(), &protocol, &host, &port, &app));
		EXPECT_EQ(protocol, n);
	}
}

namespace
{

struct PlaypathCase {
	std::string in;
	int len; /* bytes given; -1 for the whole text */
	const char *out;
};

// An .mp4 or .f4v ending turns into an "mp4:" prefix and .mp3 into "mp3:", while .flv is just
// dropped. A name that already has the prefix keeps its ending. "%41" decodes to "A", but an
// escape with missing or non-hex digits is copied as it stands. A leading "?slist=" is replaced by
// its value up to the next "&".
const PlaypathCase playpath_cases[] = {
    {"video.mp4", -1, "mp4:video"},
    {"mp4:video.mp4", -1, "mp4:video.mp4"},
    {"video.f4v", -1, "mp4:video"},
    {"song.mp3", -1, "mp3:song"},
    {"clip.flv", -1, "clip"},
    {"v.mp4?token=abc", -1, "mp4:v?token=abc"},
    {"?slist=clip.flv", -1, "clip.flv"},
    {"?slist=clip.mp4&x=1", -1, "mp4:clip"},
    {"?foo=1", -1, "?foo=1"},
    {"a%20b", -1, "a b"},
    {"%41%42%43", -1, "ABC"},
    {"key%", -1, "key%"},
    {"key%2", -1, "key%2"},
    {"key%zz", -1, "key%zz"},
    {"key%2g", -1, "key%2g"},
    {"ab%41", 3, "ab%"}, /* the escape's digits lie past the given length */
    {"live_123?pwd=x", -1, "live_123?pwd=x"},
    {"abc", -1, "abc"},
    {"", -1, ""},
};

} // namespace

TEST(RtmpPlaypath, NormaliseTable)
{
	for (const PlaypathCase &c : playpath_cases) {
		SCOPED_TRACE(c.in);
		/* A heap copy of just the given bytes lets a sanitizer see any over-read. */
		int len = c.len < 0 ? (int)c.in.size() : c.len;
		char *bytes = (char *)bmemdup(c.in.data(), (size_t)len);
		TextRef in{bytes, len};
		TextRef out{nullptr, 0};
		RTMP_NormalizePlaypath(&in, &out);
		// This holds for the empty playpath too: it must give an allocated empty string and not
		// null.
		ASSERT_NE(out.ptr, nullptr);
		EXPECT_EQ(std::string(out.ptr), c.out);
		// The length leaves out the terminator that the comparison above relies on.
		EXPECT_EQ(out.len, (int32_t)strlen(c.out));
		// The function allocates the result and the caller owns it.
		bfree(out.ptr);
		bfree(bytes);
	}
}

TEST(RtmpPlaypath, NullPointerLeavesOutputUntouched)
{
	// The length of 5 is deliberate: the null pointer alone must stop the function, whatever the
	// length says.
	TextRef in{nullptr, 5};
	char marker[] = "keep";
	TextRef out{marker, 4};
	RTMP_NormalizePlaypath(&in, &out);
	EXPECT_EQ(out.ptr, marker);
	EXPECT_EQ(out.len, 4);
}
