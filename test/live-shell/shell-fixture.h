/* Shared by the live shell's tests: a main-window double (the services the title bar and
 * the about dialog ask for, and the popups' close slot), live log lines captured from the
 * library's hook, and session hooks that tests fill. */
#pragma once

#include "download-thread.h"
#include "live-log.h"
#include "live-session-hook.h"
#include "main-window-services.h"

#include <QWidget>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace shelltest
{

inline std::mutex &log_mutex()
{
	static std::mutex m;
	return m;
}

inline std::vector<std::pair<int, std::string>> &log_lines()
{
	static std::vector<std::pair<int, std::string>> lines;
	return lines;
}

inline void capture_log(int level, const char *format, va_list args)
{
	char line[1024];
	vsnprintf(line, sizeof(line), format, args);
	std::lock_guard<std::mutex> lock(log_mutex());
	log_lines().emplace_back(level, line);
}

inline void start_log_capture()
{
	std::lock_guard<std::mutex> lock(log_mutex());
	log_lines().clear();
	SetLiveLogHandler(capture_log);
}

/* The texts logged at level so far. */
inline std::vector<std::string> logged(int level)
{
	std::lock_guard<std::mutex> lock(log_mutex());
	std::vector<std::string> texts;
	for (const auto &line : log_lines())
		if (line.first == level)
			texts.push_back(line.second);
	return texts;
}

/* The main window as the title bar, the popups and the about dialog see it. */
class OwnerDouble : public QWidget, public MainWindowServices
{
	Q_OBJECT

      public:
	OwnerDouble() { resize(600, 400); }

	void SetDisplayAffinity(QWidget *) override {}
	bool AddDownloadTask(const DownloadThreadTask &task) override
	{
		queued.push_back(task);
		return downloads ? downloads->AddTask(task) : false;
	}

	/* Records handed to AddDownloadTask; forwarded to downloads when set. */
	std::vector<DownloadThreadTask> queued;
	std::unique_ptr<DownloadThread> downloads;
	/* Popups whose close button was clicked. */
	std::vector<QWidget *> closed;

      public slots:
	void on_arrwidget_close_cliked(QWidget *widget) { closed.push_back(widget); }
};

} // namespace shelltest
