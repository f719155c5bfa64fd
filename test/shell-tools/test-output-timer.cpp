/* The output timer driven by the main window's events, with its countdowns a hundred times
 * faster than shown (the shown times stay in real units). */
#include "output-timer.h"
#include "tools-fixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>

#include <cstdlib>

static const double scale = 0.01;

namespace
{

class OutputTimerTest : public ToolsTest
{
      protected:
	/* Only this fixture's timers run fast: a scale left in the environment would shorten
	 * every countdown of the process, a real stream's included. */
	void SetUp() override
	{
		setenv("TAVI_OUTPUT_TIMER_SCALE", "0.01", 1);
		ToolsTest::SetUp();
		unsetenv("TAVI_OUTPUT_TIMER_SCALE");
		timer = main->window.findChild<OutputTimer *>();
		ASSERT_NE(timer, nullptr);
	}
	template <class W> W *child(const char *name) { return timer->findChild<W *>(name); }
	QString text(const char *label) { return child<QLabel>(label)->text(); }
	/* The seconds a "%02d:%02d:%02d" label shows. */
	int seconds(const char *label)
	{
		QStringList p = text(label).split(':');
		return p[0].toInt() * 3600 + p[1].toInt() * 60 + p[2].toInt();
	}
	void set_time(const char *prefix, int h, int m, int s)
	{
		child<QSpinBox>((std::string(prefix) + "Hours").c_str())->setValue(h);
		child<QSpinBox>((std::string(prefix) + "Minutes").c_str())->setValue(m);
		child<QSpinBox>((std::string(prefix) + "Seconds").c_str())->setValue(s);
	}
	/* Lets the event loop run for shown_ms of the timer's own time. */
	void pass(int shown_ms)
	{
		QElapsedTimer t;
		t.start();
		wait_for([&] { return t.elapsed() >= shown_ms * scale; }, 60000);
	}
	OutputTimer *timer = nullptr;
};

} // namespace

TEST_F(OutputTimerTest, StreamCountdownShowsAtOnceCountsDownAndStopsOnce)
{
	EXPECT_EQ(timer->windowTitle(), "OutputTimer");
	set_time("streamingTimer", 0, 1, 30);
	timer->show();
	main->fire(ZUB_FRONTEND_EVENT_STREAMING_STARTED);
	EXPECT_EQ(text("streamTime"), "00:01:30");
	auto *button = child<QPushButton>("outputTimerStream");
	EXPECT_TRUE(button->isChecked());
	EXPECT_EQ(button->text(), "Stop");
	EXPECT_TRUE(wait_for([&] {
		int s = seconds("streamTime");
		return s > 0 && s < 85;
	}));

	/* Started again: still one countdown, one stop. */
	main->fire(ZUB_FRONTEND_EVENT_STREAMING_STARTED);
	EXPECT_TRUE(wait_for([&] { return main->streaming_stops > 0; }));
	pass(5000);
	EXPECT_EQ(main->streaming_stops, 1);

	main->fire(ZUB_FRONTEND_EVENT_STREAMING_STOPPING);
	EXPECT_EQ(text("streamTime"), "00:00:00");
	EXPECT_FALSE(button->isChecked());
	EXPECT_EQ(button->text(), "Start");
}

TEST_F(OutputTimerTest, StartWhileHiddenIsDeferredUntilTheButtonIsClicked)
{
	set_time("streamingTimer", 0, 0, 10);
	main->streaming = true;
	main->fire(ZUB_FRONTEND_EVENT_STREAMING_STARTED);
	pass(20000);
	EXPECT_EQ(main->streaming_stops, 0);

	timer->ShowHideDialog();
	EXPECT_EQ(text("streamTime"), "00:00:00");
	child<QPushButton>("outputTimerStream")->click();
	EXPECT_EQ(text("streamTime"), "00:00:10");
	EXPECT_EQ(main->streaming_stops, 0);
	EXPECT_TRUE(wait_for([&] { return main->streaming_stops == 1; }));

	/* Not deferred any more: the button stops the stream. */
	child<QPushButton>("outputTimerStream")->click();
	EXPECT_EQ(main->streaming_stops, 2);
}

TEST_F(OutputTimerTest, PausedRecordingKeepsItsTimeLeftWhenTheOptionIsOn)
{
	set_time("recordingTimer", 0, 1, 0);
	timer->show();
	main->recording = true;
	main->fire(ZUB_FRONTEND_EVENT_RECORDING_STARTED);
	EXPECT_TRUE(wait_for([&] { return seconds("recordTime") <= 40; }));
	/* What the label says as the pause comes, not a figure: a loaded machine may see the
	 * wait above end some displayed seconds late. */
	const int before = seconds("recordTime");
	ASSERT_GT(before, 1) << "the count-down ran out before the pause";
	main->paused = true;
	main->fire(ZUB_FRONTEND_EVENT_RECORDING_PAUSED);
	/* A display tick already queued may land once more after the pause. */
	pass(2000);
	int left = seconds("recordTime");
	EXPECT_GE(left, before - 1);
	pass(90000);
	EXPECT_EQ(main->recording_stops, 0);
	EXPECT_EQ(seconds("recordTime"), left);

	main->paused = false;
	QElapsedTimer resumed;
	resumed.start();
	main->fire(ZUB_FRONTEND_EVENT_RECORDING_UNPAUSED);
	EXPECT_TRUE(wait_for([&] { return main->recording_stops == 1; }));
	double shown_s = resumed.elapsed() / scale / 1000;
	/* The shown seconds are whole and a sped-up second is 10 ms, within timer jitter on a
	 * busy machine: a few seconds of slack still tell a kept time from a lost one. */
	EXPECT_GE(shown_s, left - 5);
	EXPECT_LE(shown_s, left + 10);
}

