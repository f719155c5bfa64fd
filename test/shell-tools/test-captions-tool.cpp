/* The captions tool with the fake main window: the language list, the dialog's controls,
 * saved settings, start failures and starting and stopping while audio flows. */
#include "captions-dialog.h"
#include "captions-fixture.h"

#include "zub-module.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMessageBox>
#include <QTimer>

#include <thread>

namespace
{

/* Loads a "captions" object with these values (a null source leaves "source" out). */
void load(FakeMainWindow *main, const char *source, bool enabled, int lang_id,
	  const char *provider = "mssapi")
{
	zub_data_t *settings = zub_data_create();
	zub_data_t *obj = zub_data_create();
	if (source)
		zub_data_set_string(obj, "source", source);
	zub_data_set_bool(obj, "enabled", enabled);
	zub_data_set_int(obj, "lang_id", lang_id);
	zub_data_set_string(obj, "provider", provider);
	zub_data_set_obj(settings, "captions", obj);
	main->save_or_load(settings, false);
	zub_data_release(obj);
	zub_data_release(settings);
}

} // namespace

TEST_F(CaptionsTest, WithoutRecognisersNothingCanBeSwitchedOn)
{
	audio_source("Mic");
	EXPECT_TRUE(list_recognizer_languages().empty());
	CaptionsDialog dialog(&main->window);
	auto *language = dialog.findChild<QComboBox *>("language");
	ASSERT_NE(nullptr, language);
	EXPECT_EQ(0, language->count());
	for (const char *name : {"source", "enable", "language"})
		EXPECT_FALSE(dialog.findChild<QWidget *>(name)->isEnabled()) << name;
	EXPECT_TRUE(dialog.findChild<QWidget *>("provider")->isEnabled());
	auto *source = dialog.findChild<QComboBox *>("source");
	ASSERT_EQ(2, source->count());
	EXPECT_EQ("", source->itemText(0));
	EXPECT_EQ("Mic", source->itemText(1));
	EXPECT_EQ("Microsoft Speech-to-Text",
		  dialog.findChild<QComboBox *>("provider")->currentText());
	EXPECT_EQ("Captions", dialog.windowTitle());
}

/* The interface language (en_US: 0x0409) first under the current-system entry, then the
 * supported languages of the fixed list in its order; unsupported ones are left out. */
TEST_F(CaptionsTest, LanguageListStartsWithTheSystemLanguage)
{
	languages({0x040C, 0x0409, 0x0407, 0x0804});
	std::vector<captions_language> list = list_recognizer_languages();
	ASSERT_EQ(3u, list.size());
	EXPECT_EQ(0x0409, list[0].id);
	/* Outside the module the texts are their keys; the loaded module fills in "%1". */
	EXPECT_EQ(module_text("Captions.CurrentSystemLanguage"), list[0].name);
	EXPECT_EQ(0x0407, list[1].id);
	EXPECT_EQ("German", list[1].name);
	EXPECT_EQ(0x040C, list[2].id);
	EXPECT_EQ("French", list[2].name);

	languages({0x0414});
	list = list_recognizer_languages();
	ASSERT_EQ(1u, list.size());
	EXPECT_EQ("Norwegian Bokm\u00e5l", list[0].name);
}

TEST_F(CaptionsTest, SavedUnsupportedLanguageBecomesTheFirstListed)
{
	languages({0x0407, 0x040C});
	audio_source("Mic");
	load(main, "Mic", false, 0x0411);
	EXPECT_EQ(0x0411, captions->lang_id);
	CaptionsDialog dialog(&main->window);
	EXPECT_EQ(0x0407, captions->lang_id);
	auto *language = dialog.findChild<QComboBox *>("language");
	EXPECT_EQ(0, language->currentIndex());
	EXPECT_EQ("German", language->currentText());
	EXPECT_EQ(nullptr, captions->handler);
}

TEST_F(CaptionsTest, ChoosingTheEmptySourceWhileRunning)
{
	languages({0x0409});
	audio_source("Mic");
	load(main, "Mic", true, 0x0409);
	ASSERT_NE(nullptr, captions->handler);

	zub_data_t *saved = zub_data_create();
	main->save_or_load(saved, true);
	zub_data_t *obj = zub_data_get_obj(saved, "captions");
	ASSERT_NE(nullptr, obj);
	EXPECT_STREQ("Mic", zub_data_get_string(obj, "source"));
	EXPECT_TRUE(zub_data_get_bool(obj, "enabled"));
	EXPECT_EQ(0x0409, zub_data_get_int(obj, "lang_id"));
	EXPECT_STREQ("mssapi", zub_data_get_string(obj, "provider"));
	zub_data_release(obj);
	zub_data_release(saved);

	CaptionsDialog dialog(&main->window);
	auto *enable = dialog.findChild<QCheckBox *>("enable");
	auto *source = dialog.findChild<QComboBox *>("source");
	EXPECT_TRUE(enable->isChecked());
	EXPECT_EQ("Mic", source->currentText());
	LogCapture log;
	source->setCurrentIndex(0);
	EXPECT_TRUE(log.has(LOG_WARNING, "[Captions] Source invalid")) << log.dump();
	EXPECT_EQ(nullptr, captions->handler);
	EXPECT_TRUE(enable->isChecked());
	EXPECT_EQ("", captions->source_name);

	/* Back to the source: still off until switched off and on again. */
	source->setCurrentIndex(1);
	EXPECT_EQ(nullptr, captions->handler);
	enable->click();
	EXPECT_FALSE(enable->isChecked());
	enable->click();
	EXPECT_TRUE(enable->isChecked());
	EXPECT_NE(nullptr, captions->handler);
	enable->click();
	EXPECT_EQ(nullptr, captions->handler);
}

