/* tavi-startup-double: the main program's entry with a main-window double and start-up
 * hooks the tests control through the environment:
 *   TAVI_TEST_CLOSE_FILE      the double closes itself once this file exists
 *   TAVI_TEST_UPDATE_ANSWER   the update check's answer (default: no hook)
 *   TAVI_TEST_LOGIN_BLOCK_MS  the sign-in blocks the interface thread this long after
 *                             logging "double: sign-in started"; the splash hooks show
 *                             and close a window named "tavi-test-splash"
 *   TAVI_TEST_SESSION_ID, TAVI_TEST_TAVI_ID  the ids of the session store
 * It logs "double: main window started" when its start-up ran and "double: destroyed"
 * when the window goes. */
#include "main-window-factory.h"
#include "program-entry.h"
#include "startup-hooks.h"

#include <util/base.h>

#include <QApplication>
#include <QFileInfo>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <cstring>
#include <thread>

namespace
{

const char *env(const char *name)
{
	const char *value = getenv(name);
	return value && *value ? value : nullptr;
}

class MainWindowDouble : public QWidget, public StartupMainWindow
{
      public:
	MainWindowDouble()
	{
		setWindowTitle("tavi-test-main");
		resize(200, 120);
		if (const char *file = env("TAVI_TEST_CLOSE_FILE")) {
			QString path = QString::fromUtf8(file);
			connect(&poll_, &QTimer::timeout, this, [this, path]() {
				if (QFileInfo::exists(path))
					close();
			});
			poll_.start(50);
		}
	}
	~MainWindowDouble() override { blog(LOG_INFO, "double: destroyed"); }

	QWidget *Widget() override { return this; }
	void ZUBInit() override
	{
		show();
		blog(LOG_INFO, "double: main window started");
	}
	void SetDisplayAffinity(QWidget *) override {}

      private:
	QTimer poll_;
};

StartupMainWindow *make_double()
{
	return new MainWindowDouble;
}

QWidget *splash;

void create_splash()
{
	splash = new QWidget;
	splash->setWindowTitle("tavi-test-splash");
	splash->resize(120, 80);
}

void show_splash()
{
	splash->show();
	QApplication::processEvents();
}

void finish_splash(QWidget *)
{
	splash->close();
	splash->deleteLater();
	splash = nullptr;
}

void login(const std::string &)
{
	blog(LOG_INFO, "double: sign-in started");
	std::this_thread::sleep_for(
	    std::chrono::milliseconds(atoi(env("TAVI_TEST_LOGIN_BLOCK_MS"))));
	blog(LOG_INFO, "double: sign-in ended");
}

int update_answer(bool)
{
	return atoi(env("TAVI_TEST_UPDATE_ANSWER"));
}

void copy_env(const char *name, char *buf, size_t size)
{
	const char *value = env(name);
	snprintf(buf, size, "%s", value ? value : "");
}

} // namespace

int main(int argc, char **argv)
{
	RegisterMainWindowFactory(make_double);
	StartupHooks hooks;
	if (env("TAVI_TEST_LOGIN_BLOCK_MS")) {
		hooks.create_splash = create_splash;
		hooks.show_splash = show_splash;
		hooks.finish_splash = finish_splash;
		hooks.login_at_startup = login;
	}
	if (env("TAVI_TEST_UPDATE_ANSWER"))
		hooks.check_update = update_answer;
	hooks.session_id = [](char *buf, size_t size) {
		copy_env("TAVI_TEST_SESSION_ID", buf, size);
	};
	hooks.tavi_id = [](char *buf, size_t size) { copy_env("TAVI_TEST_TAVI_ID", buf, size); };
	SetStartupHooks(hooks);
	return ProgramMain(argc, argv);
}
