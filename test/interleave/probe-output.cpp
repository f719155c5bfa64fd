// The probe output type, the test clock and the fixture of the interleaving tests.
#include "interleave-test.h"

#include <algorithm>

namespace
{

// The state becomes the output's instance data, which `probe_of` casts back to ProbeState;
// `probe_destroy` frees it together with the recorded packets.
void *probe_create(zub_data_t *, zub_output_t *output)
{
	ProbeState *state = new ProbeState();
	state->output = output;
	return state;
}

void probe_destroy(void *data)
{
	delete static_cast<ProbeState *>(data);
}

bool probe_start(void *data)
{
	ProbeState *state = static_cast<ProbeState *>(data);
	{
		// The lock covers only the counter. The calls below go into the output, and a callback
		// from there into `probe_packet` or `probe_stop` would lock the same non-recursive mutex
		// again. Counting first means failed attempts are included in `starts`.
		std::lock_guard<std::mutex> lock(state->mutex);
		state->starts++;
	}
	if (state->fail_start) {
		// The disconnect is reported from inside the start itself, so during a reconnect it
		// arrives on the thread that is making the attempt.
		zub_output_signal_stop(state->output, ZUB_OUTPUT_DISCONNECTED);
		return false;
	}
	if (!zub_output_can_begin_data_capture(state->output, 0) ||
	    !zub_output_initialize_encoders(state->output, 0))
		return false;
	return zub_output_begin_data_capture(state->output, 0);
}

void probe_stop(void *data, uint64_t ts)
{
	ProbeState *state = static_cast<ProbeState *>(data);
	{
		std::lock_guard<std::mutex> lock(state->mutex);
		state->stop_times.push_back(ts);
	}
	// Called after the lock is dropped, for the same reason as in `probe_start`.
	zub_output_end_data_capture(state->output);
}

void probe_packet(void *data, struct encoder_packet *packet)
{
	ProbeState *state = static_cast<ProbeState *>(data);
	if (!packet)
		return;
	struct encoder_packet copy;
	// The record keeps its own reference to the data, since the caller's packet is only used
	// during this call. ~ProbeState gives each reference back.
	zub_duplicate_encoder_packet(&copy, packet);
	std::lock_guard<std::mutex> lock(state->mutex);
	state->packets.push_back(copy);
}

const char *probe_name(void *)
{
	return "Probe";
}

} // namespace

void register_probe_outputs()
{
	// Both types share one set of callbacks; only the id and flags change between the two
	// registrations.
	struct zub_output_info info = {};
	info.get_name = probe_name;
	info.create = probe_create;
	info.destroy = probe_destroy;
	info.start = probe_start;
	info.stop = probe_stop;
	info.encoded_packet = probe_packet;

	info.id = "probe_av";
	info.flags = ZUB_OUTPUT_AV | ZUB_OUTPUT_ENCODED | ZUB_OUTPUT_MULTI_TRACK;
	zub_register_output(&info);
	info.id = "probe_video";
	info.flags = ZUB_OUTPUT_VIDEO | ZUB_OUTPUT_ENCODED;
	zub_register_output(&info);
}

ProbeState::~ProbeState()
{
	for (auto &packet : packets)
		zub_encoder_packet_release(&packet);
}

// The returned structs are plain copies that take no reference of their own: callers must not
// release them, and their data is only good while the ProbeState lives.
std::vector<struct encoder_packet> ProbeState::snapshot()
{
	std::lock_guard<std::mutex> lock(mutex);
	return packets;
}

size_t ProbeState::count()
{
	std::lock_guard<std::mutex> lock(mutex);
	return packets.size();
}

/* ---------------------------------------------------------------------------------------
 * Clock */

FakeClock *FakeClock::current_ = nullptr;

FakeClock::FakeClock()
{
	// Must be set before the clock is installed, because `now_ns` and `wait_ms` are static and
	// reach the instance through it. A FakeClock made later takes over from an earlier one.
	current_ = this;
	const struct output_clock clock = {now_ns, wait_ms};
	output_set_clock(&clock);
}

FakeClock::~FakeClock()
{
	// The reverse order of the constructor: the callbacks are uninstalled before the pointer they
	// use is cleared.
	output_set_clock(nullptr);
	current_ = nullptr;
}

uint64_t FakeClock::now_ns()
{
	return current_->now_.load();
}

