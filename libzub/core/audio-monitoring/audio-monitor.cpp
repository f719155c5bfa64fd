// The audio monitor's life: opening the render stream on the monitoring device,
// creation, destruction, the device reset, and the audio handler that plays each block
// the source delivers.
#include "audio-monitor-internal.h"

#include "zub-source-internal.h"
#include "util/platform.h"
#include "util/text-convert.h"

#include <math.h>
#include <string.h>

namespace
{

/* The render stream's buffer: 1 s in 100-ns units. */
constexpr REFERENCE_TIME buffer_duration = 10000000;

// Picks the layout by channel mask, with a plain format counting as mask 0. A mask not listed here
// falls back to the channel count used as the enum value, so a plain two-channel format gives the
// layout of value 2.
enum speaker_layout layout_from_format(const WAVEFORMATEX *wfex)
{
	uint32_t mask = 0;
	// The larger struct may be read only when the tag announces it, because a plain WAVEFORMATEX
	// ends before the mask.
	if (wfex->wFormatTag == WAVE_FORMAT_EXTENSIBLE)
		mask = reinterpret_cast<const WAVEFORMATEXTENSIBLE *>(wfex)->dwChannelMask;
	switch (mask) {
	case 0x0B:
		return SPEAKERS_2POINT1;
	case 0x107:
		return SPEAKERS_4POINT0;
	case 0x10F:
		return SPEAKERS_4POINT1;
	case 0x3F:
		return SPEAKERS_5POINT1;
	case 0xFF:
		return SPEAKERS_7POINT1;
	default:
		return (enum speaker_layout)wfex->nChannels;
	}
}

void warn(const audio_monitor *monitor, const char *func, const char *format, HRESULT hr)
{
	char text[256];
	snprintf(text, sizeof(text), format, (unsigned long)(uint32_t)hr);
	blog(LOG_WARNING, "[audio monitoring: '%s'] %s: %s", zub_source_get_name(monitor->source),
	     func, text);
}

/* Opens the render stream; the steps done before a failure stay for the release. */
bool open_stream(audio_monitor *monitor)
{
	static const char *const func = "audio_monitor_init_wasapi";
	IMMDeviceEnumerator *enumerator = nullptr;
	IMMDevice *device = nullptr;
	WAVEFORMATEX *wfex = nullptr;
	bool ok = false;
	HRESULT hr;

	hr = wasapi_create_device_enumerator(&enumerator);
	if (FAILED(hr)) {
		warn(monitor, func, "Failed to create IMMDeviceEnumerator: %08lX", hr);
		goto done;
	}

	// The default endpoint is looked up at each opening, so a stream opened again after a teardown
	// goes to whatever device is the default by then.
	if (strcmp(monitor->device_id, "default") == 0) {
		hr = enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &device);
	} else {
		wchar_t w_id[512];
		os_utf8_to_wcs(monitor->device_id, 0, w_id, 512);
		hr = enumerator->GetDevice(w_id, &device);
	}
	if (FAILED(hr)) {
		warn(monitor, func, "Failed to get device: %08lX", hr);
		goto done;
	}

	hr = device->Activate(IID_IAudioClient, CLSCTX_ALL, nullptr,
			      reinterpret_cast<void **>(&monitor->client));
	device->Release();
	if (FAILED(hr)) {
		warn(monitor, func, "Failed to activate device: %08lX", hr);
		goto done;
	}

	hr = monitor->client->GetMixFormat(&wfex);
	if (FAILED(hr)) {
		warn(monitor, func, "Failed to get mix format: %08lX", hr);
		goto done;
	}

	hr = monitor->client->Initialize(AUDCLNT_SHAREMODE_SHARED, 0, buffer_duration, 0, wfex,
					 nullptr);
	if (FAILED(hr)) {
		warn(monitor, func, "Failed to initialize: %08lX", hr);
		goto done;
	}

	{
		// The braces keep these initialized structs out of the scope of done, since the gotos
		// above may not jump past an initialization. The resampler turns the core's planar float
		// into interleaved float at the device's rate and layout.
		struct audio_convert_info from = {};
		from.samples_per_sec = zub_audio_core_rate();
		from.format = AUDIO_FORMAT_FLOAT_PLANAR;
		from.speakers = zub ? zub->audio.speakers : SPEAKERS_UNKNOWN;
		struct audio_convert_info to = {};
		to.samples_per_sec = wfex->nSamplesPerSec;
		to.format = AUDIO_FORMAT_FLOAT;
		to.speakers = layout_from_format(wfex);
		monitor->resampler = audio_resampler_create(&to, &from);
		if (!monitor->resampler)
			goto done;
		monitor->sample_rate = wfex->nSamplesPerSec;
		monitor->channels = wfex->nChannels;
	}

