/* What the engine writes to the log: URLs redacted in its own lines and in FFmpeg's
 * forwarded lines, and the lines of inputs that cannot be opened or played. */
#include "fixture.h"
#include "mp-log.h"

#include "util/base.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdarg>
#include <future>
#include <thread>

extern "C" {
#include <libavutil/log.h>
}

namespace
{

/* Collects every log line of the process while alive. */
class LogCapture
{
      public:
	LogCapture() { base_set_log_handler(handler, this); }
	~LogCapture() { base_set_log_handler(nullptr, nullptr); }

	std::vector<std::string> lines()
	{
		std::lock_guard<std::mutex> l(lock);
		return captured;
	}

	bool has(const std::string &text)
	{
		for (const std::string &line : lines())
			if (line.find(text) != std::string::npos)
				return true;
		return false;
	}

      private:
	static void handler(int, const char *format, va_list args, void *param)
	{
		LogCapture *self = (LogCapture *)param;
		char buf[4096];
		vsnprintf(buf, sizeof(buf), format, args);
		std::lock_guard<std::mutex> l(self->lock);
		self->captured.push_back(buf);
	}
	std::mutex lock;
	std::vector<std::string> captured;
};

TEST(Redaction, UrlsInsideLogLines)
{
	struct {
		const char *line;
		const char *expected;
	} cases[] = {
	    {"Opening 'http://user:pw@host/live?token=abc' for reading",
	     "Opening 'http://***@host/live?token=***' for reading"},
	    {"rtmp://server/app/streamkey failed", "rtmp://server/app/*** failed"},
	    {"a srt://h:9000?passphrase=secret and https://x/y?k=v",
	     "a srt://h:9000?passphrase=*** and https://x/y?k=***"},
	    {"\"rist://10.0.0.1:5000?secret=s\"", "\"rist://10.0.0.1:5000?secret=***\""},
	    {"Connection to tcp://127.0.0.1:1 failed", "Connection to tcp://127.0.0.1:1 failed"},
	    {"://no scheme", "://no scheme"},
	    {"plain words", "plain words"},
	    {"", ""},
	};
	for (const auto &c : cases)
		EXPECT_EQ(mp_redact_line(c.line), c.expected) << c.line;
}

/* A network input that cannot be opened reports it with its URL redacted, in the
 * engine's line and in FFmpeg's own lines, and ends through the stop callback. */
TEST(Redaction, FailedNetworkOpenLogsNoSecret)
{
	LogCapture log;
	Player p;
	p.options.is_local_file = false;
	ASSERT_TRUE(p.open("http://user:hunter2@127.0.0.1:1/live.ts?token=abc123"));
	ASSERT_TRUE(p.wait([&] { return p.stops > 0; }));
	p.close();

	EXPECT_TRUE(
	    log.has("MP: Failed to open media: 'http://***@127.0.0.1:1/live.ts?token=***'"));
	EXPECT_TRUE(log.has("[ffmpeg] ")) << "FFmpeg's own lines reach the log";

	/* Once an engine has been opened, every FFmpeg line of the process is forwarded
	 * redacted, up to FFmpeg's own log level. */
	av_log(nullptr, AV_LOG_ERROR, "Opening 'rtmp://h/app/key123' for %s\n", "writing");
	av_log(nullptr, AV_LOG_DEBUG, "debug detail rtmp://h/app/key456\n");
	EXPECT_TRUE(log.has("[ffmpeg] Opening 'rtmp://h/app/***' for writing"));
	EXPECT_FALSE(log.has("debug detail"));
	for (const std::string &line : log.lines()) {
		EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
		EXPECT_EQ(line.find("abc123"), std::string::npos) << line;
		EXPECT_EQ(line.find("key123"), std::string::npos) << line;
	}
}

/* An RTMP input is connected to, not listened for: with nobody at the port the open
 * fails at once and the stream key stays out of the log. */
TEST(NetworkInput, RtmpConnectsInsteadOfListening)
{
	LogCapture log;
	Player p;
	p.options.is_local_file = false;
	p.options.buffering = 2 * 1024 * 1024;
	ASSERT_TRUE(p.open("rtmp://127.0.0.1:1/live/streamkey42"));
	ASSERT_TRUE(p.wait([&] { return p.stops > 0; }, 10));
	p.close();
	EXPECT_TRUE(log.has("MP: Failed to open media: 'rtmp://127.0.0.1:1/live/***'"));
	for (const std::string &line : log.lines())
		EXPECT_EQ(line.find("streamkey42"), std::string::npos) << line;
}

/* A peer that accepts one connection on 127.0.0.1 and then says nothing. */
class SilentPeer
{
      public:
	SilentPeer()
	{
		listener = socket(AF_INET, SOCK_STREAM, 0);
		sockaddr_in addr = {};
		addr.sin_family = AF_INET;
		addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		socklen_t len = sizeof(addr);
		if (bind(listener, (sockaddr *)&addr, sizeof(addr)) == 0 &&
		    listen(listener, 1) == 0 && getsockname(listener, (sockaddr *)&addr, &len) == 0)
			port = ntohs(addr.sin_port);
		acceptor = std::thread([this] {
			int fd = accept(listener, nullptr, nullptr);
			std::lock_guard<std::mutex> l(lock);
			client = fd;
			changed.notify_all();
		});
	}
	~SilentPeer()
	{
		shutdown(listener, SHUT_RDWR);
		acceptor.join();
		if (client >= 0)
			::close(client);
		::close(listener);
	}
	bool wait_connected()
	{
		std::unique_lock<std::mutex> l(lock);
		return changed.wait_for(l, std::chrono::seconds(10), [&] { return client >= 0; });
	}
	int port = 0;

