/* Shared pieces of the capture-card benchmarks: the process's CPU time, a file test, the
 * update the graphics thread would run, and a consumer that empties a source's frame queue
 * as the graphics thread would (without drawing). */
#pragma once

#include "zub-source-internal.h"
#include "zub.h"

#include <atomic>
#include <chrono>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

inline double cpu_self()
{
	struct rusage u;
	getrusage(RUSAGE_SELF, &u);
	return (double)u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + (double)u.ru_stime.tv_sec +
	       u.ru_stime.tv_usec / 1e6;
}

inline bool exists(const std::string &path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

/* Runs the deferred update that the graphics thread would run (there is no video here). */
inline void run_update(zub_source_t *source)
{
	if (__atomic_exchange_n(&source->defer_update_count, 0, __ATOMIC_ACQ_REL) > 0)
		source->info.update(source->context.data, source->context.settings);
}

/* Takes the frames the core queued and frees their cache entries, as the graphics thread
 * does once per tick (without drawing them), until stop is set; frames counts them.  The
 * queue holds no reference of its own. */
inline void consume_frames(zub_source_t *source, const std::atomic<bool> &stop,
			   std::atomic<uint64_t> *frames = nullptr)
{
	struct zub_source_async *a = &source->async_video;
	while (!stop) {
		pthread_mutex_lock(&a->mutex);
		if (frames)
			*frames += a->queue.num;
		for (size_t i = 0; i < a->queue.num; i++)
			for (size_t e = 0; e < a->cache.num; e++)
				if (a->cache.array[e].frame == a->queue.array[i])
					a->cache.array[e].used = false;
		da_resize(a->queue, 0);
		pthread_mutex_unlock(&a->mutex);
		std::this_thread::sleep_for(std::chrono::milliseconds(16));
	}
}
