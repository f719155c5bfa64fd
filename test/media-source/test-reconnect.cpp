/* The delayed reconnect of lost network inputs: the delay it waits, one
 * "Disconnected. Reconnecting..." per loss however many attempts fail, and a waiting
 * reconnect thread that an update or a destroy ends at once. */
#include "source-test.h"

#include "peer-process.h"
#include "util/threading.h"

#include <errno.h>

#include <mutex>

namespace
{

std::mutex waits_lock;
std::vector<uint32_t> waits;
std::vector<int> wait_results;

/* Records the delay and returns at once, as if it had passed. */
int skip_wait(struct os_event_data *, uint32_t ms)
{
	std::lock_guard<std::mutex> l(waits_lock);
	waits.push_back(ms);
	return ETIMEDOUT;
}

/* Records the delay and retries after a short wait instead. */
int short_wait(struct os_event_data *event, uint32_t ms)
{
	{
		std::lock_guard<std::mutex> l(waits_lock);
		waits.push_back(ms);
	}
	return os_event_timedwait(event, 50);
}

/* Waits for real and records how the wait ended. */
int real_wait(struct os_event_data *event, uint32_t ms)
{
	{
		std::lock_guard<std::mutex> l(waits_lock);
		waits.push_back(ms);
	}
	int result = os_event_timedwait(event, ms);
	std::lock_guard<std::mutex> l(waits_lock);
	wait_results.push_back(result);
	return result;
}

size_t wait_count()
{
	std::lock_guard<std::mutex> l(waits_lock);
	return waits.size();
}

class Reconnect : public MediaSourceTest
{
      protected:
	void SetUp() override
	{
		MediaSourceTest::SetUp();
		std::lock_guard<std::mutex> l(waits_lock);
		waits.clear();
		wait_results.clear();
	}

	/* An RTMP input on a port nobody listens on: every open fails at once. */
	static std::string refused_json(int delay)
	{
		return "{\"is_local_file\":false,\"input\":\"rtmp://127.0.0.1:" +
		       std::to_string(peer::free_port()) +
		       "/live/key\",\"reconnect_delay_sec\":" + std::to_string(delay) + "}";
	}
};

const char *disconnected = "[Media Source 'media']: Disconnected. Reconnecting...";

} // namespace

/* Each failed attempt waits the reconnect delay, 0 counting as 10 s; the loss is logged
 * once and the failing opens after the first are not logged again. */
TEST_F(Reconnect, WaitsTheDelayAndLogsTheLossOnce)
{
	struct Case {
		int setting;
		uint32_t wait_ms;
	};
	const Case cases[] = {{0, 10000}, {1, 1000}, {7, 7000}};
	set_reconnect_wait(skip_wait);
	for (const Case &c : cases) {
		SCOPED_TRACE("reconnect_delay_sec " + std::to_string(c.setting));
		{
			std::lock_guard<std::mutex> l(waits_lock);
			waits.clear();
		}
		log.clear();
		zub_source_t *source = create(refused_json(c.setting));
		ASSERT_NE(source, nullptr);
		EXPECT_TRUE(poll_until([] { return wait_count() >= 3; }, 30,
				       [&] { zub_source_video_tick(source, 0.0f); }));
		release(source);

		std::lock_guard<std::mutex> l(waits_lock);
		for (uint32_t ms : waits)
			EXPECT_EQ(ms, c.wait_ms);
		EXPECT_EQ(log.count(LOG_WARNING, disconnected), 1);
		int failed_opens = 0;
		for (const LogCapture::Line &line : log.lines())
			failed_opens += line.second.rfind("MP: Failed to open media", 0) == 0;
		EXPECT_EQ(failed_opens, 1);
	}
}

/* A reconnect thread waiting out a long delay is woken and joined by an update or a
 * destroy of its source instead of holding them for the rest of the delay. */
