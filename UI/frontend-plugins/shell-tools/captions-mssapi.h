/* The speech platform provider of the captions tool: a recogniser in dictation mode reads
 * the handler's CaptionStream, and a thread of the handler hands every recognised phrase
 * to the caption callback. */
#pragma once

#include "caption-stream.h"
#include "captions-handler.h"

#include <atomic>
#include <thread>

class mssapi_captions : public captions_handler
{
      public:
	/* Sets up the recogniser for the locale name ("en-US") and starts the recognition
	 * thread.  Each failing step is logged; then the text of "Captions.Error.GenericFail"
	 * is thrown (std::string) with nothing left alive.  Interface thread. */
	mssapi_captions(captions_cb callback, const std::string &lang);
	/* Ends the thread through the stop event, then releases the platform's objects.
	 * Interface thread, after the audio callback is gone. */
	~mssapi_captions() override;

	/* Appends converted audio to the stream once the thread has activated recognition;
	 * before that the audio is dropped.  The core's audio thread. */
	void pcm_data(const void *data, size_t frames) override;

      private:
	void main_thread();
	void release_all();

	CaptionStream *audio = nullptr;
	ISpObjectToken *token = nullptr;
	ISpRecoGrammar *grammar = nullptr;
	ISpRecognizer *recognizer = nullptr;
	ISpRecoContext *context = nullptr;
	HANDLE notify = nullptr;
	HANDLE stop_event = nullptr;
	std::thread t;
	std::atomic<bool> started{false};
};
