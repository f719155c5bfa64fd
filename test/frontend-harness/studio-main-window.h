/* The recording main window with real outputs, over a running HarnessCore: the program
 * scene rendered on the core's main view, studio mode with a preview scene, a stream
 * through "rtmp_output" (x264 and AAC, an "rtmp_custom" service) and a recording through
 * "flv_output", both sharing the window's two encoders, and the events a main window
 * sends for them.  Counts and the rest of the operations are the fake window's.
 *
 * Events reach the plug-ins on the interface thread, as a main window sends them:
 *   1 when the stream's output has started (its "start" signal), 2 when a stop of the
 *   stream is asked; 5 and 6 likewise for the recording; 8 when the program scene
 *   changes; 22 and 23 when studio mode is turned on and off; 24 when the preview scene
 *   changes in studio mode; 27 and 28 from pause_recording().  17 and 26 are the test's
 *   to fire (fire()).
 * "flv_output" cannot pause, so a paused recording goes on being written: the window's
 * pause is its paused state and events 27/28 only.
 *
 * Made, used and ended on the interface thread, except the operations a plug-in may call
 * from its own threads (the scene calls).  Installed with
 * zub_frontend_set_callbacks_internal, which then owns it; it must be destroyed (replaced
 * or uninstalled) before the core shuts down. */
#pragma once

#include "fake-main-window.h"
#include "zub-encoder.h"
#include "zub-service.h"

#include <string>
#include <vector>

class StudioMainWindow : public FakeMainWindow
{
      public:
	StudioMainWindow();
	~StudioMainWindow() override;

	/* A new scene named name, listed by the window and kept until the window ends; with a
	 * colour other than 0 (0xAABBGGRR) it holds a "color_source" filling the canvas. */
	zub_source_t *add_scene(const char *name, uint32_t colour = 0);

	/* Where the stream goes: an "rtmp_custom" service with this server and key.  Until
	 * set, a start of the stream does nothing. */
	void stream_to(const std::string &server, const std::string &key);
	/* The recording's file for "flv_output". */
	void record_to(const std::string &path);

	/* Pauses or resumes the recording: the paused state and event 27 or 28. */
	void pause_recording(bool pause);

	/* The code of the output's last "stop" signal, 1 before one came. */
	int stream_stop_code() const { return stream_.stop_code; }
	int record_stop_code() const { return record_.stop_code; }

	/* Makes scene the program scene, in studio mode too. */
	void zub_frontend_set_current_scene(zub_source_t *scene) override;
	zub_output_t *zub_frontend_get_streaming_output() override;
	bool zub_frontend_streaming_active() override;
	void zub_frontend_streaming_start() override;
	void zub_frontend_streaming_stop() override;
	zub_output_t *zub_frontend_get_recording_output() override;
	bool zub_frontend_recording_active() override;
	void zub_frontend_recording_start() override;
	void zub_frontend_recording_stop() override;
	bool zub_frontend_recording_paused() override;

	bool zub_frontend_preview_program_mode_active() override;
	void zub_frontend_set_preview_program_mode(bool enable) override;
	zub_source_t *zub_frontend_get_current_preview_scene() override;
	void zub_frontend_set_current_preview_scene(zub_source_t *scene) override;

      private:
	struct Output {
		const char *id;
		const char *name;
		zub_frontend_event started;
		zub_frontend_event stopping;
		StudioMainWindow *window;
		zub_output_t *output = nullptr;
		std::atomic<int> stop_code{1};
	};
	/* Makes the output with the window's encoders, or updates the one made. */
	bool make(Output &o, zub_data_t *settings);
	void start(Output &o);
	void stop(Output &o);
	void release(Output &o);
	/* Fires the event on the interface thread, from any thread. */
	void post(zub_frontend_event event);
	static void on_start(void *data, calldata_t *);
	static void on_stop(void *data, calldata_t *cd);

	zub_encoder_t *video_encoder_ = nullptr;
	zub_encoder_t *audio_encoder_ = nullptr;
	zub_service_t *service_ = nullptr;
	std::string record_path_;
	Output stream_{"rtmp_output", "harness stream", ZUB_FRONTEND_EVENT_STREAMING_STARTED,
		       ZUB_FRONTEND_EVENT_STREAMING_STOPPING, this};
	Output record_{"flv_output", "harness recording", ZUB_FRONTEND_EVENT_RECORDING_STARTED,
		       ZUB_FRONTEND_EVENT_RECORDING_STOPPING, this};
	std::vector<zub_scene_t *> owned_;
	/* Both under the fake window's scene mutex; the preview is a reference. */
	bool studio_mode_ = false;
	zub_source_t *preview_ = nullptr;
};