	UINT32 frames;
	hr = monitor->client->GetBufferSize(&frames);
	if (FAILED(hr)) {
		warn(monitor, func, "Failed to get buffer size: %08lX", hr);
		goto done;
	}

	hr = monitor->client->GetService(IID_IAudioRenderClient,
					 reinterpret_cast<void **>(&monitor->render));
	if (FAILED(hr)) {
		warn(monitor, func, "Failed to get IAudioRenderClient: %08lX", hr);
		goto done;
	}

	hr = monitor->client->Start();
	if (FAILED(hr)) {
		warn(monitor, func, "Failed to start audio: %08lX", hr);
		goto done;
	}
	ok = true;

done:
	if (enumerator)
		enumerator->Release();
	wasapi_mem_free(wfex);
	return ok;
}

/* Drops the stream; the next block opens it again. */
void teardown_stream(audio_monitor *monitor)
{
	// Copes with a stream that was opened only in part, as the pointers are checked here and
	// nulled once released. The null client is what makes on_audio open a new stream.
	if (monitor->client)
		monitor->client->Stop();
	if (monitor->render)
		monitor->render->Release();
	monitor->render = nullptr;
	if (monitor->client)
		monitor->client->Release();
	monitor->client = nullptr;
	audio_resampler_destroy(monitor->resampler);
	monitor->resampler = nullptr;
	audio_monitor_sync_free(&monitor->sync);
}

// Expects a zeroed record. A false result may leave a device id and part of a stream in it, which
// the caller frees with free_record_resources.
bool init_monitor(audio_monitor *monitor, zub_source_t *source)
{
	monitor->source = source;

	// The id is copied under the lock because zub_set_audio_monitoring_device frees and replaces
	// the string while holding it.
	pthread_mutex_lock(&zub->audio.monitoring_mutex);
	const char *id = zub->audio.monitoring_device_id;
	monitor->device_id = id ? bstrdup(id) : nullptr;
	pthread_mutex_unlock(&zub->audio.monitoring_mutex);

	if (!monitor->device_id) {
		blog(LOG_WARNING, "[audio monitoring: '%s'] %s: No device ID set",
		     zub_source_get_name(source), "audio_monitor_init");
		return false;
	}

	// Playing a source on the device it captures would feed its sound back into it. Such a monitor
	// becomes inert: it counts as created but has no stream and no callback.
	if (source->info.output_flags & ZUB_SOURCE_DO_NOT_SELF_MONITOR) {
		zub_data_t *settings = zub_source_get_settings(source);
		const char *captured = zub_data_get_string(settings, "device_id");
		bool match = audio_monitor_devices_match(captured, monitor->device_id);
		zub_data_release(settings);
		if (match) {
			monitor->ignore = true;
			return true;
		}
	}
	return open_stream(monitor);
}

/* What init_monitor made, for a record that never tapped its source. */
void free_record_resources(audio_monitor *monitor)
{
	teardown_stream(monitor);
	bfree(monitor->device_id);
	monitor->device_id = nullptr;
}

void on_audio(void *param, zub_source_t *source, const struct audio_data *audio, bool muted)
{
	auto *monitor = static_cast<audio_monitor *>(param);

	/* A reset is running: this block is dropped rather than waiting for it. */
	if (pthread_rwlock_trywrlock(&monitor->playback_mutex) != 0)
		return;

	do {
		if (!__atomic_load_n(&source->activate_refs, __ATOMIC_ACQUIRE))
			break;
		if (!monitor->client && !open_stream(monitor)) {
			// open_stream may have stored a client before it failed. Without this teardown the
			// next block would take that client for a working stream.
			teardown_stream(monitor);
			break;
		}

		uint8_t *planes[MAX_AV_PLANES] = {};
		uint32_t frames = 0;
		uint64_t ts_offset = 0;
		if (!audio_resampler_resample(monitor->resampler, planes, &frames, &ts_offset,
					      audio->data, audio->frames))
			break;
		uint64_t ts = audio->timestamp - ts_offset;
		const float *samples = reinterpret_cast<const float *>(planes[0]);

		UINT32 padding = 0;
		if (FAILED(monitor->client->GetCurrentPadding(&padding))) {
			teardown_stream(monitor);
			break;
		}

		const zub_source_async &async = source->async_video;
		// Sources with video go through the sync step, except async ones that are both unbuffered
		// and decoupled, whose audio plays as it comes. The sync step can refuse the block or
		// change the frame count, and its own buffer then replaces the resampler's output.
		if (monitor->source_has_video && !(async.unbuffered && async.decoupled)) {
			if (!audio_monitor_sync_block(
				&monitor->sync, os_gettime_ns(), ts, source->audio.sync_offset,
				samples, frames, monitor->channels, padding, async.last_frame_ts,
				monitor->sample_rate, &frames))
				break;
			samples = monitor->sync.buf.array;
		}

		BYTE *out = nullptr;
		// A failure here, such as too little free room for the frames, drops the stream along with
		// what it has queued, and a later block starts a new one.
		if (FAILED(monitor->render->GetBuffer(frames, &out))) {
			teardown_stream(monitor);
			break;
		}
		// A muted block leaves the device buffer unwritten. The silent flag given on release makes
		// the device play it as silence, so the block still takes up its time.
		if (!muted) {
			// The samples are interleaved, so 480 frames of 2 channels make 960 floats.
			size_t count = (size_t)frames * monitor->channels;
			float *dst = reinterpret_cast<float *>(out);
			float vol = source->audio.user_volume;
			if (fabsf(vol - 1.0f) > 0.0001f) {
				for (size_t i = 0; i < count; i++)
					dst[i] = samples[i] * vol;
			} else {
				memcpy(dst, samples, count * sizeof(float));
			}
		}
		if (FAILED(monitor->render->ReleaseBuffer(frames,
							  muted ? AUDCLNT_BUFFERFLAGS_SILENT : 0)))
			teardown_stream(monitor);
	} while (false);

	pthread_rwlock_unlock(&monitor->playback_mutex);
}