TEST_F(Reconnect, UpdateAndDestroyEndAWaitingThread)
{
	set_reconnect_wait(real_wait);
	for (bool destroy : {false, true}) {
		SCOPED_TRACE(destroy ? "destroy" : "update");
		{
			std::lock_guard<std::mutex> l(waits_lock);
			waits.clear();
			wait_results.clear();
		}
		zub_source_t *source = create(refused_json(60));
		ASSERT_NE(source, nullptr);
		ASSERT_TRUE(poll_until([] { return wait_count() >= 1; }, 30,
				       [&] { zub_source_video_tick(source, 0.0f); }));

		if (destroy) {
			release(source);
		} else {
			zub_data_t *settings = zub_source_get_settings(source);
			zub_source_update(source, settings);
			zub_data_release(settings);
			zub_source_video_tick(source, 0.0f); /* the form defers updates */
		}
		std::vector<int> results;
		{
			std::lock_guard<std::mutex> l(waits_lock);
			results = wait_results;
		}
		ASSERT_GE(results.size(), 1u);
		EXPECT_EQ(results[0], 0) << "woken, not timed out";
		if (!destroy)
			release(source);
	}
}

/* A video-only MPEG-TS input served by ffmpeg over TCP: when the server goes away the
 * loss is logged once however many attempts are refused, and when it serves again its
 * pictures alone count as the input being back. */
TEST_F(Reconnect, VideoOnlyInputIsBackWithItsFirstPicture)
{
	set_reconnect_wait(short_wait);
	const int port = peer::free_port();
	const std::string url = "tcp://127.0.0.1:" + std::to_string(port);
	const std::vector<std::string> serve = {
	    "ffmpeg",    "-nostdin", "-v",
	    "error",     "-re",      "-f",
	    "lavfi",     "-i",       "testsrc2=size=64x48:rate=10",
	    "-c:v",      "libx264",  "-preset",
	    "ultrafast", "-g",       "10",
	    "-f",        "mpegts",   url + "?listen=1"};
	const std::string prefix = "[Media Source 'media']: ";
	auto count = [&](int level, const char *text) { return log.count(level, prefix + text); };

	peer::Process server;
	ASSERT_TRUE(server.start(serve));
	zub_source_t *source =
	    create("{\"is_local_file\":false,\"input\":" + quoted(url) +
		   ",\"input_format\":\"mpegts\",\"restart_on_activate\":false}");
	ASSERT_NE(source, nullptr);
	auto tick = [&] { zub_source_video_tick(source, 0.0f); };

	/* The first open may come before the server listens: that is a loss of its own. */
	ASSERT_TRUE(poll_until([&] { return !tap::frames(source).empty(); }, 30, tick));
	ASSERT_TRUE(poll_until(
	    [&] {
		    return count(LOG_WARNING, "Disconnected. Reconnecting...") ==
			   count(LOG_INFO, "Reconnected.");
	    },
	    30, tick));
	const int losses = count(LOG_WARNING, "Disconnected. Reconnecting...");

	server.stop();
	ASSERT_TRUE(poll_until(
	    [&] { return count(LOG_WARNING, "Disconnected. Reconnecting...") == losses + 1; }, 30,
	    tick));
	{
		std::lock_guard<std::mutex> l(waits_lock);
		waits.clear();
	}
	ASSERT_TRUE(poll_until([] { return wait_count() >= 3; }, 30, tick))
	    << "refused attempts while the server is away";

	tap::clear();
	ASSERT_TRUE(server.start(serve));
	EXPECT_TRUE(poll_until([&] { return tap::frames(source).size() >= 3; }, 30, tick));
	EXPECT_TRUE(
	    poll_until([&] { return count(LOG_INFO, "Reconnected.") == losses + 1; }, 30, tick));
	EXPECT_EQ(count(LOG_WARNING, "Disconnected. Reconnecting..."), losses + 1);
	EXPECT_TRUE(tap::audio(source).empty());
	server.stop();
	release(source);
}