TEST_F(CaptionsTest, LoadingWithoutCaptionsLeavesThemOff)
{
	languages({0x0409});
	captions->handler_id = "other";
	captions->lang_id = 0x0407;
	zub_data_t *settings = zub_data_create();
	main->save_or_load(settings, false);
	zub_data_release(settings);
	EXPECT_EQ(nullptr, captions->handler);
	EXPECT_EQ("mssapi", captions->handler_id);
	EXPECT_EQ(0x0409, captions->lang_id);
	EXPECT_EQ("", captions->source_name);
	EXPECT_EQ(nullptr, captions->source);
}

TEST_F(CaptionsTest, StartFailuresAreWarnings)
{
	languages({0x0409});
	audio_source("Mic");
	LogCapture log;
	load(main, "Mic", true, 0x0409, "nope");
	EXPECT_TRUE(log.has(LOG_WARNING, "[Captions] Failed to find handler 'nope'")) << log.dump();
	EXPECT_EQ(nullptr, captions->handler);

	/* A recogniser for a language without a locale name here. */
	languages({0x0409, 0x0C0C});
	log.clear();
	load(main, "Mic", true, 0x0C0C);
	EXPECT_TRUE(log.has(LOG_WARNING, "[Captions] Failed to get locale name: 87")) << log.dump();
	EXPECT_EQ(nullptr, captions->handler);

	/* Unsupported language: nothing is logged and nothing starts. */
	log.clear();
	load(main, "Mic", true, 0x0407);
	EXPECT_EQ(nullptr, captions->handler);
	EXPECT_FALSE(log.has_prefix("[Captions]")) << log.dump();

	/* The dialog's provider list chooses a registered provider as it is filled. */
	load(main, "Mic", false, 0x0409, "nope");
	CaptionsDialog dialog(&main->window);
	EXPECT_EQ("mssapi", captions->handler_id);
	/* The enable box goes off again when nothing starts. */
	languages({});
	auto *enable = dialog.findChild<QCheckBox *>("enable");
	enable->click();
	EXPECT_FALSE(enable->isChecked());
	EXPECT_EQ(nullptr, captions->handler);
}

TEST_F(CaptionsTest, CreationFailureShowsTheGenericFailureBox)
{
	languages({0x0409});
	audio_source("Mic");
	speech_script_fail("create_recognizer", (HRESULT)0x80004005, 1);
	QString title, text;
	QTimer closer;
	QObject::connect(&closer, &QTimer::timeout, [&] {
		auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
		if (!box)
			return;
		title = box->windowTitle();
		text = box->text();
		box->accept();
	});
	closer.start(20);
	LogCapture log;
	load(main, "Mic", true, 0x0409);
	closer.stop();
	const QString generic = QString::fromUtf8(module_text("Captions.Error.GenericFail"));
	EXPECT_EQ(generic, title);
	EXPECT_EQ(generic, text);
	EXPECT_TRUE(log.has(LOG_WARNING, std::string("[Captions] Failed to create handler: ") +
					     module_text("Captions.Error.GenericFail")))
	    << log.dump();
	EXPECT_EQ(nullptr, captions->handler);
	EXPECT_EQ(0u, speech_script_live_objects());
}

/* With no streaming output, recognised phrases go nowhere and nothing fails. */
TEST_F(CaptionsTest, PhrasesWithoutAStreamAreDropped)
{
	languages({0x0409});
	phrases({"NOBODY HEARS"});
	zub_source_t *mic = audio_source("Mic");
	load(main, "Mic", true, 0x0409);
	ASSERT_NE(nullptr, captions->handler);
	uint64_t ts = 0;
	int tone_blocks = 0;
	/* Silence until the recogniser reads, a second of tone, then silence again. */
	ASSERT_TRUE(wait_for(
	    [&] {
		    bool tone = speech_script_bytes_read() > 0 && tone_blocks < 10;
		    tone_blocks += tone;
		    output(mic, block(100, tone), ts += 100000000);
		    return speech_script_recognitions() == 1;
	    },
	    10000));
}

/* Captions started and stopped again and again while a thread feeds the source: the audio
 * callback is gone before each handler is destroyed (the sanitizer build sees any use of
 * a destroyed handler). */
TEST_F(CaptionsTest, StartAndStopWhileAudioFlows)
{
	languages({0x0409});
	zub_source_t *mic = audio_source("Mic");
	load(main, "Mic", false, 0x0409);
	std::atomic<bool> feeding{true};
	std::atomic<int> blocks{0};
	std::thread feeder([&] {
		Block b = block(10, true);
		for (uint64_t ts = 0; feeding; ts += 10000000) {
			output(mic, b, ts);
			blocks++;
		}
	});
	for (int i = 0; i < 100; i++) {
		captions->start();
		ASSERT_NE(nullptr, captions->handler) << i;
		int seen = blocks;
		while (blocks < seen + 2)
			std::this_thread::yield();
		captions->stop();
	}
	feeding = false;
	feeder.join();
	EXPECT_EQ(0u, speech_script_live_objects());
}
