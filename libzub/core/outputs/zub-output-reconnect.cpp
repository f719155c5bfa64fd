// Reconnecting an output after its type reported a disconnect: attempts on the output's
// own thread with exponential back-off up to a number of retries.
#include "zub-output-internal.h"

#include <algorithm>

namespace
{

const int kMaxRetrySec = 900;

/* The output whose reconnect thread this is (set before that thread does anything, unlike
 * the handle, which pthread_create may store only after the thread has run). */
thread_local const zub_output_t *retry_thread_output = nullptr;

bool on_reconnect_thread(const zub_output_t *output)
{
	return retry_thread_output == output;
}

void emit_reconnect(zub_output_t *output, int timeout_sec)
{
	uint8_t stack[128];
	calldata_t params;
	calldata_init_fixed(&params, stack, sizeof(stack));
	calldata_set_int(&params, "timeout_sec", timeout_sec);
	calldata_set_ptr(&params, "output", output);
	signal_handler_signal(output->context.signals, "reconnect", &params);
}

void *output_retry_thread(void *param)
{
	zub_output_t *output = static_cast<zub_output_t *>(param);
	retry_thread_output = output;
	for (;;) {
		const uint32_t wait_ms = (uint32_t)output->reconnect_retry_cur_sec * 1000;
		if (output_wait_ms(output->reconnect_stop_event, wait_ms) == OS_EVENT_TIMEDOUT) {
			/* The dropped run's end must be over, or the type finds the output
			 * still active and cannot begin again. */
			output_join_end_thread(output);
			output_run_type_start(output);
		}

		if (os_event_try(output->reconnect_stop_event) == 0) {
			__atomic_store_n(&output->reconnecting, false, __ATOMIC_RELEASE);
			break;
		}
		/* A failed start scheduled the next attempt from here: wait again on this
		 * thread rather than start a second one. */
		if (!__atomic_exchange_n(&output->reconnect_pending, false, __ATOMIC_ACQ_REL))
			break;
	}
	return nullptr;
}

} // namespace

void zub_output_set_reconnect_settings(zub_output_t *output, int retry_count, int retry_sec)
{
	if (!zub_output_valid(output, "zub_output_set_reconnect_settings"))
		return;
	output->reconnect_retry_max = retry_count;
	output->reconnect_retry_sec = retry_sec;
}

void output_join_reconnect_thread(zub_output_t *output)
{
	if (!output->reconnect_thread_active || on_reconnect_thread(output))
		return;
	pthread_join(output->reconnect_thread, nullptr);
	output->reconnect_thread_active = false;
}

void output_schedule_retry(zub_output_t *output)
{
	const bool reconnecting = __atomic_load_n(&output->reconnecting, __ATOMIC_ACQUIRE);
	if (!reconnecting) {
		output->reconnect_retry_cur_sec = output->reconnect_retry_sec;
		output->reconnect_retries = 0;
	}

	if (output->reconnect_retries >= output->reconnect_retry_max) {
		output->stop_code = ZUB_OUTPUT_DISCONNECTED;
		__atomic_store_n(&output->reconnecting, false, __ATOMIC_RELEASE);
		if (output->delay_active)
			output->delay_active = false;
		output_finish_capture(output, true);
		return;
	}

	if (!reconnecting) {
		__atomic_store_n(&output->reconnecting, true, __ATOMIC_RELEASE);
		os_event_reset(output->reconnect_stop_event);
	}
	if (output->reconnect_retries)
		output->reconnect_retry_cur_sec =
		    std::min(output->reconnect_retry_cur_sec * 2, kMaxRetrySec);
	output->reconnect_retries++;
	output->stop_code = ZUB_OUTPUT_DISCONNECTED;
	const int timeout_sec = output->reconnect_retry_cur_sec;

	if (on_reconnect_thread(output)) {
		__atomic_store_n(&output->reconnect_pending, true, __ATOMIC_RELEASE);
	} else {
		/* Only one reconnect thread per output: the previous one has finished its
		 * attempt (or this is the first) and is joined before the next starts. */
		output_join_reconnect_thread(output);
		output->reconnect_pending = false;
		output->reconnect_thread_active = true;
		if (pthread_create(&output->reconnect_thread, nullptr, output_retry_thread,
				   output) != 0) {
			output->reconnect_thread_active = false;
			blog(LOG_WARNING, "Failed to create reconnect thread");
			__atomic_store_n(&output->reconnecting, false, __ATOMIC_RELEASE);
			return;
		}
	}

	blog(LOG_INFO, "Output '%s':  Reconnecting in %d seconds..", output->context.name,
	     timeout_sec);
	emit_reconnect(output, timeout_sec);
}
