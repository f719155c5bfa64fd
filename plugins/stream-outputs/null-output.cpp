/* The null output "null_output": runs encoders and drops their packets.
 *
 * Stopping ends data capture on a thread of its own so the caller of stop returns at
 * once.  That thread is always joined: by the next stop, start or destroy, whichever
 * comes first, whether or not it has finished by then. */
#include "stream-outputs.h"

#include "util/base.h"

#include <pthread.h>

namespace
{

struct null_output_data {
	zub_output_t *output;
	pthread_t stop_thread;
	bool stop_thread_active; /* started and not yet joined */
	pthread_mutex_t thread_mutex;
};

void *stop_thread_main(void *data)
{
	null_output_data *context = static_cast<null_output_data *>(data);
	zub_output_end_data_capture(context->output);
	return nullptr;
}

/* Waits for a stop thread that was started and not yet waited for.  Under thread_mutex. */
void join_stop_thread(null_output_data *context)
{
	if (!context->stop_thread_active)
		return;
	pthread_join(context->stop_thread, nullptr);
	context->stop_thread_active = false;
}

const char *null_output_get_name(void *)
{
	return "Null Encoding Output";
}

void *null_output_create(zub_data_t *, zub_output_t *output)
{
	null_output_data *context = new null_output_data();
	context->output = output;
	pthread_mutex_init(&context->thread_mutex, nullptr);
	return context;
}

void null_output_destroy(void *data)
{
	null_output_data *context = static_cast<null_output_data *>(data);
	pthread_mutex_lock(&context->thread_mutex);
	join_stop_thread(context);
	pthread_mutex_unlock(&context->thread_mutex);
	pthread_mutex_destroy(&context->thread_mutex);
	delete context;
}

bool null_output_start(void *data)
{
	null_output_data *context = static_cast<null_output_data *>(data);

	if (!zub_output_can_begin_data_capture(context->output, 0))
		return false;
	if (!zub_output_initialize_encoders(context->output, 0))
		return false;

	pthread_mutex_lock(&context->thread_mutex);
	join_stop_thread(context);
	pthread_mutex_unlock(&context->thread_mutex);

	zub_output_begin_data_capture(context->output, 0);
	return true;
}

void null_output_stop(void *data, uint64_t)
{
	null_output_data *context = static_cast<null_output_data *>(data);

	pthread_mutex_lock(&context->thread_mutex);
	join_stop_thread(context);
	context->stop_thread_active =
	    pthread_create(&context->stop_thread, nullptr, stop_thread_main, context) == 0;
	pthread_mutex_unlock(&context->thread_mutex);
}

void null_output_encoded_packet(void *, struct encoder_packet *) {}

struct zub_output_info make_null_output_info()
{
	struct zub_output_info info = {};
	info.id = "null_output";
	info.flags = ZUB_OUTPUT_AV | ZUB_OUTPUT_ENCODED;
	info.get_name = null_output_get_name;
	info.create = null_output_create;
	info.destroy = null_output_destroy;
	info.start = null_output_start;
	info.stop = null_output_stop;
	info.encoded_packet = null_output_encoded_packet;
	return info;
}

} // namespace

const struct zub_output_info null_output_info = make_null_output_info();
