// Stops of outputs whose run already ended: every way a run ends leaves the output
// stoppable, startable again and destroyable, also under a type that answers a stop only
// while it captures (as a muxer that ends on its next packet does).
#include "outputs-test.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{

/* "test_unanswered_stop": an encoded video output whose stop only marks the run as
 * stopping; nothing of the type ends the stop.  Setting "start": "refuse" (start fails),
 * "connect" (start is accepted, capture begins later or never), else capture begins. */
struct LazyOutput {
	zub_output_t *output = nullptr;
	std::string start;
	std::atomic<int> stops{0};
};

const char *lazy_name(void *)
{
	return "Lazy output";
}

void *lazy_create(zub_data_t *settings, zub_output_t *output)
{
	auto *lazy = new LazyOutput();
	lazy->output = output;
	lazy->start = zub_data_get_string(settings, "start");
	return lazy;
}

void lazy_destroy(void *data)
{
	delete static_cast<LazyOutput *>(data);
}

bool lazy_start(void *data)
{
	auto *lazy = static_cast<LazyOutput *>(data);
	if (lazy->start == "refuse")
		return false;
	if (!zub_output_can_begin_data_capture(lazy->output, 0) ||
	    !zub_output_initialize_encoders(lazy->output, 0))
		return false;
	if (lazy->start == "connect")
		return true;
	return zub_output_begin_data_capture(lazy->output, 0);
}

void lazy_stop(void *data, uint64_t)
{
	static_cast<LazyOutput *>(data)->stops++;
}

void lazy_packet(void *, struct encoder_packet *) {}

void register_lazy_output()
{
	struct zub_output_info info = {};
	info.id = "test_unanswered_stop";
	info.flags = ZUB_OUTPUT_VIDEO | ZUB_OUTPUT_ENCODED;
	info.get_name = lazy_name;
	info.create = lazy_create;
	info.destroy = lazy_destroy;
	info.start = lazy_start;
	info.stop = lazy_stop;
	info.encoded_packet = lazy_packet;
	zub_register_output(&info);
}

/* Runs call on its own thread; a call that has not returned after 10 s ends the test
 * program (it would hold the test for good otherwise). */
void returns(const char *what, const std::function<void()> &call)
{
	auto done = std::make_shared<std::atomic<bool>>(false);
	std::thread([call, done] {
		call();
		*done = true;
	}).detach();
	if (wait_until([&] { return done->load(); }))
		return;
	ADD_FAILURE() << what << " never returned";
	fprintf(stderr, "%s never returned\n", what);
	fflush(stderr);
	std::_Exit(1);
}

} // namespace

using OutputStopTest = OutputsTest;

TEST_F(OutputStopTest, EveryWayARunEndsLeavesTheOutputStoppableStartableAndDestroyable)
{
	open_video();
	register_lazy_output();

	struct Case {
		const char *name;
		const char *start;
		/* Ends the run the way the case names; the output is not active afterwards. */
		std::function<void(zub_output_t *)> end;
	} cases[] = {
	    {"a start the type refused", "refuse",
	     [](zub_output_t *output) { EXPECT_FALSE(zub_output_start(output)); }},
	    {"a connect that failed", "connect",
	     [](zub_output_t *output) {
		     ASSERT_TRUE(zub_output_start(output));
		     zub_output_signal_stop(output, ZUB_OUTPUT_CONNECT_FAILED);
	     }},
	    {"an error while active", "capture",
	     [](zub_output_t *output) {
		     ASSERT_TRUE(zub_output_start(output));
		     ASSERT_TRUE(zub_output_active(output));
		     zub_output_signal_stop(output, ZUB_OUTPUT_ERROR);
	     }},
	    {"a disconnect while reconnecting", "capture",
	     [](zub_output_t *output) {
		     zub_output_set_reconnect_settings(output, 20, 30);
		     ASSERT_TRUE(zub_output_start(output));
		     zub_output_signal_stop(output, ZUB_OUTPUT_DISCONNECTED);
		     ASSERT_TRUE(zub_output_reconnecting(output));
	     }},
	};

	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		zub_encoder_t *encoder = video_encoder("v");
		zub_data_t *settings = zub_data_create();
		zub_data_set_string(settings, "start", c.start);
		zub_output_t *output =
		    zub_output_create("test_unanswered_stop", "lazy", settings, nullptr);
		zub_data_release(settings);
		zub_output_set_video_encoder(output, encoder);
		auto signals = std::make_unique<SignalCounter>(output, std::vector<std::string>{"stop"});
		auto *lazy = static_cast<LazyOutput *>(zub_obj_get_data(output));

		c.end(output);
		ASSERT_TRUE(wait_until([&] {
			return !__atomic_load_n(&output->active, __ATOMIC_ACQUIRE) &&
			       !__atomic_load_n(&output->end_data_capture_thread_active,
						__ATOMIC_ACQUIRE);
		}));
		const int stops_before = signals->count("stop");

		/* The pusher's way to end a push: a forced stop, then the release. */
		returns("the forced stop", [&] { zub_output_force_stop(output); });
		EXPECT_FALSE(zub_output_active(output));
		EXPECT_EQ(lazy->stops.load(), 1) << "the type still hears the stop";
		EXPECT_EQ(signals->count("stop"), stops_before + 1) << "the stop is answered";

		/* A second stop of the same ended run is answered the same way. */
		returns("a second forced stop", [&] { zub_output_force_stop(output); });
		EXPECT_EQ(signals->count("stop"), stops_before + 2);

		/* A new start does not wait for a stop that nothing would end. */
		if (strcmp(c.start, "capture") == 0) {
			zub_output_set_reconnect_settings(output, 0, 30);
			returns("the next start", [&] { EXPECT_TRUE(zub_output_start(output)); });
			EXPECT_TRUE(zub_output_active(output));
			/* A stop of this active run is the type's to end: it ends the run. */
			zub_output_signal_stop(output, ZUB_OUTPUT_SUCCESS);
		}

		signals.reset();
		returns("the release", [&] { zub_output_release(output); });
		zub_encoder_release(encoder);
	}
}
