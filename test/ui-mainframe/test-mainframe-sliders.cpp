/* The main window's volume controls over the run's private PulseAudio daemon with two null
 * sources: microphones attached as the core activates them, the slider and the switch
 * driving all of them, a muted newcomer, changes made on a source shown on the control
 * (queued to the interface thread), the sources that are never attached, the menu's
 * filters and advanced audio, and what detaching and the destructor leave behind. */
#include "mainframe-test.h"

#include "audio-slider.h"
#include "basic-adv-audio.h"
#include "basic-filters.h"
#include "menu.h"
#include "peer-process.h"
#include "zub-app.h"

#include <zub.h>
#include <zub-source-audio.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QSlider>
#include <QThread>

#include <atomic>
#include <thread>

using namespace mainframetest;

namespace
{

constexpr uint32_t kMicChannelA = 3, kMicChannelB = 4, kDesktopChannel = 1, kSpareChannel = 5;

/* The second microphone beside the run's "tavi_mic". */
bool SecondMicrophone()
{
	static const bool loaded =
	    peer::run({"pactl", "load-module", "module-null-source", "source_name=tavi_mic2"}).ok();
	return loaded;
}

ZUBSource Capture(const char *type, const char *name, const char *device)
{
	zub_data_t *settings = zub_data_create();
	zub_data_set_string(settings, "device_id", device);
	ZUBSource source(zub_source_create(type, name, settings, nullptr));
	zub_data_release(settings);
	return source;
}

/* The fader position the core's logarithmic fader gives a volume, and back. */
float MulAt(float position)
{
	zub_fader_t *probe = zub_fader_create(ZUB_FADER_LOG);
	zub_fader_set_deflection(probe, position);
	const float mul = zub_fader_get_mul(probe);
	zub_fader_destroy(probe);
	return mul;
}

} // namespace

class MainFrameSliders : public MainFrameTest
{
      protected:
	void Load()
	{
		ASSERT_TRUE(SecondMicrophone());
		ASSERT_TRUE(StartCore());
		Build();
		ASSERT_EQ(Init(), "");
		mic = window->m_micAudioSlider;
		desktop = window->m_desktopAudioSlider;
		ASSERT_NE(mic, nullptr);
		ASSERT_NE(desktop, nullptr);
		/* The load's default captures were attached; start from none. */
		window->ClearAllSceneData();
		/* Their activations and deactivations are queued: let every one arrive. */
		auto none = [this] { return mic->SourceCount() == 0 && desktop->SourceCount() == 0; };
		ASSERT_TRUE(WaitFor(none));
		WaitFor([] { return false; }, 500);
		ASSERT_TRUE(WaitFor(none));
	}
	void TearDown() override
	{
		for (uint32_t channel : {kDesktopChannel, kMicChannelA, kMicChannelB, kSpareChannel})
			zub_set_output_source(channel, nullptr);
		MainFrameTest::TearDown();
	}
	/* Two microphones on their channels, attached. */
	void TwoMicrophones(bool mutedSecond = false)
	{
		micA = Capture("wasapi_input_capture", "Mic A", "tavi_mic");
		micB = Capture("wasapi_input_capture", "Mic B", "tavi_mic2");
		ASSERT_TRUE(micA && micB);
		zub_set_output_source(kMicChannelA, micA);
		ASSERT_TRUE(WaitFor([this] { return mic->SourceCount() == 1; }));
		zub_source_set_muted(micB, mutedSecond);
		zub_set_output_source(kMicChannelB, micB);
		ASSERT_TRUE(WaitFor([this] { return mic->SourceCount() == 2; }));
	}

	CWndAudioSlider *mic = nullptr;
	CWndAudioSlider *desktop = nullptr;
	ZUBSource micA, micB;
};

