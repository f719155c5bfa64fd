// The RTMP output's silent reconnect: a scripted server asks the publisher to go away on
// every connection, fifty times in a row.  Each new connection must begin its pictures at
// a keyframe, the old connection must be torn down by one thread only (never under the
// connect thread writing the new one's metadata), and the stream must live on.  The
// output record is driven directly, packets made by the test, so the loop runs as fast
// as the loopback carries it.
#include "rtmp-stream.h"
#include "stream-outputs.h"
#include "log-capture.h"
#include "session-fixture.h"

#include "util/threading.h"

#include <atomic>
#include <unistd.h>

namespace
{

constexpr int kGoAways = 50;

/* Accepts kGoAways + 1 publishers one after the other; each is asked to go away at its
 * first picture, except the last, which is left streaming. */
class GoAwayServer
{
      public:
	GoAwayServer()
	    : server_([this](peer::Conn &c, int index) { serve(c, index); }, kGoAways + 1)
	{
	}
	int port() const { return server_.port(); }
	bool wait() { return server_.wait(30000); }

	std::atomic<int> keyframe_starts{0}; /* connections whose first picture is a keyframe */
	std::atomic<int> other_starts{0};
	std::atomic<bool> last_alive{false};

      private:
	void serve(peer::Conn &c, int index)
	{
		peer::Command connect;
		std::vector<peer::Command> commands;
		if (!c.accept_handshake() || !next_command(c, connect) ||
		    !serve_publish(c, connect.txn, 1, commands))
			return;
		bool first_picture = true;
		peer::Message m;
		while (c.read_message(m)) {
			/* Video tag data: frame kind and codec, then 1 for a picture (0 is the
			 * codec header). */
			if (m.type != 9 || m.body.size() < 2 || m.body[1] != 1 || !first_picture)
				continue;
			first_picture = false;
			if (((uint8_t)m.body[0] >> 4) == 1)
				keyframe_starts++;
			else
				other_starts++;
			if (index < kGoAways)
				c.send_message(2, 0x20, 0, 0, std::string(4, '\0'));
			else
				last_alive = true;
		}
	}

	peer::ScriptServer server_;
};

/* A second of media as the core hands it over: a keyframe, four more pictures and audio. */
void feed_second(struct rtmp_stream *s, int64_t second)
{
	for (int i = 0; i < 5; i++) {
		const bool key = i == 0;
		uint8_t nal[] = {0, 0, 0, 1, (uint8_t)(key ? 0x65 : 0x41), 0x88, 0x84, 0x00};
		struct encoder_packet p = {};
		p.type = ZUB_ENCODER_VIDEO;
		p.data = nal;
		p.size = sizeof(nal);
		p.dts = p.pts = second * 1000 + i * 200;
		p.tb_num = 1;
		p.tb_den = 1000;
		p.keyframe = key;
		rtmp_output_info.encoded_packet(s, &p);

		uint8_t aac[] = {0x21, 0x10, 0x04};
		struct encoder_packet a = {};
		a.type = ZUB_ENCODER_AUDIO;
		a.data = aac;
		a.size = sizeof(aac);
		a.dts = a.pts = (second * 1000 + i * 200) * 48;
		a.tb_num = 1;
		a.tb_den = 48000;
		rtmp_output_info.encoded_packet(s, &a);
	}
}

size_t queued(struct rtmp_stream *s)
{
	pthread_mutex_lock(&s->packets_mutex);
	const size_t n = s->packets.size / sizeof(struct encoder_packet);
	pthread_mutex_unlock(&s->packets_mutex);
	return n;
}

} // namespace

TEST(RtmpGoAway, FiftyRequestsInARowEachResumeAtAKeyframe)
{
	LogCapture log;
	GoAwayServer server;

	auto *s = static_cast<struct rtmp_stream *>(rtmp_output_info.create(nullptr, nullptr));
	ASSERT_NE(s, nullptr);
	os_sem_init(&s->send_sem, 0);
	dstr_copy(&s->path, ("rtmp://127.0.0.1:" + std::to_string(server.port()) + "/live").c_str());
	dstr_copy(&s->key, "go-away");
	s->drop_threshold_usec = s->pframe_drop_threshold_usec = 3600LL * 1000000;
	s->active = true;

	/* A live stream taken over by a connect thread, as after the first request. */
	feed_second(s, 0);
	ASSERT_TRUE(rtmp_stream_start_connect_thread(s, true));
	for (int64_t second = 1; second < 20000 && !server.last_alive; second++) {
		feed_second(s, second);
		/* Keep the queue short; the loopback drains it within moments. */
		for (int i = 0; i < 2000 && queued(s) > 40; i++)
			usleep(500);
	}
	EXPECT_TRUE(server.last_alive) << "the stream did not outlive the requests";

	rtmp_output_info.stop(s, 0);
	rtmp_output_info.destroy(s);
	ASSERT_TRUE(server.wait());

	EXPECT_EQ(server.keyframe_starts, kGoAways + 1);
	EXPECT_EQ(server.other_starts, 0);
	size_t requests = 0;
	for (const LogCapture::Line &line : log.lines())
		if (line.second.find("Silent reconnect signal received from server") !=
		    std::string::npos)
			requests++;
	EXPECT_EQ(requests, (size_t)kGoAways) << "one hand-over per request, no more";
}
