/* The output timer against real outputs: the recording main window streams its program
 * scene in studio mode through "rtmp_output" to nginx-rtmp and records through
 * "flv_output", and ffprobe reads how long the ingest's recording and the file last.
 * A program of its own, on the harness's core with the run tree's modules; countdowns run
 * on the real clock unless a test asks for a scale when it loads the tools. */
#include "harness-core.h"
#include "nginx-rtmp.h"
#include "output-timer.h"
#include "peer-process.h"
#include "shell-tools.h"
#include "studio-main-window.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include <cstdlib>

namespace
{

const uint32_t red = 0xFF0000FF, blue = 0xFFFF0000; /* 0xAABBGGRR */

/* The seconds ffprobe gives for the file; -1 when it reads none. */
double probed_seconds(const std::string &path)
{
	const std::string json = peer::probe_json(path, "format=duration");
	zub_data_t *report = zub_data_create_from_json(json.c_str());
	zub_data_t *format = report ? zub_data_get_obj(report, "format") : nullptr;
	const char *duration = format ? zub_data_get_string(format, "duration") : "";
	const double seconds = *duration ? atof(duration) : -1;
	zub_data_release(format);
	zub_data_release(report);
	printf("ffprobe: %s lasts %.3f s\n", path.c_str(), seconds);
	return seconds;
}

/* The mean colour (R, G, B) of the file's twentieth picture; empty when ffmpeg fails. */
std::string mean_colour(const std::string &path)
{
	peer::Result r = peer::run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-i", path,
				    "-vf", "select=gte(n\\,20),scale=1:1", "-frames:v", "1", "-f",
				    "rawvideo", "-pix_fmt", "rgb24", "-"});
	return r.ok() ? r.output : "";
}

class TimerOutputsTest : public ::testing::Test
{
      protected:
	void SetUp() override
	{
		ASSERT_TRUE(nginx.start());
		HarnessCoreConfig config;
		config.run_root = TEST_RUN_TREE;
		std::string error;
		ASSERT_TRUE(core.start(config, error)) << error;
		main = new StudioMainWindow;
		zub_frontend_set_callbacks_internal(main);
		main->stream_to(nginx.url(), "timer");
		main->record_to(nginx.dir() + "/recording.flv");
		program = main->add_scene("Program", red);
		preview = main->add_scene("Preview", blue);
		main->zub_frontend_set_current_scene(program);
		/* Its event 8 reaches nobody yet. */
		QCoreApplication::processEvents();
	}
	void TearDown() override
	{
		if (timer)
			zub_module_unload();
		zub_frontend_set_callbacks_internal(nullptr);
		core.stop();
		nginx.stop();
	}

	/* Loads the tools with every countdown and display period scaled (1: real time). */
	void load_tools(const char *scale = nullptr)
	{
		if (scale)
			setenv("TAVI_OUTPUT_TIMER_SCALE", scale, 1);
		ASSERT_TRUE(zub_module_load());
		unsetenv("TAVI_OUTPUT_TIMER_SCALE");
		timer = main->window.findChild<OutputTimer *>();
		ASSERT_NE(timer, nullptr);
		timer->show();
	}
	template <class W> W *child(const char *name) { return timer->findChild<W *>(name); }
	void set_time(const char *prefix, int h, int m, int s)
	{
		child<QSpinBox>((std::string(prefix) + "Hours").c_str())->setValue(h);
		child<QSpinBox>((std::string(prefix) + "Minutes").c_str())->setValue(m);
		child<QSpinBox>((std::string(prefix) + "Seconds").c_str())->setValue(s);
	}
	QString text(const char *label) { return child<QLabel>(label)->text(); }
	/* Starts the stream or the recording with the output's timer button and a 3 s
	 * countdown, waits until the countdown's stop call ended the output, and checks that
	 * no second call follows and that the dialog is back at rest. */
	void run_three_second_countdown(bool stream)
	{
		set_time(stream ? "streamingTimer" : "recordingTimer", 0, 0, 3);
		auto *button =
		    child<QPushButton>(stream ? "outputTimerStream" : "outputTimerRecord");
		const char *time = stream ? "streamTime" : "recordTime";
		const int &stops = stream ? main->streaming_stops : main->recording_stops;
		auto active = [&] {
			return stream ? main->zub_frontend_streaming_active()
				      : main->zub_frontend_recording_active();
		};
		button->click();
		ASSERT_TRUE(process_events_until([&] { return text(time) == "00:00:03"; }, 15000));
		EXPECT_EQ(button->text(), "Stop");
		ASSERT_TRUE(process_events_until([&] { return stops == 1; }, 10000));
		ASSERT_TRUE(process_events_until([&] { return !active(); }, 10000));
		EXPECT_EQ(stream ? main->stream_stop_code() : main->record_stop_code(),
			  ZUB_OUTPUT_SUCCESS);
		pass(1500);
		EXPECT_EQ(stops, 1);
		EXPECT_EQ(text(time), "00:00:00");
		EXPECT_EQ(button->text(), "Start");
	}
	/* Runs the event loop for ms milliseconds. */
	static void pass(int ms)
	{
		QElapsedTimer t;
		t.start();
		process_events_until([&] { return t.elapsed() >= ms; }, ms + 1000);
	}

