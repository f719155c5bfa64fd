// The stream delay of an encoded output: packets and the output's own starts and stops
// wait in one queue for the configured time before they reach the output type.  With the
// preserve flag the delay grows over a reconnect instead of losing what was produced.
#include "zub-output-internal.h"
#include "util/platform.h"

#include <cerrno>

namespace
{

enum delay_msg : uint32_t {
	DELAY_MSG_PACKET = 0,
	DELAY_MSG_START = 1,
	DELAY_MSG_STOP = 2,
};

struct delay_data {
	enum delay_msg msg;
	// Time of queueing on the output clock; pop_due measures the record's age from it.
	uint64_t ts;
	// Filled only for DELAY_MSG_PACKET. The queue owns this packet until it is handed on or
	// released.
	struct encoder_packet packet;
};

uint64_t system_now_ns(void)
{
	return os_gettime_ns();
}

int system_wait_ms(os_event_t *event, uint32_t milliseconds)
{
	return os_event_timedwait(event, milliseconds);
}

const struct output_clock system_clock = {system_now_ns, system_wait_ms};
// Replaced as a whole and without a lock, so a swap belongs before other threads read the clock.
struct output_clock current_clock = system_clock;

void push_record(zub_output_t *output, const struct delay_data &record)
{
	pthread_mutex_lock(&output->delay_mutex);
	// The record is copied byte by byte, so ownership of its packet moves into the queue and the
	// caller must not release it.
	circular_buffer_push_back(&output->delay_data, &record, sizeof(record));
	pthread_mutex_unlock(&output->delay_mutex);
}

/* Pops the front record when it is due at t. */
bool pop_due(zub_output_t *output, uint64_t t, struct delay_data *record)
{
	bool popped = false;
	pthread_mutex_lock(&output->delay_mutex);
	if (output->delay_data.size >= sizeof(*record)) {
		// Peeked rather than popped, since a record that is not due has to stay at the front.
		circular_buffer_peek_front(&output->delay_data, record, sizeof(*record));
		const uint64_t elapsed = t - record->ts;
		// Nothing leaves the queue in this state, starts and stops included. If the front record
		// reaches an age of 35 s during an outage, a 20 s delay becomes 35 s and stays so
		// afterwards.
		if ((output->active_delay_flags & ZUB_OUTPUT_DELAY_PRESERVE) &&
		    __atomic_load_n(&output->reconnecting, __ATOMIC_ACQUIRE)) {
			/* The outage is added to the delay, so nothing queued is lost. */
			output->active_delay_ns = elapsed;
		} else if (elapsed > output->active_delay_ns) {
			// The peek has already filled the record, so the pop needs no destination. With a 20 s
			// delay, a record queued at 5 s leaves on the first call after 25 s; at exactly 25 s
			// it still waits.
			circular_buffer_pop_front(&output->delay_data, nullptr, sizeof(*record));
			popped = true;
		}
	}
	pthread_mutex_unlock(&output->delay_mutex);
	return popped;
}

// Runs after pop_due has let go of delay_mutex, so the calls made from here may use the queue
// themselves.
void act_on(zub_output_t *output, struct delay_data &record)
{
	switch (record.msg) {
	case DELAY_MSG_START:
		output_run_type_start(output);
		break;
	case DELAY_MSG_STOP:
		// Passes the time the stop was asked for, not the later time at which it comes out of the
		// queue.
		output_run_type_stop(output, false, record.ts);
		break;
	case DELAY_MSG_PACKET:
		// The true argument gives the packet to the callback. When it is not called, the packet
		// has to be released here or it would leak.
		if (output->delay_active && output->delay_capturing && output->delay_callback)
			output->delay_callback(output, &record.packet, true);
		else
			zub_encoder_packet_release(&record.packet);
		break;
	}
}

} // namespace

void output_set_clock(const struct output_clock *clock)
{
	current_clock = clock ? *clock : system_clock;
}

uint64_t output_now_ns(void)
{
	return current_clock.now_ns();
}

int output_wait_ms(os_event_t *event, uint32_t milliseconds)
{
	return current_clock.wait_ms(event, milliseconds);
}

/* ---------------------------------------------------------------------------------------
 * Settings */