TEST_F(MainFrameSliders, TheControlDrivesEveryAttachedMicrophone)
{
	Load();
	TwoMicrophones();
	EXPECT_EQ(desktop->SourceCount(), 0);
	EXPECT_EQ(mic->LastMuted(), false);

	mic->Slider()->setValue(2048);
	EXPECT_EQ(mic->LastValue(), 2048);
	for (int i = 0; i < 2; i++)
		EXPECT_FLOAT_EQ(zub_fader_get_deflection(mic->Fader(i)), 0.5f);
	EXPECT_NEAR(zub_source_get_volume(micA), MulAt(0.5f), 1e-5);
	EXPECT_NEAR(zub_source_get_volume(micB), MulAt(0.5f), 1e-5);

	mic->MuteSwitch()->click();
	EXPECT_TRUE(mic->MuteSwitch()->isChecked());
	EXPECT_TRUE(zub_source_muted(micA));
	EXPECT_TRUE(zub_source_muted(micB));
	mic->MuteSwitch()->click();
	EXPECT_FALSE(zub_source_muted(micA));
	EXPECT_FALSE(zub_source_muted(micB));

	/* Changes made on a source, from another thread: shown on the interface thread. */
	std::atomic<int> offThread{0};
	QObject::connect(mic->Slider(), &QSlider::valueChanged, mic, [&offThread](int) {
		offThread += QThread::currentThread() != qApp->thread();
	});
	std::thread([this] {
		zub_source_set_volume(micA, MulAt(0.25f));
		zub_source_set_muted(micB, true);
	}).join();
	EXPECT_TRUE(WaitFor([this] { return std::abs(mic->Slider()->value() - 1024) <= 2; }))
	    << mic->Slider()->value();
	EXPECT_TRUE(WaitFor([this] { return mic->MuteSwitch()->isChecked(); }));
	EXPECT_EQ(offThread, 0);
	/* The slider then gave both faders that position; the switch changed no source. */
	EXPECT_NEAR(zub_fader_get_deflection(mic->Fader(1)), 0.25f, 0.001f);
	EXPECT_FALSE(zub_source_muted(micA));

	/* Deactivation detaches. */
	zub_set_output_source(kMicChannelA, nullptr);
	EXPECT_TRUE(WaitFor([this] { return mic->SourceCount() == 1; }));
}

TEST_F(MainFrameSliders, AMutedNewcomerMutesTheWholeControl)
{
	Load();
	TwoMicrophones(true);
	/* The switch follows the sources' "mute" signals, queued to the interface thread. */
	EXPECT_TRUE(WaitFor([this] { return mic->MuteSwitch()->isChecked(); }));
	EXPECT_TRUE(mic->LastMuted());
	EXPECT_TRUE(zub_source_muted(micA));
	EXPECT_TRUE(zub_source_muted(micB));
}

TEST_F(MainFrameSliders, HiddenAndMediaSourcesAreNeverAttached)
{
	Load();
	ZUBSource speakers = Capture("wasapi_output_capture", "Speakers", "default");
	zub_set_output_source(kDesktopChannel, speakers);
	ASSERT_TRUE(WaitFor([this] { return desktop->SourceCount() == 1; }));
	micA = Capture("wasapi_input_capture", "Mic A", "tavi_mic");
	zub_set_output_source(kMicChannelA, micA);
	ASSERT_TRUE(WaitFor([this] { return mic->SourceCount() == 1; }));

	ZUBSource hidden = Capture("wasapi_input_capture", "Hidden", "tavi_mic2");
	zub_data_t *priv = zub_source_get_private_settings(hidden);
	zub_data_set_bool(priv, "mixer_hidden", true);
	zub_data_release(priv);
	zub_set_output_source(kSpareChannel, hidden);
	window->ActivateAudioSource(hidden);

	ZUBSource media(zub_source_create("ffmpeg_source", "Clip", nullptr, nullptr));
	ASSERT_TRUE(media);
	ASSERT_NE(zub_source_get_output_flags(media) & ZUB_SOURCE_AUDIO, 0u);
	window->ActivateAudioSource(media);
	window->DeactivateAudioSource(media);
	WaitFor([] { return false; }, 300);
	EXPECT_EQ(mic->SourceCount(), 1);
	EXPECT_EQ(desktop->SourceCount(), 1);
}

