/* The speech platform provider: recogniser set-up, the recognition thread and tear-down. */
#include "captions-mssapi.h"

#include "util/base.h"
#include "util/text-convert.h"
#include "util/threading.h"
#include "win-language.h"
#include "zub-module.h"

#include <cstring>
#include <system_error>

namespace
{

/* A failed platform call: the step's message and the platform's result code. */
struct HRError {
	// Points at a string literal in the calls below, so it stays valid while the exception
	// unwinds.
	const char *str;
	HRESULT hr;
};

void check(HRESULT hr, const char *message)
{
	if (FAILED(hr))
		throw HRError{message, hr};
}

/* UTF-8 of text, at most max bytes, cut only between characters. */
std::string utf8_prefix(const wchar_t *text, size_t max)
{
	char *utf8 = nullptr;
	os_wcs_to_utf8_ptr(text, 0, &utf8);
	std::string out = utf8 ? utf8 : "";
	bfree(utf8);
	// A UTF-8 continuation byte has the form 10xxxxxx. If byte 511 is the second half of a
	// character that starts at 510, the cut moves from 511 back to 510 and the whole character
	// goes.
	if (out.size() > max) {
		size_t cut = max;
		while (cut > 0 && (out[cut] & 0xC0) == 0x80)
			cut--;
		out.resize(cut);
	}
	return out;
}

constexpr ULONGLONG interest = SPFEI(SPEI_RECOGNITION) | SPFEI(SPEI_END_SR_STREAM);

} // namespace

// The base converts to 16-bit mono at 16000, the rate the CaptionStream below is made with; the
// two must agree. A throw from the base happens before anything here exists.
mssapi_captions::mssapi_captions(captions_cb callback, const std::string &lang)
    : captions_handler(std::move(callback), AUDIO_FORMAT_16BIT, 16000)
{
	static const char *func = "mssapi_captions::mssapi_captions";
	try {
		// Locale names are plain ASCII, so widening byte by byte is enough. "en-US" gives the id
		// 0x409 and the token attribute "language=409", in hexadecimal without a prefix.
		std::wstring wlang(lang.begin(), lang.end());
		LCID lang_id = LocaleNameToLCID(wlang.c_str(), 0);
		wchar_t lang_str[32];
		swprintf(lang_str, 32, L"language=%x", (unsigned)lang_id);

		stop_event = wasapi_event_create(false, false);
		if (!stop_event)
			throw "Failed to create event";

		check(SpFindBestToken(SPCAT_RECOGNIZERS, lang_str, L"VendorPreferred", &token),
		      "SpFindBestToken failed");
		check(CoCreateInstance(CLSID_SpInprocRecognizer, nullptr, CLSCTX_ALL,
				       IID_ISpRecognizer, (void **)&recognizer),
		      "CoCreateInstance for recognizer failed");
		check(recognizer->SetRecognizer(token), "SetRecognizer failed");
		check(recognizer->SetRecoState(SPRST_INACTIVE),
		      "SetRecoState(SPRST_INACTIVE) failed");
		check(recognizer->CreateRecoContext(&context), "CreateRecoContext failed");
		check(context->SetInterest(interest, interest), "SetInterest failed");
		check(context->SetNotifyWin32Event(), "SetNotifyWin32Event");
		// The handle belongs to the context, so release_all closes only stop_event.
		notify = context->GetNotifyEventHandle();
		if (!notify)
			throw HRError{"GetNotifyEventHandle failed", E_NOINTERFACE};

		audio = new CaptionStream(16000, this);
		// False forbids the recogniser to change the input format, which the resampler has already
		// fixed.
		check(recognizer->SetInput(static_cast<ISpAudio *>(audio), false),
		      "SetInput failed");
		check(context->CreateGrammar(1, &grammar), "CreateGrammar failed");
		check(grammar->LoadDictation(nullptr, SPLO_STATIC), "LoadDictation failed");

		// Started last, because main_thread uses the grammar, recogniser, context, both events and
		// the stream.
		try {
			t = std::thread(&mssapi_captions::main_thread, this);
		} catch (const std::system_error &) {
			// Caught by the const char * handler below, like the failed event. The destructor does
			// not run for a constructor that throws, so both handlers call release_all themselves.
			throw "Failed to create thread";
		}
	} catch (const char *err) {
		blog(LOG_WARNING, "%s: %s", func, err);
		release_all();
		throw std::string(module_text("Captions.Error.GenericFail"));
	} catch (HRError err) {
		blog(LOG_WARNING, "%s: %s (%lX)", func, err.str, (unsigned long)(uint32_t)err.hr);
		release_all();
		throw std::string(module_text("Captions.Error.GenericFail"));
	}
}

mssapi_captions::~mssapi_captions()
{
	if (t.joinable()) {
		wasapi_event_set(stop_event);
		// Joined even if the thread has already ended by itself; the objects it uses may be
		// released only afterwards.
		t.join();
	}
	release_all();
}

void mssapi_captions::release_all()
{
	wasapi_event_close(stop_event);
	stop_event = nullptr;
	// After a failed constructor some of these are still null. Each is cleared once released.
	for (IUnknown **object : {(IUnknown **)&context, (IUnknown **)&recognizer,
				  (IUnknown **)&grammar, (IUnknown **)&token}) {
		if (*object)
			(*object)->Release();
		*object = nullptr;
	}
	if (audio)
		audio->Release();
	audio = nullptr;
}

void mssapi_captions::main_thread()
{
	os_set_thread_name("mssapi_captions::main_thread");
	try {
		check(grammar->SetDictationState(SPRS_ACTIVE), "SetDictationState failed");
		check(recognizer->SetRecoState(SPRST_ACTIVE), "SetRecoState(SPRST_ACTIVE) failed");
		// From here on pcm_data lets audio through to the stream.
		started = true;

		HANDLE events[] = {notify, stop_event};
		bool exit = false;
		// Index 0 is notify; a set stop_event or a failed wait gives another result and ends the
		// loop.
		while (!exit && wasapi_wait_any(events, 2, WASAPI_INFINITE) == 0) {
			SPEVENT event;
			ULONG fetched;
			// One signal can stand for several queued events, so the queue is drained before the
			// next wait.
			while (!exit && context->GetEvents(1, &event, &fetched) == S_OK) {
				if (event.eEventId == SPEI_RECOGNITION) {
					auto *result =
					    reinterpret_cast<ISpRecoResult *>(event.lParam);
					wchar_t *text = nullptr;
					if (SUCCEEDED(result->GetText(SP_GETWHOLEPHRASE,
								      SP_GETWHOLEPHRASE, true,
								      &text, nullptr))) {
						std::string phrase = utf8_prefix(text, 511);
						cb(phrase);
						blog(LOG_DEBUG, "\"%s\"", phrase.c_str());
						CoTaskMemFree(text);
					}
				} else if (event.eEventId == SPEI_END_SR_STREAM) {
					exit = true;
				}
				// Releases the result object that the event carries, so result must not be used
				// past this point.
				SpClearEvent(&event);
			}
		}
	} catch (HRError err) {
		blog(LOG_WARNING, "%s failed: %s (%lX)", "mssapi_captions::main_thread", err.str,
		     (unsigned long)(uint32_t)err.hr);
	}
	// Reached after a normal end as well as after a failed call.
	audio->stop();
}

void mssapi_captions::pcm_data(const void *data, size_t frames)
{
	// With mono audio one frame is one 16-bit sample, so the frame count is also the sample count.
	if (started)
		audio->push_pcm(static_cast<const int16_t *>(data), frames);
}