TEST_F(OutputTimerTest, WithoutTheOptionTheCountdownRunsThroughThePause)
{
	child<QCheckBox>("pauseRecordTimer")->setChecked(false);
	set_time("recordingTimer", 0, 0, 30);
	timer->show();
	main->fire(ZUB_FRONTEND_EVENT_RECORDING_STARTED);
	main->paused = true;
	main->fire(ZUB_FRONTEND_EVENT_RECORDING_PAUSED);
	EXPECT_TRUE(wait_for([&] { return main->recording_stops == 1; }));
}

TEST_F(OutputTimerTest, ResumeWithoutAPauseNeverRestartsTheCountdown)
{
	set_time("recordingTimer", 0, 1, 0);
	timer->show();
	main->fire(ZUB_FRONTEND_EVENT_RECORDING_UNPAUSED);
	pass(90000);
	EXPECT_EQ(main->recording_stops, 0);

	main->fire(ZUB_FRONTEND_EVENT_RECORDING_STARTED);
	main->fire(ZUB_FRONTEND_EVENT_RECORDING_UNPAUSED);
	pass(30000);
	EXPECT_EQ(main->recording_stops, 0);
	EXPECT_TRUE(wait_for([&] { return main->recording_stops == 1; }));
}

TEST_F(OutputTimerTest, SettingsRoundTripAndAbsentObjectClearsEverything)
{
	set_time("streamingTimer", 1, 2, 3);
	set_time("recordingTimer", 4, 5, 6);
	child<QCheckBox>("autoStartStreamTimer")->setChecked(true);
	zub_data_t *settings = zub_data_create();
	main->save_or_load(settings, true);
	zub_data_t *obj = zub_data_get_obj(settings, "output-timer");
	ASSERT_NE(obj, nullptr);
	const std::pair<const char *, long long> ints[] = {
	    {"streamTimerHours", 1}, {"streamTimerMinutes", 2}, {"streamTimerSeconds", 3},
	    {"recordTimerHours", 4}, {"recordTimerMinutes", 5}, {"recordTimerSeconds", 6}};
	for (auto &i : ints)
		EXPECT_EQ(zub_data_get_int(obj, i.first), i.second) << i.first;
	EXPECT_TRUE(zub_data_get_bool(obj, "autoStartStreamTimer"));
	EXPECT_FALSE(zub_data_get_bool(obj, "autoStartRecordTimer"));
	EXPECT_TRUE(zub_data_get_bool(obj, "pauseRecordTimer"));
	zub_data_release(obj);
	zub_data_release(settings);

	settings = zub_data_create();
	main->save_or_load(settings, false);
	zub_data_release(settings);
	for (const char *name :
	     {"streamingTimerHours", "streamingTimerMinutes", "streamingTimerSeconds",
	      "recordingTimerHours", "recordingTimerMinutes", "recordingTimerSeconds"})
		EXPECT_EQ(child<QSpinBox>(name)->value(), 0) << name;
	for (const char *name :
	     {"autoStartStreamTimer", "autoStartRecordTimer", "pauseRecordTimer"})
		EXPECT_FALSE(child<QCheckBox>(name)->isChecked()) << name;

	settings = zub_data_create_from_json(R"({"output-timer": {"streamTimerMinutes": 99}})");
	main->save_or_load(settings, false);
	zub_data_release(settings);
	EXPECT_EQ(child<QSpinBox>("streamingTimerMinutes")->value(), 59);
}

/* The module's unload takes its dialog away: left under the main window it would outlive
 * the module's code, and without a main window nothing else ever deleted it. */
TEST_F(OutputTimerTest, TheUnloadTakesTheDialogAway)
{
	QPointer<OutputTimer> shown(timer);
	zub_module_unload();
	EXPECT_TRUE(shown.isNull());
	EXPECT_EQ(main->window.findChild<OutputTimer *>(), nullptr);
	ASSERT_TRUE(zub_module_load());
	EXPECT_NE(main->window.findChild<OutputTimer *>(), nullptr);
}

TEST_F(OutputTimerTest, ExitEventAsksForOneSaveAndZeroTimeLastsOneSecond)
{
	main->fire(ZUB_FRONTEND_EVENT_EXIT);
	EXPECT_EQ(main->saves_asked, 1);

	set_time("streamingTimer", 0, 0, 0);
	timer->show();
	main->fire(ZUB_FRONTEND_EVENT_STREAMING_STARTED);
	EXPECT_EQ(text("streamTime"), "00:00:01");
}
