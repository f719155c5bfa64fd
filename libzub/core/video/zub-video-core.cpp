// Life-cycle steps of the core's video state outside a reset: the locks that exist from
// start-up, stopping the raw output and the graphics thread, and the final free.
#include "zub-internal.h"
#include "util/base.h"

// Creates the video state's locks, stops its output and thread, and finally frees it. Each lock
// has a valid flag set right after its creation, so when a later one fails, zub_video_free
// destroys just those that exist. zub_video_stop must come before zub_video_free, because the
// locks and queues disappear there.
bool zub_video_init_locks(struct zub_core_video *video)
{
	if (pthread_mutex_init(&video->task_mutex, nullptr) != 0)
		return false;
	video->task_mutex_valid = true;

	if (pthread_mutex_init(&video->gpu_encoder_mutex, nullptr) != 0)
		return false;
	video->gpu_encoder_mutex_valid = true;

	if (pthread_mutex_init(&video->gpu_encode_owner_mutex, nullptr) != 0)
		return false;
	video->gpu_encode_owner_mutex_valid = true;

	if (pthread_mutex_init(&video->video_output_stop_mutex, nullptr) != 0)
		return false;
	video->video_output_stop_mutex_valid = true;

	if (pthread_mutex_init(&video->ovi_mutex, nullptr) != 0)
		return false;
	video->ovi_mutex_valid = true;
	return true;
}

void zub_video_stop(struct zub_core_video *video)
{
	if (video->video) {
		// zub_output_video_data holds this lock from its stopped check until the frame is
		// published, so the stop waits for a frame in progress.
		pthread_mutex_lock(&video->video_output_stop_mutex);
		video_output_stop(video->video);
		pthread_mutex_unlock(&video->video_output_stop_mutex);
	}

	// Joined only after the lock is released: a thread waiting for it to deliver a frame could
	// otherwise never finish. Clearing the flag keeps a second call from joining again.
	if (video->thread_initialized) {
		pthread_join(video->video_thread, nullptr);
		video->thread_initialized = false;
	}
}

void zub_video_free(struct zub_core_video *video)
{
	// Both run while the locks still exist.
	zub_free_video(video);
	zub_free_graphics(video);

	if (video->task_mutex_valid) {
		pthread_mutex_destroy(&video->task_mutex);
		video->task_mutex_valid = false;
	}
	if (video->ovi_mutex_valid) {
		pthread_mutex_destroy(&video->ovi_mutex);
		video->ovi_mutex_valid = false;
	}
	// The task lock is already gone here, so no other thread may still be queuing tasks.
	circular_buffer_free(&video->tasks);
	circular_buffer_free(&video->gpu_encoder_queue);
	circular_buffer_free(&video->gpu_encoder_avail_queue);
	da_free(video->gpu_encoders);

	if (video->gpu_encoder_mutex_valid) {
		pthread_mutex_destroy(&video->gpu_encoder_mutex);
		video->gpu_encoder_mutex_valid = false;
	}
	if (video->gpu_encode_owner_mutex_valid) {
		pthread_mutex_destroy(&video->gpu_encode_owner_mutex);
		video->gpu_encode_owner_mutex_valid = false;
	}
	if (video->video_output_stop_mutex_valid) {
		pthread_mutex_destroy(&video->video_output_stop_mutex);
		video->video_output_stop_mutex_valid = false;
	}
}