// No real time passes for `ms`; it is only recorded. The event is tried before the hold is looked
// at, so a signalled event gives 0 even when waits are not held, and otherwise an unheld wait
// returns OS_EVENT_TIMEDOUT on the first pass.
int FakeClock::wait_ms(os_event_t *event, uint32_t ms)
{
	FakeClock *self = current_;
	{
		std::lock_guard<std::mutex> lock(self->mutex_);
		self->waits_.push_back(ms);
		self->waiters_.push_back(std::this_thread::get_id());
	}
	int result = OS_EVENT_TIMEDOUT;
	for (;;) {
		if (os_event_try(event) == 0) {
			result = 0;
			break;
		}
		std::unique_lock<std::mutex> lock(self->mutex_);
		if (!self->hold_)
			break;
		// Released before sleeping so that `hold_waits` can get the mutex and end the wait.
		lock.unlock();
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	return result;
}

void FakeClock::hold_waits(bool hold)
{
	std::lock_guard<std::mutex> lock(mutex_);
	hold_ = hold;
}

std::vector<uint32_t> FakeClock::waits()
{
	std::lock_guard<std::mutex> lock(mutex_);
	return waits_;
}

size_t FakeClock::waiting_threads()
{
	std::lock_guard<std::mutex> lock(mutex_);
	std::vector<std::thread::id> ids = waiters_;
	// std::unique only drops neighbouring duplicates, so the ids are sorted first, in a copy.
	// Three waits on one thread give 1.
	std::sort(ids.begin(), ids.end());
	return (size_t)(std::unique(ids.begin(), ids.end()) - ids.begin());
}

// Counts waits begun since the clock was made, including finished ones, so n is a running total.
bool FakeClock::wait_for_waits(size_t n)
{
	return wait_until([&] { return waits().size() >= n; });
}

/* ---------------------------------------------------------------------------------------
 * Fixture */

namespace
{

uint8_t packet_bytes[] = {0, 0, 0, 1, 0x41, 0x9a, 0x00, 0x10};

} // namespace

struct encoder_packet make_packet(zub_encoder_t *encoder, enum zub_encoder_type type, int64_t dts,
				  int64_t clock_us, uint32_t tb_num, uint32_t tb_den, bool keyframe,
				  uint32_t priority)
{
	struct encoder_packet packet = {};
	// All packets point at the same static bytes and own nothing, so a receiver that keeps one has
	// to duplicate it.
	packet.data = packet_bytes;
	packet.size = sizeof(packet_bytes);
	packet.type = type;
	packet.dts = dts;
	packet.pts = dts;
	packet.tb_num = tb_num;
	packet.tb_den = tb_den;
	packet.clock_dts_us = clock_us;
	packet.keyframe = keyframe;
	packet.priority = priority;
	packet.encoder = encoder;
	return packet;
}

void InterleaveTest::SetUp()
{
	// The base fixture comes first, and the probe types are registered before a test can create an
	// output of them.
	OutputsTest::SetUp();
	register_probe_outputs();
	open_video();
	venc_ = video_encoder("v");
	for (size_t i = 0; i < MAX_AUDIO_MIXES; i++)
		audio_enc_[i] = zub_audio_encoder_create("test_audio", "a", nullptr, i, nullptr);
}

void InterleaveTest::TearDown()
{
	for (zub_output_t *output : outputs_) {
		// Takes back the flag that `fed_output` set by hand, as these outputs were not started and
		// have no stop to clear it. The outputs go before the encoders they use.
		__atomic_store_n(&output->data_active, false, __ATOMIC_RELEASE);
		zub_output_release(output);
	}
	zub_encoder_release(venc_);
	for (zub_encoder_t *encoder : audio_enc_)
		zub_encoder_release(encoder);
	OutputsTest::TearDown();
}

zub_output_t *InterleaveTest::fed_output(const char *id, size_t tracks)
{
	zub_output_t *output = zub_output_create(id, "fed", nullptr, nullptr);
	zub_output_set_video_encoder(output, venc_);
	for (size_t i = 0; i < tracks; i++)
		zub_output_set_audio_encoder(output, audio_enc_[i], i);
	/* Packets are handed in by the test, so the data flows without a start. */
	__atomic_store_n(&output->data_active, true, __ATOMIC_RELEASE);
	// The fixture holds the reference and releases it in TearDown, so tests must not release this
	// output themselves.
	outputs_.push_back(output);
	return output;
}