/* Taps the source unless the monitor is inert. */
void finish_monitor(audio_monitor *monitor)
{
	if (monitor->ignore)
		return;
	// Set before the callback is added, because on_audio reads it and may run at once.
	monitor->source_has_video = (monitor->source->info.output_flags & ZUB_SOURCE_VIDEO) != 0;
	zub_source_add_audio_capture_callback(monitor->source, on_audio, monitor);
}

/* Untaps the source and drops the stream (nothing for an inert monitor). */
void release_monitor(audio_monitor *monitor)
{
	if (monitor->ignore)
		return;
	// The source is untapped first, because a block that came after the teardown would open the
	// stream again.
	zub_source_remove_audio_capture_callback(monitor->source, on_audio, monitor);
	teardown_stream(monitor);
}

} // namespace

struct audio_monitor *audio_monitor_create_for_source(zub_source_t *source)
{
	if (!zub || !source)
		return nullptr;

	audio_monitor record = {};
	if (!init_monitor(&record, source)) {
		free_record_resources(&record);
		return nullptr;
	}

	// The bytes move to the heap, and with them the ownership of the stream and the device id, so
	// the local record is not freed. The lock is made only afterwards, at the address where it is
	// used.
	auto *monitor = static_cast<audio_monitor *>(bmemdup(&record, sizeof(record)));
	pthread_rwlock_init(&monitor->playback_mutex, nullptr);

	pthread_mutex_lock(&zub->audio.monitoring_mutex);
	da_push_back(zub->audio.monitors, &monitor);
	pthread_mutex_unlock(&zub->audio.monitoring_mutex);

	finish_monitor(monitor);
	return monitor;
}

void audio_monitor_destroy_and_unlist(struct audio_monitor *monitor)
{
	if (!monitor)
		return;
	// The source must be untapped before the lock and the record go, since on_audio uses both.
	release_monitor(monitor);
	bfree(monitor->device_id);

	if (zub) {
		pthread_mutex_lock(&zub->audio.monitoring_mutex);
		da_erase_item(zub->audio.monitors, &monitor);
		pthread_mutex_unlock(&zub->audio.monitoring_mutex);
	}

	pthread_rwlock_destroy(&monitor->playback_mutex);
	bfree(monitor);
}

void audio_monitor_reset_device(struct audio_monitor *monitor)
{
	if (!monitor)
		return;

	audio_monitor record = {};
	/* Held until the new stream is in place, so that a block that arrives meanwhile is
	 * dropped instead of playing through a stream being released. */
	pthread_rwlock_wrlock(&monitor->playback_mutex);
	// The new stream is opened before the old one is touched, so when this fails the monitor goes
	// on with its old stream and device id.
	if (!init_monitor(&record, monitor->source)) {
		pthread_rwlock_unlock(&monitor->playback_mutex);
		free_record_resources(&record);
		return;
	}

	release_monitor(monitor);
	bfree(monitor->device_id);
	pthread_rwlock_t lock = monitor->playback_mutex;
	*monitor = record;
	monitor->playback_mutex = lock;
	pthread_rwlock_unlock(&monitor->playback_mutex);

	// Sets source_has_video again, which the copied record had cleared, and taps the source anew.
	// A monitor that has become inert stays untapped.
	finish_monitor(monitor);
}