void zub_output_set_delay(zub_output_t *output, uint32_t delay_sec, uint32_t flags)
{
	if (!zub_output_valid(output, "zub_output_set_delay"))
		return;
	if (!(output->info.flags & ZUB_OUTPUT_ENCODED)) {
		blog(LOG_WARNING, "Output '%s': Tried to set a delay value on a non-encoded output",
		     output->context.name);
		return;
	}
	// Only the configured values change here; pop_due works with active_delay_ns and
	// active_delay_flags.
	output->delay_sec = delay_sec;
	output->delay_flags = flags;
}

uint32_t zub_output_get_delay(const zub_output_t *output)
{
	return zub_output_valid(output, "zub_output_get_delay") ? output->delay_sec : 0;
}

uint32_t zub_output_get_active_delay(const zub_output_t *output)
{
	if (!zub_output_valid(output, "zub_output_get_active_delay"))
		return 0;
	// pop_due can raise the value during a reconnect, so it is read under the same mutex. The cast
	// is needed because locking modifies the mutex of a const output.
	pthread_mutex_lock(const_cast<pthread_mutex_t *>(&output->delay_mutex));
	const uint64_t delay = output->active_delay_ns;
	pthread_mutex_unlock(const_cast<pthread_mutex_t *>(&output->delay_mutex));
	// Whole seconds, rounded down: 2.9 s reads as 2.
	return (uint32_t)(delay / 1000000000ULL);
}

/* ---------------------------------------------------------------------------------------
 * The queue */

bool output_start_delayed(zub_output_t *output)
{
	struct delay_data record = {};
	record.msg = DELAY_MSG_START;
	// Taken before the encoders are set up, so that setup time counts towards the delay.
	record.ts = output_now_ns();

	// With the delay already active, capture is running and needs no preparation. A failure here
	// leaves nothing queued.
	if (!output->delay_active && (!zub_output_can_begin_data_capture(output, 0) ||
				      !zub_output_initialize_encoders(output, 0)))
		return false;

	// Queued before capture begins, so that the start comes out ahead of the packets that capture
	// produces.
	push_record(output, record);
	__atomic_add_fetch(&output->delay_restart_refs, 1, __ATOMIC_ACQ_REL);

	if (output->delay_active) {
		output_emit_signal(output, "starting");
		return true;
	}
	if (!zub_output_begin_data_capture(output, 0)) {
		// Takes back the start record and the restart count added above.
		output_clear_delay_queue(output);
		return false;
	}
	return true;
}

// The stop takes effect only when its record comes due, and records come out only as packets
// arrive, so capture has to go on until then.
void output_stop_delayed(zub_output_t *output)
{
	struct delay_data record = {};
	record.msg = DELAY_MSG_STOP;
	record.ts = output_now_ns();
	push_record(output, record);
	output_emit_signal(output, "stopping");
}

void output_on_delayed_packet(void *param, struct encoder_packet *packet)
{
	zub_output_t *output = static_cast<zub_output_t *>(param);
	const uint64_t t = output_now_ns();
	struct delay_data record = {};
	record.msg = DELAY_MSG_PACKET;
	record.ts = t;
	// The caller keeps its own packet; the queue needs one that outlives this call.
	zub_duplicate_encoder_packet(&record.packet, packet);
	push_record(output, record);

	// One arrival can release several records. The loop uses a fixed t, so the packet just queued
	// has age 0 and is not due even with a delay of 0.
	while (pop_due(output, t, &record))
		act_on(output, record);
}

void output_clear_delay_queue(zub_output_t *output)
{
	pthread_mutex_lock(&output->delay_mutex);
	while (output->delay_data.size >= sizeof(struct delay_data)) {
		struct delay_data record;
		circular_buffer_pop_front(&output->delay_data, &record, sizeof(record));
		// Starts and stops are dropped without being acted on; only packet records hold something
		// to release.
		if (record.msg == DELAY_MSG_PACKET)
			zub_encoder_packet_release(&record.packet);
	}
	output->active_delay_ns = 0;
	pthread_mutex_unlock(&output->delay_mutex);
	__atomic_store_n(&output->delay_restart_refs, 0, __ATOMIC_RELEASE);
}
