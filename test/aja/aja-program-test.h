/* A program for the playout tests: the core's video on Mesa at 525i29.97 drawing a colour
 * that changes every frame, a 1 kHz tone on an output channel, and raw taps that record the
 * core's program frames (as the playout receives them) and its audio. */
#pragma once

#include "aja-core-test.h"

#include "media-io/audio-io.h"
#include "media-io/video-io.h"

#include <atomic>
#include <mutex>
#include <thread>

/* FNV-1a of bytes. */
uint64_t hash_bytes(const uint8_t *data, size_t size);

class AjaProgramTest : public AjaCoreTest
{
      protected:
	static constexpr uint32_t kWidth = 720, kHeight = 486;
	static constexpr double kTone = 1000.0;

	void TearDown() override;
	/* Starts the core with the card on a real clock, its video and the program. */
	void start_program();
	zub_output_t *make_output(const std::string &id, int io);

	/* The program's frames in 8-bit 4:2:2, by time, and a copy of the latest. */
	std::mutex mutex_;
	std::vector<std::pair<uint64_t, uint64_t>> program_; /* timestamp, hash */
	std::vector<std::vector<uint8_t>> program_bytes_;    /* the last 64 */
	/* Channel 0 of the program's audio as the playout receives it (32-bit 7.1). */
	std::vector<int32_t> program_audio_;

	std::vector<zub_output_t *> outputs_;
	zub_source_t *tone_ = nullptr;
	int frame_ = 0;

      private:
	static void receive(void *param, struct video_data *frame);
	static void receive_audio(void *param, size_t mix, struct audio_data *data);
	bool video_connected_ = false, audio_connected_ = false;
};
