/* The entry's steps and the start-up sequence, in the order the rest of the program
 * relies on: nothing reaches the log file before the single instance is held, the
 * profiler covers the whole run and is dumped on every way out, and the application
 * object outlives the translator and the single-instance lock. */
#include "program-entry.h"
#include "accessible-registry.h"
#include "command-line.h"
#include "crash-handler.h"
#include "dialog-helpers.h"
#include "live-log.h"
#include "log-handler.h"
#include "media-log.h"
#include "platform-helpers.h"
#include "portable-mode.h"
#include "profiler-dump.h"
#include "settings-migrations.h"
#include "startup-hooks.h"
#include "stop-signals.h"
#include "tavi-message-box.h"
#include "ui-locale.h"
#include "vol-control.h"
#include "zub-app.h"

#include <zub.h>
#include <util/base.h>
#include <util/bmem.h>
#include <util/platform.h>
#include <util/profiler.h>

#include <curl/curl.h>

#include <QMessageBox>
#include <QPushButton>

#include <cstdio>
#include <memory>
#include <string>

namespace
{

const char run_program_init[] = "run_program_init";

void forward_live_log(int level, const char *format, va_list args)
{
	blogva(level, format, args);
}

/* The real-time work queue's library: started when present, shut down at the end. */
struct WorkQueueLibrary {
	void *module = nullptr;

	void start()
	{
		module = os_dlopen("RTWorkQ.dll");
		if (!module)
			return;
		auto startup = (long (*)())os_dlsym(module, "RtwqStartup");
		if (startup)
			startup();
	}

	void shut_down()
	{
		if (!module)
			return;
		auto shutdown = (long (*)())os_dlsym(module, "RtwqShutdown");
		if (shutdown)
			shutdown();
		os_dlclose(module);
		module = nullptr;
	}
};

/* True when the user leaves the Wine prompt with Close. */
bool wine_prompt_closed()
{
	QMessageBox box(QMessageBox::Question, QString::fromUtf8(LookupUiText("Wine.Title")),
			QString::fromUtf8(LookupUiText("Wine.Text")));
	box.setTextFormat(Qt::RichText);
	box.addButton(QString::fromUtf8(LookupUiText("AlreadyRunning.LaunchAnyway")),
		      QMessageBox::AcceptRole);
	QPushButton *close = box.addButton(QMessageBox::Close);
	box.setDefaultButton(close);
	box.exec();
	return box.clickedButton() == close;
}

std::string joined_arguments(int argc, char **argv)
{
	std::string text;
	for (int i = 1; i < argc; i++) {
		if (i > 1)
			text += ' ';
		text += argv[i];
	}
	return text;
}

struct NameStoreFree {
	void operator()(profiler_name_store_t *store) const { profiler_name_store_free(store); }
};

/* The first stop signal closes the main window as the host's closing of it does: the
 * push stops, the service hears of it, the scene collection and the settings are saved
 * and the event loop ends.  Before the window exists the event loop is asked to end. */
void close_for_stop_signal()
{
	QWidget *window = App() ? qobject_cast<QWidget *>(App()->MainWindowObject()) : nullptr;
	if (window && window->close())
		return;
	QCoreApplication::quit();
}

/* Runs FinishProfiler when the run is left, by return or by an exception. */
struct ProfilerFinisher {
	~ProfilerFinisher() { FinishProfiler(); }
};

} // namespace

void ShowAlreadyRunningBox()
{
	TAVIMessageBox box(nullptr, true);
	box.AddButton(QString::fromUtf8("确定"), true);
	box.Exec(QString::fromUtf8("提示"), QString::fromUtf8("Tavicast已经启动"), 5);
}

void ShowHelpBox()
{
	QMessageBox::information(nullptr, "Help", QString::fromStdString(HelpText()));
}

