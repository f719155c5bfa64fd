// The stream status hook: the one slot of status callbacks and its five forwarders.
#include "zub-stream-status.h"

#include <pthread.h>

namespace
{

/* Recursive, so that a callback may register or remove from inside its own call. */
pthread_mutex_t status_mutex = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
struct rtmp_status_callbacks status_slot = {};

/* Runs call(callback, param) under the lock when the slot's callback and param are set. */
template <typename F, typename V> void forward(F rtmp_status_callbacks::*field, V value)
{
	pthread_mutex_lock(&status_mutex);
	F callback = status_slot.*field;
	if (callback && status_slot.param)
		callback(value, status_slot.param);
	pthread_mutex_unlock(&status_mutex);
}

} // namespace

void zub_add_rtmp_status_callback(const struct rtmp_status_callbacks *callbacks)
{
	pthread_mutex_lock(&status_mutex);
	status_slot = callbacks ? *callbacks : rtmp_status_callbacks{};
	pthread_mutex_unlock(&status_mutex);
}

void zub_remove_rtmp_status_callback(void *param)
{
	pthread_mutex_lock(&status_mutex);
	if (status_slot.param == param)
		status_slot = rtmp_status_callbacks{};
	pthread_mutex_unlock(&status_mutex);
}

void zub_set_output_ip(const char *ip)
{
	forward(&rtmp_status_callbacks::on_ip, ip);
}

void zub_set_output_connect_duration(uint32_t msec)
{
	forward(&rtmp_status_callbacks::on_connect_duration, msec);
}

void zub_set_output_total_size(uint32_t bytes)
{
	forward(&rtmp_status_callbacks::on_total_size, bytes);
}

void zub_set_output_connect_status(int status)
{
	forward(&rtmp_status_callbacks::on_connect_status, status);
}

void zub_set_output_error(int code)
{
	forward(&rtmp_status_callbacks::on_error, code);
}