      private:
	int listener = -1;
	int client = -1;
	std::mutex lock;
	std::condition_variable changed;
	std::thread acceptor;
};

/* Closing the engine while a network read is stalled aborts the read instead of waiting
 * for the network time-out. */
TEST(NetworkInput, CloseAbortsStalledRead)
{
	SilentPeer peer;
	ASSERT_NE(peer.port, 0);
	Player p;
	p.options.is_local_file = false;
	p.options.buffering = 2 * 1024 * 1024;
	ASSERT_TRUE(p.open("http://127.0.0.1:" + std::to_string(peer.port) + "/live.ts"));
	ASSERT_TRUE(peer.wait_connected());

	auto closing = std::async(std::launch::async, [&] { p.close(); });
	/* The read would otherwise hang for the 30 s time-out. */
	EXPECT_EQ(closing.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

/* Inputs that cannot be played end the thread through the stop callback with the line
 * that names the failing step. */
struct FailureCase {
	const char *name;
	const char *line;
};

void PrintTo(const FailureCase &c, std::ostream *os)
{
	*os << c.name;
}

class OpenFailure : public ::testing::TestWithParam<FailureCase>
{
};

std::string failure_input(const std::string &name)
{
	if (name == "missing")
		return fixture::write_file("present.txt", "x") + ".missing";
	if (name == "garbage")
		return fixture::write_file("garbage.bin", std::string(4096, '\x5a'));
	/* A file with a subtitle stream only: nothing to decode. */
	std::string srt =
	    fixture::write_file("only.srt", "1\n00:00:00,000 --> 00:00:01,000\nhi\n\n");
	return fixture::make("subtitles-only.mkv", {"-i", srt, "-c:s", "copy"});
}

TEST_P(OpenFailure, StopsWithLine)
{
	const FailureCase &c = GetParam();
	std::string path = failure_input(c.name);
	ASSERT_FALSE(path.empty());

	LogCapture log;
	Player p;
	ASSERT_TRUE(p.open(path));
	ASSERT_TRUE(p.wait([&] { return p.stops > 0; }));
	p.close();
	EXPECT_TRUE(log.has(std::string(c.line) + path + "'")) << c.line;
	EXPECT_TRUE(p.video.empty());
	EXPECT_TRUE(p.preload.empty());
}

const FailureCase failure_cases[] = {
    {"missing", "MP: Failed to open media: '"},
    {"garbage", "MP: Failed to open media: '"},
    {"no_audio_or_video", "MP: Could not initialize audio or video: '"},
};

INSTANTIATE_TEST_SUITE_P(Inputs, OpenFailure, ::testing::ValuesIn(failure_cases),
			 [](const auto &info) { return std::string(info.param.name); });

/* An unknown forced input format is logged and the format is detected instead. */
TEST(InputFormat, UnknownFormatFallsBackToDetection)
{
	std::string file =
	    fixture::make("plain.nut", {"-f", "lavfi", "-i", fixture::counter_video("64x48", 0.3),
					"-pix_fmt", "yuv420p", "-c:v", "rawvideo"});
	ASSERT_FALSE(file.empty());

	LogCapture log;
	Player p;
	p.options.format = "no-such-format";
	ASSERT_TRUE(p.open(file));
	ASSERT_TRUE(p.wait([&] { return !p.preload.empty(); }));
	EXPECT_TRUE(log.has("MP: Unable to find input format for '" + file + "'"));
}

} // namespace
