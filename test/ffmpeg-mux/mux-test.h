/* Shared pieces of the muxer-output tests: a fresh core per test with the four muxer
 * types and small scripted encoders registered, raw media with a chosen colour space,
 * and readers of what the recording stand-in program got (arguments, key, records). */
#pragma once

#include "ffmpeg-mux.h"
#include "log-capture.h"
#include "zub.h"
#include "zub-encoder.h"
#include "zub-service.h"
#include "media-io/audio-io.h"
#include "media-io/video-io.h"
#include "util/profiler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

/* One record read back from the pipe. */
struct Record {
	int64_t pts = 0;
	int64_t dts = 0;
	uint32_t index = 0;
	int32_t type = 0;
	bool keyframe = false;
	std::vector<uint8_t> payload;

	std::string text() const { return std::string(payload.begin(), payload.end()); }
};

/* One run of the stand-in program. */
struct Recording {
	std::vector<std::string> args; /* argv[1..] */
	std::string key;
	std::vector<Record> records;
	std::vector<uint8_t> raw; /* everything after the key block */
};

/* The media records of each file: a change-file record starts the next file; header
 * records (the first one per track of each file) are left out. */
std::vector<std::vector<Record>> media_by_file(const Recording &rec, size_t tracks);

/* Encoder ids registered by the fixture: "mux_h264" (extra data 00 00 00 01 67 42),
 * "mux_aac" (codec "AAC", extra data 12 10) and "mux_opus" (codec "opus"); frame size
 * 1024, setting "bitrate" as given. */

/* A shared packet: video payload 00 00 00 01 then the NAL header byte (ref_idc << 5 |
 * type: 5 for a keyframe, else 1) and filler up to size; audio payload filler.  Video
 * time base 1/30, audio 1/48000; clock_dts_us from dts, wall_dts_us = clock_dts_us. */
struct encoder_packet make_video(int64_t pts, int64_t dts, bool key, int ref_idc = 2,
				 size_t size = 16);
struct encoder_packet make_audio(int64_t dts, size_t track = 0, size_t size = 8);

class MuxTest : public ::testing::Test
{
      protected:
	struct Tracks {
		bool video = true;
		int audio = 1;
		const char *audio_id = "mux_aac";
		const char *audio_name = "Track";
		int colorspace = VIDEO_CS_709; /* a number: tests give one outside the enumeration */
		enum video_range_type range = VIDEO_RANGE_PARTIAL;
		uint32_t fps_num = 30;
		uint32_t fps_den = 1;
		enum speaker_layout speakers = SPEAKERS_STEREO;
		int keyint_sec = 0;
	};

	void SetUp() override;
	void TearDown() override;

	/* Creates output id with settings (may be null) and the tracks' encoders, opened
	 * media and initialised encoders; released at teardown. */
	zub_output_t *make_output(const char *id, zub_data_t *settings, const Tracks &tracks);
	zub_output_t *make_output(const char *id, zub_data_t *settings = nullptr)
	{
		return make_output(id, settings, Tracks());
	}
	struct ffmpeg_mux_instance *instance(zub_output_t *output)
	{
		return static_cast<struct ffmpeg_mux_instance *>(zub_obj_get_data(output));
	}

	/* Gives the output a new "mux_service" with this URL and key. */
	void set_service(zub_output_t *output, const char *url, const char *key);

	/* Forgets the runs so far. */
	void clear_recordings();
	/* Every run of the stand-in so far, oldest first. */
	std::vector<Recording> recordings();
	/* A path in the test's own folder. */
	std::string path(const std::string &name) const { return dir_ + "/" + name; }

	/* Sends a packet through handler and releases the test's reference. */
	static void feed(void (*handler)(void *, struct encoder_packet *),
			 struct ffmpeg_mux_instance *stream, struct encoder_packet &packet);

	LogCapture log;
	std::string dir_;
	std::string record_dir_;

      private:
	profiler_name_store_t *names_ = nullptr;
	std::vector<zub_output_t *> outputs_;
	std::vector<zub_encoder_t *> encoders_;
	std::vector<zub_service_t *> services_;
	std::vector<video_t *> videos_;
	std::vector<audio_t *> audios_;
};
