/* Main and fixture of the in-process main-window tests. */
#include "mainframe-test.h"

#include "config-paths.h"
#include "pulse-daemon.h"
#include "startup-options.h"
#include "tavi-message-box.h"
#include "ui-locale.h"
#include "wnd-remind.h"
#include "web-engine-setup.h"
#include "x11-test-server.h"
#include "zub-app.h"

#include <zub.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QThread>
#include <QTimer>
#include <QTranslator>

#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "time-scale.h"

namespace mainframetest
{

static fs::path configRoot;

const fs::path &ConfigRoot()
{
	return configRoot;
}

bool WaitFor(const std::function<bool()> &done, int timeout_ms)
{
	QElapsedTimer clock;
	clock.start();
	while (!done()) {
		if (clock.elapsed() > scaled_ms(timeout_ms))
			return false;
		QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
		QThread::msleep(5);
	}
	return true;
}

/* The ids of this process's threads. */
static std::set<std::string> ThreadIds()
{
	std::set<std::string> ids;
	if (DIR *dir = opendir("/proc/self/task")) {
		while (dirent *entry = readdir(dir))
			if (entry->d_name[0] != '.')
				ids.insert(entry->d_name);
		closedir(dir);
	}
	return ids;
}

int ThreadCount()
{
	return (int)ThreadIds().size();
}

AnsweredBox AnswerNextBox(const std::function<void()> &trigger)
{
	AnsweredBox answer;
	/* The box runs a loop of its own: the timer fires inside it. */
	QTimer poll;
	QObject::connect(&poll, &QTimer::timeout, [&answer]() {
		for (QWidget *widget : QApplication::topLevelWidgets()) {
			QWidget *box = qobject_cast<TAVIMessageBox *>(widget);
			if (!box)
				box = qobject_cast<CWndRemind *>(widget);
			if (!box || !box->isVisible() || answer.seen)
				continue;
			answer.seen = true;
			answer.onInterfaceThread = QThread::currentThread() == qApp->thread() &&
						   box->thread() == qApp->thread();
			for (QLabel *label : box->findChildren<QLabel *>())
				answer.text += label->text().remove('\n');
			box->close();
		}
	});
	poll.start(20);
	trigger();
	WaitFor([&answer] { return answer.seen; });
	return answer;
}

void MainFrameTest::SetUp()
{
	static std::atomic<int> counter{0};
	profileDir = "Profile" + std::to_string(++counter);
	config_t *global = Global();
	config_set_string(global, "Basic", "Profile", profileDir.c_str());
	config_set_string(global, "Basic", "ProfileDir", profileDir.c_str());
	config_set_string(global, "Basic", "SceneCollection", profileDir.c_str());
	config_set_string(global, "Basic", "SceneCollectionFile", profileDir.c_str());
	config_set_string(global, "Video", "Renderer", "OpenGL");
	config_set_bool(global, "BasicWindow", "AlwaysOnTop", false);
	config_remove_value(global, "General", "FirstRun");
	GetStartupOptions().always_on_top = false;
	CMainFrame::SetVideoResetCall(nullptr);
}

void MainFrameTest::TearDown()
{
	if (window)
		Destroy();
	if (coreStarted)
		zub_shutdown();
	coreStarted = false;
	CMainFrame::SetVideoResetCall(nullptr);
	/* A close sequence asked the application to quit outside its loop, which makes every
	 * later nested loop (a message box's) end at once until the loop has run. */
	QTimer::singleShot(0, qApp, &QCoreApplication::quit);
	qApp->exec();
}

const char *TestLocale()
{
#ifdef TAVI_TEST_LANGUAGE
	return App()->GetLocale().c_str();
#else
	return "en-US";
#endif
}

bool MainFrameTest::StartCore()
{
	char path[512];
	if (ProgramDataPath(path, sizeof(path), "tavi/plugin_config") <= 0)
		return false;
	/* The core's modules in the application's language, as the program starts it. */
	coreStarted = zub_startup(TestLocale(), path, nullptr);
	if (coreStarted)
		zub_set_ui_task_handler(HandleUiTask);
	return coreStarted;
}

CMainFrame *MainFrameTest::Build()
{
	/* The threads the window starts are counted by id: other threads (the sign-in's
	 * transfers, a window deleted before) may end meanwhile on a loaded machine. */
	const std::set<std::string> before = ThreadIds();
	window = new CMainFrame;
	App()->SetMainWindow(window, window);
	int started = 0;
	for (const std::string &id : ThreadIds())
		started += !before.count(id);
	EXPECT_GE(started, 3) << "the two pools' workers and the downloads'";
	return window;
}

std::string MainFrameTest::Init()
{
	try {
		window->ZUBInit();
	} catch (const char *text) {
		return text;
	}
	return std::string();
}

void MainFrameTest::Destroy()
{
	/* The scene data goes first, as a close clears it: the first source the core
	 * destroys starts the core's own destruction thread, which is not the window's. */
	if (coreStarted) {
		window->m_saveDisableCount++;
		window->ClearAllSceneData();
		WaitFor([] { return false; }, 100);
	}
	const int before = ThreadCount();
	delete window;
	window = nullptr;
	EXPECT_EQ(App()->MainWindowObject(), nullptr);
	EXPECT_EQ(ZUBBasic::Instance(), nullptr);
	/* The two pools' workers (one of them held by the pump) and the download thread are
	 * joined. */
	EXPECT_TRUE(WaitFor([before] { return ThreadCount() <= before - 3; }, 5000))
	    << ThreadCount() << " threads, " << before << " before the window went";
}

config_t *MainFrameTest::Global() const
{
	return App()->GlobalConfig();
}

std::string MainFrameTest::FileText(const std::string &relative) const
{
	std::ifstream in(configRoot / relative);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

bool MainFrameTest::FileExists(const std::string &relative) const
{
	return fs::exists(configRoot / relative);
}

} // namespace mainframetest

int main(int argc, char **argv)
{
	testing::InitGoogleTest(&argc, argv);
	if (testing::GTEST_FLAG(list_tests))
		return RUN_ALL_TESTS();

	x11test::xvfb_server server;
	if (!server.start("1280x1024x24")) {
		fprintf(stderr, "main window test: Xvfb did not start\n");
		return 1;
	}
	setenv("DISPLAY", server.display.c_str(), 1);
	setenv("QT_QPA_PLATFORM", "xcb", 1);
	/* The room panels' left tool bar holds a web view, as in the program. */
	PrepareWebEngine();

	/* One private sound server for the whole run: the audio stand-in keeps its
	 * connection for the life of the process. */
	PulseDaemon pulse;
	if (!pulse.start()) {
		fprintf(stderr, "main window test: PulseAudio did not start (%s)\n",
			pulse.log_path().c_str());
		return 1;
	}
	/* A microphone for the input capture's device list beside the sink's monitor. */
	if (!pulse.pactl({"load-module", "module-null-source", "source_name=tavi_mic"}).ok()) {
		fprintf(stderr, "main window test: no PulseAudio source\n");
		return 1;
	}

	TempTree tree;
	ScopedEnv root("TAVI_CONFIG_ROOT", (tree / "config").string());
	mainframetest::configRoot = tree / "config";
	for (const char *folder :
	     {"tavi/basic/profiles", "tavi/basic/scenes", "tavi/plugin_config"})
		fs::create_directories(mainframetest::configRoot / folder);
	/* Modules and data are found relative to the program folder of the run tree. */
	if (chdir(TAVI_BIN_DIR) != 0)
		return 1;

#ifdef TAVI_TEST_LANGUAGE
	/* A program of another language: the desktop's first language, as a host's. */
	setenv("LANGUAGE", TAVI_TEST_LANGUAGE, 1);
#endif
	int result = 1;
	{
		ZUBApp app(argc, argv, nullptr);
		/* The global settings without the application's [Basic] defaults, so a test can
		 * leave a key out. */
		if (!app.LoadGlobalConfig() || !app.InitLocale()) {
			fprintf(stderr, "main window test: the global settings did not load\n");
			return 1;
		}
		RegisterMainFrame();
#ifdef TAVI_TEST_LANGUAGE
		/* The texts by key and the toolkit's own, as the program installs them. */
		ZUBTranslator translator;
		app.installTranslator(&translator);
		QTranslator toolkitTexts;
		if (LoadToolkitCatalogue(toolkitTexts, app.GetLocale()))
			app.installTranslator(&toolkitTexts);
#endif
		result = RUN_ALL_TESTS();
	}
	return result;
}
