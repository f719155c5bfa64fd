/* The private data of a "decklink_output" output: the device, mode and keyer it plays
 * out on, the picture size of the running mode and the time of the first video frame. */
#pragma once

#include "decklink-base.h"

#include "zub.h"

#include <atomic>
#include <string>

class DeckLinkOutput : public DecklinkBase
{
      public:
	/* Registers a change callback with discovery that only logs. */
	DeckLinkOutput(zub_output_t *output, DeckLinkDeviceDiscovery *discovery);
	~DeckLinkOutput() override;

	bool Activate(DeckLinkDevice *device, long long modeId) override;
	void Deactivate() override;

	/* The core's raw video and audio, on the output threads, while data capture runs. */
	void DisplayVideoFrame(struct video_data *frame);
	void WriteAudio(struct audio_data *frames);

	zub_output_t *GetOutput() const { return output; }

	int width = 0;
	int height = 0;
	std::string deviceHash;
	long long modeID = 0;
	int keyerMode = 0;
	/* The first video frame's time: set on the video thread, read on the audio thread. */
	std::atomic<uint64_t> start_timestamp{0};

      private:
	void EndInstance() override;
	static void DevicesChanged(void *param, DeckLinkDevice *device, bool added);

	zub_output_t *output;
};