	NginxRtmp nginx;
	HarnessCore core;
	StudioMainWindow *main = nullptr;
	OutputTimer *timer = nullptr;
	zub_source_t *program = nullptr, *preview = nullptr;
};

} // namespace

TEST_F(TimerOutputsTest, HarnessSendsTheStudioEvents)
{
	std::vector<int> events;
	main->zub_frontend_add_event_callback(
	    [](zub_frontend_event e, void *data) {
		    static_cast<std::vector<int> *>(data)->push_back(e);
	    },
	    &events);
	main->zub_frontend_set_preview_program_mode(true);
	zub_source_t *shown = main->zub_frontend_get_current_preview_scene();
	EXPECT_EQ(shown, program);
	zub_source_release(shown);
	main->zub_frontend_set_current_preview_scene(preview);
	shown = main->zub_frontend_get_current_preview_scene();
	EXPECT_EQ(shown, preview);
	zub_source_release(shown);
	main->zub_frontend_set_current_scene(preview);
	main->zub_frontend_set_preview_program_mode(false);
	EXPECT_EQ(main->zub_frontend_get_current_preview_scene(), nullptr);
	EXPECT_TRUE(process_events_until([&] { return events.size() >= 4; }));
	EXPECT_EQ(events, (std::vector<int>{ZUB_FRONTEND_EVENT_STUDIO_MODE_ENABLED,
					    ZUB_FRONTEND_EVENT_PREVIEW_SCENE_CHANGED,
					    ZUB_FRONTEND_EVENT_SCENE_CHANGED,
					    ZUB_FRONTEND_EVENT_STUDIO_MODE_DISABLED}));
}

TEST_F(TimerOutputsTest, ThreeSecondStreamCountdownEndsTheStreamAtTheIngest)
{
	load_tools();
	main->zub_frontend_set_preview_program_mode(true);
	main->zub_frontend_set_current_preview_scene(preview);
	run_three_second_countdown(true);
	EXPECT_EQ(main->streaming_starts, 1);

	ASSERT_TRUE(nginx.wait_sessions_ended(1));
	nginx.stop();
	const std::string recording = nginx.recording("timer");
	const double seconds = probed_seconds(recording);
	EXPECT_GE(seconds, 2.6) << nginx.error_log();
	EXPECT_LE(seconds, 3.6);
	/* The stream carries the program scene, not the preview. */
	const std::string rgb = mean_colour(recording);
	ASSERT_EQ(rgb.size(), 3u);
	EXPECT_GT((uint8_t)rgb[0], 200);
	EXPECT_LT((uint8_t)rgb[2], 60);
}

TEST_F(TimerOutputsTest, ThreeSecondRecordingCountdownEndsTheFile)
{
	load_tools();
	run_three_second_countdown(false);
	const double seconds = probed_seconds(nginx.dir() + "/recording.flv");
	EXPECT_GE(seconds, 2.6);
	EXPECT_LE(seconds, 3.6);
}

/* Countdowns ten times faster than shown: 50 shown seconds last 5 s.  The harness pauses
 * with 40 s left and resumes 3 s later; "flv_output" writes through the pause, so the
 * file's length tells when the timer stopped it. */
TEST_F(TimerOutputsTest, PauseAndResumeThroughTheRecordingOutput)
{
	struct Case {
		const char *what;
		bool option, pause;
		double seconds; /* the file's expected length */
	};
	const Case cases[] = {
	    {"paused: the countdown holds during the pause", true, true, 8},
	    {"option off: the countdown runs through the pause", false, true, 5},
	    {"a resume without a pause changes nothing", true, false, 5},
	};
	load_tools("0.1");
	set_time("recordingTimer", 0, 0, 50);
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		const std::string path = nginx.dir() + "/paused.flv";
		main->record_to(path);
		const int stops = main->recording_stops;
		child<QCheckBox>("pauseRecordTimer")->setChecked(c.option);
		child<QPushButton>("outputTimerRecord")->click();
		ASSERT_TRUE(process_events_until(
		    [&] {
			    const QString t = text("recordTime");
			    return t != "00:00:00" && t <= "00:00:40";
		    },
		    15000));
		if (c.pause)
			main->pause_recording(true);
		pass(3000);
		main->pause_recording(false);
		ASSERT_TRUE(process_events_until([&] { return main->recording_stops == stops + 1; },
						 15000));
		ASSERT_TRUE(process_events_until(
		    [&] { return !main->zub_frontend_recording_active(); }, 10000));
		const double seconds = probed_seconds(path);
		EXPECT_GE(seconds, c.seconds - 0.7);
		EXPECT_LE(seconds, c.seconds + 0.7);
	}
}
