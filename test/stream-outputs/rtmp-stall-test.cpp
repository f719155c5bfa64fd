// The RTMP output against an ingest that stops reading: the server takes the publish and
// then reads nothing more while keeping the connection, so the socket fills and every send
// waits in the kernel.  A stop with a time stamp must end the stream once its shutdown time
// has passed, a stop at once and the destruction within moments, in either socket loop:
// nothing that ends the stream may wait for a server that does not read.  The output
// record is driven directly, with large packets made by the test, so the socket fills
// within a second.
#include "rtmp-stream.h"
#include "stream-outputs.h"
#include "log-capture.h"
#include "session-fixture.h"

#include "util/platform.h"
#include "util/threading.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

/* How long the server keeps a connection it does not read: far longer than any bound
 * checked here, so a stream that waits for the server is seen to wait. */
constexpr int kHoldMs = 15000;

/* Takes one publish, then reads nothing until released (or kHoldMs passed). */
class StalledIngest
{
      public:
	StalledIngest() : server_([this](peer::Conn &c, int) { serve(c); }, 1) {}
	~StalledIngest() { release(); }
	int port() const { return server_.port(); }
	bool wait_publishing()
	{
		std::unique_lock<std::mutex> lock(mutex_);
		return changed_.wait_for(lock, std::chrono::seconds(10),
					 [this] { return publishing_; });
	}
	void release()
	{
		std::lock_guard<std::mutex> lock(mutex_);
		released_ = true;
		changed_.notify_all();
	}
	bool wait() { return server_.wait(kHoldMs + 5000); }

      private:
	void serve(peer::Conn &c)
	{
		/* A small receive window: the kernel holds little on the server's side. */
		const int small = 4096;
		setsockopt(c.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
		peer::Command connect;
		std::vector<peer::Command> commands;
		if (!c.accept_handshake() || !next_command(c, connect) ||
		    !serve_publish(c, connect.txn, 1, commands))
			return;
		std::unique_lock<std::mutex> lock(mutex_);
		publishing_ = true;
		changed_.notify_all();
		changed_.wait_for(lock, std::chrono::milliseconds(kHoldMs),
				  [this] { return released_; });
	}

	std::mutex mutex_;
	std::condition_variable changed_;
	bool publishing_ = false;
	bool released_ = false;
	peer::ScriptServer server_;
};

struct rtmp_stream *make_stream(int port, bool new_loop)
{
	auto *s = static_cast<struct rtmp_stream *>(rtmp_output_info.create(nullptr, nullptr));
	if (!s)
		return nullptr;
	os_sem_init(&s->send_sem, 0);
	dstr_copy(&s->path, ("rtmp://127.0.0.1:" + std::to_string(port) + "/live").c_str());
	dstr_copy(&s->key, "stalled");
	s->drop_threshold_usec = s->pframe_drop_threshold_usec = 3600LL * 1000000;
	s->max_shutdown_time_sec = 1;
	s->new_socket_loop = new_loop;
	s->active = true;
	return s;
}

/* Queues one large keyframe (never dropped) and a little audio. */
void feed(struct rtmp_stream *s, int64_t index)
{
	std::vector<uint8_t> nal(64 * 1024, 0x88);
	const uint8_t head[] = {0, 0, 0, 1, 0x65};
	std::copy(std::begin(head), std::end(head), nal.begin());
	struct encoder_packet p = {};
	p.type = ZUB_ENCODER_VIDEO;
	p.data = nal.data();
	p.size = nal.size();
	p.dts = p.pts = index * 33;
	p.tb_num = 1;
	p.tb_den = 1000;
	p.keyframe = true;
	rtmp_output_info.encoded_packet(s, &p);

	uint8_t aac[] = {0x21, 0x10, 0x04};
	struct encoder_packet a = {};
	a.type = ZUB_ENCODER_AUDIO;
	a.data = aac;
	a.size = sizeof(aac);
	a.dts = a.pts = index * 33 * 48;
	a.tb_num = 1;
	a.tb_den = 48000;
	rtmp_output_info.encoded_packet(s, &a);
}

/* Feeds until the stream has sent nothing for half a second while packets wait: the
 * socket (and, in the socket loop, the write buffer) is full. */
bool feed_until_stalled(struct rtmp_stream *s)
{
	uint64_t last_bytes = 0;
	auto last_change = std::chrono::steady_clock::now();
	for (int64_t i = 0; i < 3000; i++) {
		feed(s, i);
		usleep(10000);
		const uint64_t bytes = s->total_bytes_sent;
		const auto now = std::chrono::steady_clock::now();
		if (bytes != last_bytes) {
			last_bytes = bytes;
			last_change = now;
		} else if (bytes > 0 && now - last_change > std::chrono::milliseconds(500)) {
			return true;
		}
	}
	return false;
}

/* The log tells that the stream shut its connection because the server took nothing. */
bool gave_up(const LogCapture &log)
{
	for (const LogCapture::Line &line : log.lines())
		if (line.second.find("takes no data while the stream stops") !=
			std::string::npos ||
		    line.second.find("Aborting due to the shutdown time-out") != std::string::npos)
			return true;
	return false;
}

long long ms_since(std::chrono::steady_clock::time_point start)
{
	return std::chrono::duration_cast<std::chrono::milliseconds>(
		   std::chrono::steady_clock::now() - start)
	    .count();
}

} // namespace

TEST(RtmpStall, EveryStopEndsTheStreamWithinItsBoundWhileTheIngestDoesNotRead)
{
	enum class End { StopWithTimeStamp, StopAtOnce, Destroy };
	struct Case {
		const char *what;
		bool new_loop;
		End end;
		/* The bound the stream must keep: the shutdown time (1 s) or the moment a stop
		 * at once leaves the socket, plus what a busy machine adds. */
		int bound_ms;
	};
	const Case cases[] = {
	    {"blocking sends, stop with a time stamp", false, End::StopWithTimeStamp, 5000},
	    {"blocking sends, stop at once", false, End::StopAtOnce, 5000},
	    {"blocking sends, destruction", false, End::Destroy, 5000},
	    {"socket thread, stop with a time stamp", true, End::StopWithTimeStamp, 5000},
	    {"socket thread, stop at once", true, End::StopAtOnce, 5000},
	    {"socket thread, destruction", true, End::Destroy, 5000},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		LogCapture log;
		StalledIngest ingest;
		struct rtmp_stream *s = make_stream(ingest.port(), c.new_loop);
		ASSERT_NE(s, nullptr);
		feed(s, 0);
		ASSERT_TRUE(rtmp_stream_start_connect_thread(s, true));
		ASSERT_TRUE(ingest.wait_publishing());
		ASSERT_TRUE(feed_until_stalled(s)) << "the socket never filled";

		const auto start = std::chrono::steady_clock::now();
		long long ended_ms = -1;
		if (c.end == End::Destroy) {
			rtmp_output_info.destroy(s);
			s = nullptr;
			ended_ms = ms_since(start);
		} else {
			rtmp_output_info.stop(s, c.end == End::StopAtOnce ? 0 : os_gettime_ns());
			while (s->active && ms_since(start) < kHoldMs + 5000)
				usleep(10000);
			ended_ms = ms_since(start);
		}
		EXPECT_LT(ended_ms, c.bound_ms) << "the stream waited for the server";
		if (c.end != End::Destroy)
			EXPECT_TRUE(gave_up(log)) << log.dump();

		ingest.release();
		if (s)
			rtmp_output_info.destroy(s);
		EXPECT_TRUE(ingest.wait());
	}
}
