// Life-cycle steps of the core's video state that exist before the first video reset:
// the graphics task queue and lock, the GPU encoder lock, and stopping the graphics thread.
#include "zub-internal.h"

bool zub_video_init_locks(struct zub_core_video *video)
{
	if (pthread_mutex_init(&video->task_mutex, nullptr) != 0)
		return false;
	video->task_mutex_valid = true;

	if (pthread_mutex_init(&video->gpu_encoder_mutex, nullptr) != 0)
		return false;
	video->gpu_encoder_mutex_valid = true;
	return true;
}

void zub_video_stop(struct zub_core_video *video)
{
	if (video->thread_initialized) {
		pthread_join(video->video_thread, nullptr);
		video->thread_initialized = false;
	}
}

void zub_video_free(struct zub_core_video *video)
{
	if (video->task_mutex_valid) {
		pthread_mutex_destroy(&video->task_mutex);
		video->task_mutex_valid = false;
	}
	circular_buffer_free(&video->tasks);
	circular_buffer_free(&video->gpu_encoder_queue);
	circular_buffer_free(&video->gpu_encoder_avail_queue);
	da_free(video->gpu_encoders);

	if (video->gpu_encoder_mutex_valid) {
		pthread_mutex_destroy(&video->gpu_encoder_mutex);
		video->gpu_encoder_mutex_valid = false;
	}
}