int RunApplication(std::fstream &log_file, int argc, char **argv)
{
	std::unique_ptr<profiler_name_store_t, NameStoreFree> store(profiler_name_store_create());
	ProfilerFinisher finisher;
	profiler_start();
	profile_register_root(run_program_init, 0);
	ProfilerScope init_section(run_program_init);

	try {
		QCoreApplication::setAttribute(GetStartupOptions().disable_high_dpi_scaling
						   ? Qt::AA_DisableHighDpiScaling
						   : Qt::AA_EnableHighDpiScaling);
		QCoreApplication::addLibraryPath(".");

		ZUBApp program(argc, argv, store.get());
		/* Cleared before the application object goes. */
		StopSignalRequest stop_request([&program] {
			QMetaObject::invokeMethod(&program, close_for_stop_signal,
						  Qt::QueuedConnection);
		});
		InstallAccessibleFactory();
		RegisterAccessibleClass("VolumeSlider", MakeVolumeAccessible);
		program.AppInit();
		DeleteOldestLogFile(false, "tavi/profiler_data");
		/* Crash files are trimmed when a crash is reported; a start trims them too, so
		 * a folder left over the limit (a lower "MaxLogs", an older version) shrinks. */
		DeleteOldestLogFile(true, "tavi/crashes");

		ZUBTranslator translator;
		program.installTranslator(&translator);
		QTranslator toolkit_texts;
		if (LoadToolkitCatalogue(toolkit_texts, program.GetLocale()))
			program.installTranslator(&toolkit_texts);

		SingleInstanceResult instance = CheckSingleInstance();
		if (instance.already_running) {
			ShowAlreadyRunningBox();
			return 0;
		}

		CreateLogFile(log_file);

		if (IsRunningOnWine() && wine_prompt_closed())
			return 0;

		if (argc > 1)
			blog(LOG_INFO, "Command Line Arguments: %s",
			     joined_arguments(argc, argv).c_str());

		StartupCreateSplash();
		StartupShowSplash();

		const char *code = config_get_string(program.GlobalConfig(), "General", "taviCode");
		StartupLogin(code ? code : "");

		if (StartupCheckUpdate(true) == 0)
			exit(0);

		if (!program.ZUBInit())
			return 0;

		init_section.stop();
		return program.exec();
	} catch (const char *error) {
		blog(LOG_ERROR, "%s", error);
		ZUBErrorBox(nullptr, "%s", error);
	} catch (const std::string &error) {
		blog(LOG_ERROR, "%s", error.c_str());
		ZUBErrorBox(nullptr, "%s", error.c_str());
	}
	return -1;
}

int ProgramMain(int argc, char **argv)
{
	char *folder = os_get_executable_path_ptr("");
	if (folder)
		os_chdir(folder);
	bfree(folder);
	SetLiveLogHandler(forward_live_log);
	SetMediaLogForwarder(PushMediaLogEvent);

	zub_init_win32_crash_handler();
	PrepareCrashReport();
	base_set_crash_handler(HandleCrash, nullptr);

	WorkQueueLibrary work_queue;
	work_queue.start();

	zub_set_cmdline_args(argc, argv);

	StartupOptions &options = GetStartupOptions();
	CommandLineAction action = ParseCommandLine(argc, argv, options);
	if (action == CommandLineAction::Run)
		ApplyMarkerFiles(options);
	SetPortableMode(options.portable);
	if (action == CommandLineAction::Help) {
		{
			QApplication app(argc, argv);
			ShowHelpBox();
		}
		exit(0);
	}
	if (action == CommandLineAction::Version) {
		std::string line = VersionLine();
		fwrite(line.data(), 1, line.size(), stdout);
		fflush(stdout);
		exit(0);
	}

	InstallStopSignals(StopSignalBoundMs());
	UpgradeProfileSettings();

	int result;
	{
		std::fstream log_file;
		curl_global_init(CURL_GLOBAL_ALL);
		result = RunApplication(log_file, argc, argv);

		work_queue.shut_down();
		blog(LOG_INFO, "Number of memory leaks: %ld", bnum_allocs());
		UninstallStopSignals();
		base_set_log_handler(nullptr, nullptr);
	}
	return result;
}
