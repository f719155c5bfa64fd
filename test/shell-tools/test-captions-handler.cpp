/* The speech platform provider over the stand-in: recognition from pushed audio, audio
 * before activation dropped, every construction step failing in turn, and tear-down. */
#include "captions-fixture.h"
#include "captions-mssapi.h"

#include "zub-module.h"

#include <mutex>

namespace
{

class HandlerTest : public CaptionsTest
{
      protected:
	void SetUp() override
	{
		CaptionsTest::SetUp();
		languages({0x0409});
		phrases({"HELLO TAVI", "SECOND LINE"});
	}
	std::unique_ptr<mssapi_captions> make()
	{
		return std::make_unique<mssapi_captions>(
		    [this](const std::string &text) {
			    std::lock_guard<std::mutex> lock(mutex);
			    heard.push_back(text);
		    },
		    "en-US");
	}
	std::vector<std::string> said()
	{
		std::lock_guard<std::mutex> lock(mutex);
		return heard;
	}
	/* An utterance: a second of tone, then enough silence to end it. */
	static void speak(captions_handler *h)
	{
		for (int i = 0; i < 10; i++)
			push(h, true);
		quiet(h, 5);
	}
	static void quiet(captions_handler *h, int tenths)
	{
		for (int i = 0; i < tenths; i++)
			push(h, false);
	}
	/* 100 ms of tone or silence. */
	static void push(captions_handler *h, bool tone)
	{
		Block b = block(100, tone);
		struct audio_data d = b.data();
		h->push_audio(&d);
	}

	std::mutex mutex;
	std::vector<std::string> heard;
};

} // namespace

/* Utterances become the script's phrases, in order, through the caption callback. */
TEST_F(HandlerTest, UtterancesReachTheCallbackInOrder)
{
	LogCapture log;
	auto h = make();
	ASSERT_TRUE(wait_for([] { return speech_script_readers() == 1; }));
	/* Until the thread has activated recognition, audio is dropped; quiet audio shows
	 * when it reads. */
	ASSERT_TRUE(wait_for([&] {
		quiet(h.get(), 1);
		return speech_script_bytes_read() > 0;
	}));
	speak(h.get());
	ASSERT_TRUE(wait_for([&] { return said().size() == 1; }));
	speak(h.get());
	ASSERT_TRUE(wait_for([&] { return said().size() == 2; }));
	EXPECT_EQ((std::vector<std::string>{"HELLO TAVI", "SECOND LINE"}), said());
	EXPECT_TRUE(log.has(LOG_DEBUG, "\"HELLO TAVI\"")) << log.dump();
	h.reset();
	EXPECT_EQ(0u, speech_script_readers());
	EXPECT_EQ(0u, speech_script_live_objects());
}

/* Audio pushed while the thread has not yet activated recognition is not buffered: the
 * recogniser never reads it, so it cannot become a phrase. */
TEST_F(HandlerTest, AudioBeforeActivationIsDropped)
{
	speech_script_hold("set_dictation_state", true);
	auto h = make();
	speak(h.get());
	speech_script_hold("set_dictation_state", false);
	ASSERT_TRUE(wait_for([&] {
		quiet(h.get(), 1);
		return speech_script_bytes_read() >= 3200 * 8;
	}));
	EXPECT_EQ(0u, speech_script_recognitions());
	EXPECT_TRUE(said().empty());
	speak(h.get());
	ASSERT_TRUE(wait_for([&] { return said().size() == 1; }));
	EXPECT_EQ("HELLO TAVI", said()[0]);
}

/* An idle handler (recognition active, no audio) ends its thread through the stop event:
 * the thread stops the stream, which ends the recogniser's blocked read. */
TEST_F(HandlerTest, DestroyingAnIdleHandlerEndsItsThread)
{
	LogCapture log;
	auto h = make();
	ASSERT_TRUE(wait_for([] { return speech_script_readers() == 1; }));
	h.reset();
	EXPECT_EQ(0u, speech_script_readers());
	EXPECT_EQ(0u, speech_script_live_objects());
	EXPECT_FALSE(log.has_prefix(LOG_WARNING, "mssapi_captions")) << log.dump();
}

/* Each step of the set-up failing in turn: the step's line, the generic failure text
 * thrown, and nothing of the platform left alive. */
TEST_F(HandlerTest, EachConstructionStepFailingIsLoggedAndThrown)
{
	const HRESULT hr = (HRESULT)0x80070005;
	struct {
		const char *step;
		const char *line;
	} cases[] = {
	    {"create_category", "SpFindBestToken failed (80070005)"},
	    {"enum_tokens", "SpFindBestToken failed (80070005)"},
	    {"create_recognizer", "CoCreateInstance for recognizer failed (80070005)"},
	    {"set_recognizer", "SetRecognizer failed (80070005)"},
	    {"set_reco_state", "SetRecoState(SPRST_INACTIVE) failed (80070005)"},
	    {"create_context", "CreateRecoContext failed (80070005)"},
	    {"set_interest", "SetInterest failed (80070005)"},
	    {"set_notify", "SetNotifyWin32Event (80070005)"},
	    {"notify_handle", "GetNotifyEventHandle failed (80004002)"},
	    {"set_input", "SetInput failed (80070005)"},
	    {"create_grammar", "CreateGrammar failed (80070005)"},
	    {"load_dictation", "LoadDictation failed (80070005)"},
	    {nullptr, "SpFindBestToken failed (8004503A)"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.line);
		LogCapture log;
		if (c.step)
			speech_script_fail(c.step, hr, 1);
		else
			speech_script_set_languages(nullptr, 0);
		std::string thrown;
		try {
			make();
		} catch (const std::string &text) {
			thrown = text;
		}
		EXPECT_EQ(module_text("Captions.Error.GenericFail"), thrown);
		EXPECT_TRUE(log.has(LOG_WARNING,
				    std::string("mssapi_captions::mssapi_captions: ") + c.line))
		    << log.dump();
		EXPECT_EQ(0u, speech_script_live_objects());
		EXPECT_EQ(0u, speech_script_readers());
	}
}

/* A failed activation on the thread is logged; the handler stays and delivers nothing. */
TEST_F(HandlerTest, FailedActivationEndsTheThreadOnly)
{
	LogCapture log;
	speech_script_fail("set_dictation_state", (HRESULT)0x80004005, 1);
	auto h = make();
	ASSERT_TRUE(wait_for([&] {
		return log.has(LOG_WARNING, "mssapi_captions::main_thread failed: "
					    "SetDictationState failed (80004005)");
	})) << log.dump();
	speak(h.get());
	EXPECT_EQ(0u, speech_script_bytes_read());
	h.reset();
	EXPECT_EQ(0u, speech_script_live_objects());
}

/* Without the core's audio there is nothing to convert from. */
TEST_F(ToolsTest, HandlerNeedsTheCoresAudio)
{
	LogCapture log;
	std::string thrown;
	try {
		mssapi_captions h([](const std::string &) {}, "en-US");
	} catch (const std::string &text) {
		thrown = text;
	}
	EXPECT_EQ(module_text("Captions.Error.GenericFail"), thrown);
	EXPECT_TRUE(
	    log.has(LOG_WARNING, "captions_handler::reset_resampler: Failed to get ZUB audio info"))
	    << log.dump();
}
