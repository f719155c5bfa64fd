/* The base of the captions tool's speech recognition providers: it converts a source's
 * audio from the core's format to the one its recogniser wants and hands it on, and holds
 * the callback that receives each recognised phrase. */
#pragma once

#include "media-io/audio-io.h"
#include "media-io/audio-resampler.h"

#include <functional>
#include <mutex>
#include <string>

/* Receives one recognised phrase as UTF-8 text, on the provider's recognition thread. */
using captions_cb = std::function<void(const std::string &text)>;

class captions_handler
{
      public:
	/* Keeps the callback and makes the resampler to format at sample_rate, mono.  Throws
	 * the text of "Captions.Error.GenericFail" (std::string) when that fails. */
	captions_handler(captions_cb callback, enum audio_format format, uint32_t sample_rate);

	/* Replaces the resampler by one from the core's audio format to format at
	 * sample_rate, mono; false (logged) when the core has no audio or the resampler
	 * cannot be made, leaving no resampler.  Any thread: it waits for a conversion in
	 * progress. */
	bool reset_resampler(enum audio_format format, uint32_t sample_rate);

	/* Converts one block of the core's audio (planar float at the core's rate and
	 * layout) and hands the result to pcm_data.  The core's audio thread. */
	void push_audio(const struct audio_data *audio);

	/* Receives converted audio: frames mono frames at data, lent for the call.  Called
	 * by push_audio with the resampler's lock held: it must not reset the resampler. */
	virtual void pcm_data(const void *data, size_t frames) = 0;

	/* Destroys the resampler and the callback. */
	virtual ~captions_handler();

      protected:
	captions_cb cb;

      private:
	/* The resampler is swapped by the recogniser's format change on a platform thread
	 * while the core's audio thread may be converting with it. */
	std::mutex resampler_mutex;
	audio_resampler_t *resampler = nullptr;
};