TEST_F(MainFrameSliders, TheMenuOpensFiltersAndAdvancedAudio)
{
	Load();
	desktop->onFilters(false);
	EXPECT_TRUE(window->m_filtersDialog.isNull()) << "no source, no dialog";

	TwoMicrophones();
	mic->onFilters(false);
	ASSERT_FALSE(window->m_filtersDialog.isNull());
	auto *filters = qobject_cast<ZUBBasicFilters *>(window->m_filtersDialog.data());
	ASSERT_NE(filters, nullptr);
	EXPECT_EQ(filters->Source(), micA.get()) << "the first attached source";
	filters->close();

	auto advancedCount = [] {
		int n = 0;
		for (QWidget *widget : QApplication::topLevelWidgets())
			n += qobject_cast<ZUBBasicAdvAudio *>(widget) && widget->isVisible();
		return n;
	};
	const int before = advancedCount();
	mic->openAdvProperty(false);
	desktop->openAdvProperty(false);
	EXPECT_EQ(advancedCount(), before + 2);
	for (QWidget *widget : QApplication::topLevelWidgets())
		if (qobject_cast<ZUBBasicAdvAudio *>(widget))
			widget->close();

	const QStringList entries = {QString::fromUtf8("滤镜"), QString::fromUtf8("高级音频属性")};
	QStringList texts;
	for (QAction *action : mic->ContextMenu()->actions())
		texts << action->text();
	EXPECT_EQ(texts, entries);
}

TEST_F(MainFrameSliders, DetachingAndTheDestructorLeaveNothingBehind)
{
	Load();
	micA = Capture("wasapi_input_capture", "Mic A", "tavi_mic");
	micB = Capture("wasapi_input_capture", "Mic B", "tavi_mic2");
	auto *control = new CWndAudioSlider(":/res/images/UI/mic_open@3x.png",
					    ":/res/images/UI/mic_close@3x.png", nullptr);
	EXPECT_EQ(control->Slider()->value(), 4095);
	EXPECT_EQ(control->LastValue(), 4096);
	control->AddSource(micA);
	control->AddSource(micA);
	EXPECT_EQ(control->SourceCount(), 2) << "attached again as a new entry";
	control->RemoveSource(micB);
	EXPECT_EQ(control->SourceCount(), 2);
	control->RemoveSource(micA);
	EXPECT_EQ(control->SourceCount(), 1);
	control->AddSource(micB);
	delete control;

	/* No connection left: changes on the sources reach nothing. */
	zub_source_set_muted(micA, true);
	zub_source_set_volume(micB, 0.3f);
	WaitFor([] { return false; }, 100);
	/* No reference left: the sources go with ours. */
	zub_weak_source_t *weakA = zub_source_get_weak_source(micA);
	zub_weak_source_t *weakB = zub_source_get_weak_source(micB);
	micA = ZUBSource();
	micB = ZUBSource();
	EXPECT_TRUE(zub_weak_source_expired(weakA));
	EXPECT_TRUE(zub_weak_source_expired(weakB));
	zub_weak_source_release(weakA);
	zub_weak_source_release(weakB);
}

TEST_F(MainFrameSliders, AnAdvancedAudioDialogOutlivingTheWindowBodyNoLongerReachesIt)
{
	/* The dialog is the window's child: it goes with the window's QWidget part, after
	 * the window's own part, and saves the project through the application's main
	 * window when it goes. */
	Load();
	TwoMicrophones();
	mic->openAdvProperty(false);
	ZUBBasicAdvAudio *dialog = nullptr;
	for (QWidget *widget : QApplication::topLevelWidgets())
		if (auto *advanced = qobject_cast<ZUBBasicAdvAudio *>(widget))
			dialog = advanced;
	ASSERT_NE(dialog, nullptr);
	ASSERT_EQ(dialog->parent(), window);

	bool gone = false;
	MainWindowServices *seen = window;
	QObject::connect(dialog, &QObject::destroyed, [&] {
		gone = true;
		seen = App()->MainWindow();
	});
	Destroy();
	EXPECT_TRUE(gone);
	EXPECT_EQ(seen, nullptr);
}
