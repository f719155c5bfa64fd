/* The switcher thread against real windows of another process on the test's own Xvfb,
 * focused and retitled with xdotool. */
#include "tools-fixture.h"
#include "widget-test.h"
#include "x11-test-server.h"

#include <QMetaObject>
#include <QThread>

#include <signal.h>

namespace
{

/* A window of the helper program; ended with the object. */
struct HelperWindow {
	pid_t pid = 0;
	std::string id;

	explicit HelperWindow(const std::string &title)
	{
		pid = x11test::spawn({TITLE_WINDOW, title});
		peer::Result found = peer::run(
		    {"xdotool", "search", "--sync", "--onlyvisible", "--pid", std::to_string(pid)},
		    10000);
		id = found.output.substr(0, found.output.find('\n'));
	}
	~HelperWindow()
	{
		if (pid) {
			kill(pid, SIGTERM);
			waitpid(pid, nullptr, 0);
		}
	}
	void focus() { EXPECT_EQ(x11test::run({"xdotool", "windowfocus", "--sync", id}), 0); }
	void retitle(const std::string &title)
	{
		EXPECT_EQ(x11test::run({"xdotool", "set_window", "--name", title, id}), 0);
	}
};

void add_rule(const char *scene, const char *window)
{
	std::lock_guard<std::mutex> lock(switcher->mutex);
	SwitchRule rule;
	SwitcherState::make_rule(rule, WeakSource::by_name(scene), window);
	switcher->rules.push_back(rule);
}

} // namespace

TEST_F(ToolsTest, ThreadFollowsTheWindowInFrontAndLeavesAHandMadeChoiceAlone)
{
	ASSERT_FALSE(widgettest::xvfb_display().empty());
	scene("Pad");
	zub_source_t *exact = scene("Exact");
	zub_source_t *manual = scene("Manual");
	zub_source_t *own = scene("Own");
	add_rule("Pad", ".*pad");
	add_rule("Exact", "Notepad");
	add_rule("Own", "");
	switcher->interval = 50;
	ASSERT_TRUE(switcher->start());

	HelperWindow notepad("Notepad");
	notepad.focus();
	EXPECT_TRUE(wait_for([&] { return main->program_name() == "Exact"; }));

	/* The same title does not undo the user's choice... */
	main->set_program(manual);
	int before = main->switches;
	QElapsedTimer idle;
	idle.start();
	wait_for([&] { return idle.elapsed() > 400; });
	EXPECT_EQ(main->program_name(), "Manual");
	EXPECT_EQ(main->switches, before);
	/* ...the next title does. */
	notepad.retitle("Wordpad");
	EXPECT_TRUE(wait_for([&] { return main->program_name() == "Pad"; }));

	/* The studio's own window gives the empty title. */
	main->window.setWindowTitle(QStringLiteral("Studio"));
	main->window.show();
	QString id = QString::number(main->window.winId());
	EXPECT_EQ(x11test::run({"xdotool", "windowfocus", "--sync", id.toStdString()}), 0);
	EXPECT_TRUE(wait_for([&] { return main->program_name() == "Own"; }));
	(void)exact;
	(void)own;
	switcher->stop();
	EXPECT_FALSE(switcher->running());
}

/* The main window switches scenes on its interface thread, which meanwhile runs dialog
 * slots that take the switcher's mutex: the thread must not hold it across the switch. */
TEST_F(ToolsTest, SwitchOnTheInterfaceThreadDoesNotDeadlockWithDialogSlots)
{
	scene("One");
	scene("Two");
	add_rule("One", "First");
	add_rule("Two", "Second");
	QObject *gui = &main->window;
	main->on_switch = [gui](zub_source_t *) {
		QMetaObject::invokeMethod(
		    gui, [] {}, Qt::BlockingQueuedConnection);
	};
	switcher->interval = 50;
	ASSERT_TRUE(switcher->start());

	HelperWindow window("First");
	window.focus();
	QElapsedTimer timer;
	timer.start();
	int flips = 0;
	while (timer.elapsed() < 5000 && flips < 4) {
		const char *next = flips % 2 ? "First" : "Second";
		const char *expect = flips % 2 ? "One" : "Two";
		if (flips == 0 && main->program_name() != "One") {
			QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
			continue;
		}
		window.retitle(next);
		/* What a dialog slot does on this thread while the switch is queued. */
		while (main->program_name() != expect && timer.elapsed() < 5000) {
			{
				std::lock_guard<std::mutex> lock(switcher->mutex);
				QThread::msleep(20);
			}
			QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
		}
		flips++;
	}
	EXPECT_EQ(flips, 4);
	EXPECT_LT(timer.elapsed(), 5000);
	main->on_switch = nullptr;
	switcher->stop();
}
