// The RTMP output's silent reconnect: a scripted server asks the publisher to go away on
// every connection, fifty times in a row.  Each new connection must begin its pictures at
// a keyframe, the old connection must be torn down by one thread only (never under the
// connect thread writing the new one's metadata), and the stream must live on.  A stop
// that arrives while a send thread hands the stream over must end it, with no connection
// attempted once the stop has returned.  The output record is driven directly, packets
// made by the test, so the loop runs as fast as the loopback carries it.
#include "rtmp-stream.h"
#include "stream-outputs.h"
#include "log-capture.h"
#include "session-fixture.h"

#include "util/threading.h"

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

constexpr int kGoAways = 50;

/* Accepts kGoAways + 1 publishers one after the other; each is asked to go away at its
 * first picture, except the last, which is left streaming. */
class GoAwayServer
{
      public:
	explicit GoAwayServer(int go_aways = kGoAways)
	    : go_aways_(go_aways),
	      server_([this](peer::Conn &c, int index) { serve(c, index); }, go_aways + 1)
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
			if (index < go_aways_)
				c.send_message(2, 0x20, 0, 0, std::string(4, '\0'));
			else
				last_alive = true;
		}
	}

	const int go_aways_;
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

struct rtmp_stream *make_stream(int port)
{
	auto *s = static_cast<struct rtmp_stream *>(rtmp_output_info.create(nullptr, nullptr));
	if (!s)
		return nullptr;
	os_sem_init(&s->send_sem, 0);
	dstr_copy(&s->path, ("rtmp://127.0.0.1:" + std::to_string(port) + "/live").c_str());
	dstr_copy(&s->key, "go-away");
	s->drop_threshold_usec = s->pframe_drop_threshold_usec = 3600LL * 1000000;
	s->active = true;
	return s;
}

/* Ends a script server's wait for a connection that will not come. */
void knock(int port)
{
	const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	struct sockaddr_in addr = {};
	addr.sin_family = AF_INET;
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	addr.sin_port = htons((uint16_t)port);
	connect(fd, (struct sockaddr *)&addr, sizeof(addr));
	close(fd);
}

std::atomic<bool> handover_begun{false};

/* Holds the send thread inside its hand-over for a moment in which a stop arrives. */
void slow_handover(struct rtmp_stream *)
{
	handover_begun = true;
	usleep(100 * 1000);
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

	struct rtmp_stream *s = make_stream(server.port());
	ASSERT_NE(s, nullptr);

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

TEST(RtmpGoAway, AStopDuringAHandOverEndsTheStreamWithNoFurtherConnection)
{
	LogCapture log;
	GoAwayServer server(1);
	struct rtmp_stream *s = make_stream(server.port());
	ASSERT_NE(s, nullptr);
	s->handover_hook = slow_handover;
	handover_begun = false;

	feed_second(s, 0);
	ASSERT_TRUE(rtmp_stream_start_connect_thread(s, true));
	for (int64_t second = 1; second < 2000 && !handover_begun; second++) {
		feed_second(s, second);
		usleep(5000);
	}
	ASSERT_TRUE(handover_begun) << "the server's request did not arrive";

	rtmp_output_info.stop(s, 0);
	blog(LOG_INFO, "test: the stop has returned");
	/* Longer than the hand-over is held: a connect thread started behind the stop's back
	 * would have logged its attempt by now. */
	usleep(300 * 1000);
	for (int i = 0; i < 500 && s->active; i++)
		usleep(10 * 1000);
	EXPECT_FALSE(s->active) << "the stream was left live with no thread to end it";

	bool stop_seen = false;
	for (const LogCapture::Line &line : log.lines()) {
		if (line.second == "test: the stop has returned")
			stop_seen = true;
		else if (stop_seen)
			EXPECT_EQ(line.second.find("Connecting to RTMP URL"), std::string::npos)
			    << "a connection was attempted after the stop: " << line.second;
	}
	EXPECT_TRUE(stop_seen);

	rtmp_output_info.destroy(s);
	knock(server.port());
	EXPECT_TRUE(server.wait());
}
