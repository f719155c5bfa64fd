/* A recording session over the real core: the core started with its modules from a run
 * tree, a moving colour picture and a sine, the x264 and AAC encoders of the modules, and
 * one output created by id.  The record probe, the stream-outputs tests and the
 * null-output benchmark drive the core through it.
 *
 * The picture comes either from the core itself (video reset on the OpenGL backend, the
 * picture drawn by a main-view render callback on the graphics thread) or from a raw
 * video pipeline the session opens and fills on the CPU, which gives the same pictures to
 * a peer program.  The core's audio mix is silent until sources are mixed, so the sine
 * comes from a raw audio pipeline of the session in both cases (the core's audio is
 * still reset in the first).  One session per process at a time; every call comes from
 * the thread that made the session. */
#pragma once

#include "zub.h"
#include "zub-video.h"
#include "graphics/graphics.h"
#include "zub-encoder.h"
#include "zub-output.h"
#include "media-io/audio-io.h"
#include "media-io/video-io.h"
#include "util/profiler.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

struct RecordConfig {
	uint32_t width = 1280;
	uint32_t height = 720;
	uint32_t fps = 30;
	int video_kbps = 2500;
	int keyint_sec = 1;
	const char *preset = "veryfast";
	int audio_kbps = 160;
	/* Encoder types by id (the video type takes the x264 settings above). */
	const char *video_encoder_id = "zub_x264";
	const char *audio_encoder_id = "ffmpeg_aac";
	/* true: the core renders the picture (video and audio reset); false: the session
	 * fills a raw pipeline with fill_test_picture. */
	bool core_video = true;
	/* The video encode call (from 1) that fails, to end a run with an encoder error;
	 * 0 never fails. */
	int fail_at_frame = 0;
};

/* Writes picture index of the test sequence into I420 planes: a colour field that drifts
 * with the index and a bright bar that moves across it. */
void fill_test_picture(int index, uint32_t width, uint32_t height, uint8_t *const planes[3],
		       const uint32_t linesize[3]);

/* The run tree's root for a program in its bin/64bit folder: two folders above the
 * program's own. */
std::string run_tree_root();

class RecordSession
{
      public:
	RecordSession() = default;
	RecordSession(const RecordSession &) = delete;
	RecordSession &operator=(const RecordSession &) = delete;
	/* Releases the output and encoders, shuts the core down and closes the media. */
	~RecordSession();

	/* Starts the core with locale (null: none), its data from the run tree at root and
	 * the modules' configuration files under module_config (null: relative to the
	 * current folder), and loads the modules of the run tree named in modules (file
	 * names without extension; empty: every module). */
	bool start(const char *locale, const std::string &root,
		   const char *module_config = nullptr,
		   const std::vector<std::string> &modules = {});

	/* Sets up the picture and the sine and makes the encoders (by default "zub_x264"
	 * CBR and "ffmpeg_aac"). */
	bool open_media(const RecordConfig &config);

	/* Creates the output (settings referenced) with the session's encoders. */
	zub_output_t *create_output(const char *id, const char *name, zub_data_t *settings);

	/* Lets count more pictures through: pushes them on the real clock, each delivered
	 * before the next, or waits for the core to render them.  False when they did not
	 * come. */
	bool push_frames(int count);

	/* Stops the output and waits (at most timeout_ms) until it is no longer active and
	 * its "stop" signal has come; false when it stayed active. */
	bool stop_and_wait(int timeout_ms);
	/* Waits (at most timeout_ms) until the output ended by itself, as above. */
	bool wait_inactive(int timeout_ms);

	/* Releases the output without stopping it first. */
	void release_output();

	/* The code of the output's last "stop" signal, or 1 before one came. */
	int stop_code() const { return stop_code_.load(); }

	zub_output_t *output() const { return output_; }
	zub_encoder_t *video_encoder() const { return video_encoder_; }
	zub_encoder_t *audio_encoder() const { return audio_encoder_; }
	/* The picture's pipeline (the core's or the session's). */
	video_t *video() const { return video_ ? video_ : zub_get_video(); }
	audio_t *audio() const { return audio_; }

      private:
	static bool sine_input(void *param, uint64_t start_ts, uint64_t end_ts, uint64_t *out_ts,
			       uint32_t active_mixes, struct audio_mix_data *mixes);
	static void on_stop(void *param, calldata_t *data);
	static void draw_picture(void *param, uint32_t cx, uint32_t cy);
	bool reset_core_media();

	profiler_name_store_t *names_ = nullptr;
	bool core_started_ = false;
	std::string core_data_;
	bool drawing_ = false;
	std::atomic<int> drawn_{0};     /* graphics thread */
	gs_texture_t *grain_ = nullptr; /* graphics thread, then the destructor */
	video_t *video_ = nullptr;
	audio_t *audio_ = nullptr;
	zub_encoder_t *video_encoder_ = nullptr;
	zub_encoder_t *audio_encoder_ = nullptr;
	zub_output_t *output_ = nullptr;
	RecordConfig config_;
	uint64_t sine_frames_ = 0; /* audio thread only */
	int frame_index_ = 0;
	uint64_t clock_start_ = 0;
	std::atomic<int> stop_code_{1};
};
