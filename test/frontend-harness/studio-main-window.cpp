/* The recording main window's scenes, studio mode, outputs and events. */
#include "studio-main-window.h"

#include "zub-display.h"
#include "zub-encoder.h"
#include "zub-service.h"
#include "zub-video.h"
#include "zub.h"

#include <QMetaObject>

// Makes the one encoder pair that make() later hands to both outputs. The encoders are tied to the
// core's video and audio as they are now, so HarnessCore::start() must have succeeded before.
StudioMainWindow::StudioMainWindow()
{
	zub_data_t *video = zub_data_create();
	zub_data_set_int(video, "bitrate", 1000);
	zub_data_set_string(video, "rate_control", "CBR");
	zub_data_set_int(video, "keyint_sec", 1);
	zub_data_set_string(video, "preset", "ultrafast");
	video_encoder_ = zub_video_encoder_create("zub_x264", "harness x264", video, nullptr);
	zub_data_release(video);
	zub_data_t *audio = zub_data_create();
	zub_data_set_int(audio, "bitrate", 128);
	audio_encoder_ = zub_audio_encoder_create("ffmpeg_aac", "harness aac", audio, 0, nullptr);
	zub_data_release(audio);
	zub_encoder_set_video(video_encoder_, zub_get_video());
	zub_encoder_set_audio(audio_encoder_, zub_get_audio());
}

// The outputs go first: they use the encoders and the service, and their signal handlers point
// into this object. Channel 0 is emptied before the scenes are released. The program reference is
// left to the base destructor.
StudioMainWindow::~StudioMainWindow()
{
	release(stream_);
	release(record_);
	zub_service_release(service_);
	zub_encoder_release(video_encoder_);
	zub_encoder_release(audio_encoder_);
	zub_set_output_source(0, nullptr);
	{
		std::lock_guard<std::mutex> lock(scene_mutex);
		zub_source_release(preview_);
		preview_ = nullptr;
	}
	for (zub_scene_t *scene : owned_)
		zub_scene_release(scene);
}

// The reference from zub_scene_create() is kept in owned_ and released by the destructor. The
// pointer returned is the one listed in scenes, with no reference taken here for the caller, who
// must not release it.
zub_source_t *StudioMainWindow::add_scene(const char *name, uint32_t colour)
{
	zub_scene_t *scene = zub_scene_create(name);
	owned_.push_back(scene);
	if (colour) {
		struct zub_video_info ovi = {};
		zub_get_video_info(&ovi);
		zub_data_t *settings = zub_data_create();
		zub_data_set_int(settings, "color", colour);
		zub_data_set_int(settings, "width", ovi.base_width);
		zub_data_set_int(settings, "height", ovi.base_height);
		const std::string source_name = std::string(name) + " colour";
		zub_source_t *fill =
		    zub_source_create("color_source", source_name.c_str(), settings, nullptr);
		zub_data_release(settings);
		zub_scene_add(scene, fill);
		// Gives up only the creating reference; the scene holds the source from here on.
		zub_source_release(fill);
	}
	scenes.push_back(zub_scene_get_source(scene));
	return zub_scene_get_source(scene);
}

void StudioMainWindow::stream_to(const std::string &server, const std::string &key)
{
	zub_data_t *settings = zub_data_create();
	zub_data_set_string(settings, "server", server.c_str());
	zub_data_set_string(settings, "key", key.c_str());
	// An output already made is not touched here; it gets the new service at the next start of the
	// stream.
	zub_service_release(service_);
	service_ = zub_service_create("rtmp_custom", "harness service", settings, nullptr);
	zub_data_release(settings);
}

void StudioMainWindow::record_to(const std::string &path)
{
	record_path_ = path;
}

// The call is queued even when made on the interface thread, so callbacks run only after the
// caller has returned to the event loop. A test must process events before it can see the effect.
void StudioMainWindow::post(zub_frontend_event event)
{
	QMetaObject::invokeMethod(
	    &window, [this, event] { fire(event); }, Qt::QueuedConnection);
}

// The data is the Output given to make(), which tells the stream's start from the recording's. The
// signal may come from another thread, hence post() and not fire().
void StudioMainWindow::on_start(void *data, calldata_t *)
{
	Output *o = static_cast<Output *>(data);
	o->window->post(o->started);
}

// Only stores the code and posts no event; the stopping event was already posted by stop(), if
// that was how the output ended.
void StudioMainWindow::on_stop(void *data, calldata_t *cd)
{
	static_cast<Output *>(data)->stop_code = (int)calldata_int(cd, "code");
}

// The first call creates the output and connects its signals; later calls only update the
// settings, so each handler is connected once. The handlers keep the address of o, which must stay
// valid until release().
bool StudioMainWindow::make(Output &o, zub_data_t *settings)
{
	if (o.output) {
		zub_output_update(o.output, settings);
		return true;
	}
	o.output = zub_output_create(o.id, o.name, settings, nullptr);
	if (!o.output)
		return false;
	zub_output_set_video_encoder(o.output, video_encoder_);
	zub_output_set_audio_encoder(o.output, audio_encoder_, 0);
	signal_handler_t *handler = zub_output_get_signal_handler(o.output);
	signal_handler_connect(handler, "start", on_start, &o);
	signal_handler_connect(handler, "stop", on_stop, &o);
	return true;
}

// The started event is not posted here but by on_start(), so an output that never signals its
// start produces none.
void StudioMainWindow::start(Output &o)
{
	if (!zub_output_active(o.output))
		zub_output_start(o.output);
}

// An output that is missing or idle is left alone and no event is posted. Otherwise the stopping
// event is queued before the output is asked to stop.
void StudioMainWindow::stop(Output &o)
{
	if (!o.output || !zub_output_active(o.output))
		return;
	post(o.stopping);
	zub_output_stop(o.output);
}

void StudioMainWindow::release(Output &o)
{
	if (!o.output)
		return;
	// Disconnected before the release, so that an output someone else still references cannot call
	// back into o.
	signal_handler_t *handler = zub_output_get_signal_handler(o.output);
	signal_handler_disconnect(handler, "start", on_start, &o);
	signal_handler_disconnect(handler, "stop", on_stop, &o);
	zub_output_release(o.output);
	o.output = nullptr;
}

zub_output_t *StudioMainWindow::zub_frontend_get_streaming_output()
{
	return zub_output_get_ref(stream_.output);
}

bool StudioMainWindow::zub_frontend_streaming_active()
{
	return stream_.output && zub_output_active(stream_.output);
}

void StudioMainWindow::zub_frontend_streaming_start()
{
	// The base call counts the request, even when nothing can be started below.
	FakeMainWindow::zub_frontend_streaming_start();
	if (!service_ || !make(stream_, nullptr))
		return;
	// Set at every start, so a service replaced by stream_to() since the last one is used.
	zub_output_set_service(stream_.output, service_);
	start(stream_);
}

void StudioMainWindow::zub_frontend_streaming_stop()
{
	FakeMainWindow::zub_frontend_streaming_stop();
	stop(stream_);
}

zub_output_t *StudioMainWindow::zub_frontend_get_recording_output()
{
	return zub_output_get_ref(record_.output);
}

bool StudioMainWindow::zub_frontend_recording_active()
{
	return record_.output && zub_output_active(record_.output);
}

void StudioMainWindow::zub_frontend_recording_start()
{
	FakeMainWindow::zub_frontend_recording_start();
	if (record_path_.empty())
		return;
	zub_data_t *settings = zub_data_create();
	zub_data_set_string(settings, "path", record_path_.c_str());
	if (make(record_, settings))
		start(record_);
	// Released whether or not the output was made, as this function owns the settings it created.
	zub_data_release(settings);
}

void StudioMainWindow::zub_frontend_recording_stop()
{
	FakeMainWindow::zub_frontend_recording_stop();
	// Cleared directly, so stopping a paused recording sends no unpaused event.
	paused = false;
	stop(record_);
}

bool StudioMainWindow::zub_frontend_recording_paused()
{
	return paused;
}

void StudioMainWindow::pause_recording(bool pause)
{
	paused = pause;
	post(pause ? ZUB_FRONTEND_EVENT_RECORDING_PAUSED : ZUB_FRONTEND_EVENT_RECORDING_UNPAUSED);
}

// The base call runs on_switch, then swaps the program reference under the scene mutex and counts
// the switch. Only then does channel 0 render the scene, and the event is posted last, so its
// callbacks find the new program scene.
void StudioMainWindow::zub_frontend_set_current_scene(zub_source_t *scene)
{
	FakeMainWindow::zub_frontend_set_current_scene(scene);
	zub_set_output_source(0, scene);
	post(ZUB_FRONTEND_EVENT_SCENE_CHANGED);
}

bool StudioMainWindow::zub_frontend_preview_program_mode_active()
{
	std::lock_guard<std::mutex> lock(scene_mutex);
	return studio_mode_;
}

void StudioMainWindow::zub_frontend_set_preview_program_mode(bool enable)
{
	{
		std::lock_guard<std::mutex> lock(scene_mutex);
		// Asking for the current mode changes nothing and posts no event.
		if (studio_mode_ == enable)
			return;
		studio_mode_ = enable;
		/* Studio mode opens with the program scene in the preview. */
		zub_source_release(preview_);
		// The preview takes a reference of its own, so a later change of the program scene leaves
		// it alone. Turning the mode off leaves it null.
		preview_ = enable ? zub_source_get_ref(program) : nullptr;
	}
	post(enable ? ZUB_FRONTEND_EVENT_STUDIO_MODE_ENABLED
		    : ZUB_FRONTEND_EVENT_STUDIO_MODE_DISABLED);
}

// The reference is taken under the lock, so another thread cannot replace the preview in between.
// The caller must release it.
zub_source_t *StudioMainWindow::zub_frontend_get_current_preview_scene()
{
	std::lock_guard<std::mutex> lock(scene_mutex);
	return studio_mode_ ? zub_source_get_ref(preview_) : nullptr;
}

void StudioMainWindow::zub_frontend_set_current_preview_scene(zub_source_t *scene)
{
	{
		std::lock_guard<std::mutex> lock(scene_mutex);
		// Outside studio mode the request is dropped and no event is posted.
		if (!studio_mode_)
			return;
		zub_source_release(preview_);
		preview_ = zub_source_get_ref(scene);
	}
	post(ZUB_FRONTEND_EVENT_PREVIEW_SCENE_CHANGED);
}
