/* Entry of tavi-crash-report, the reporter the crashed main program starts and waits for:
 *   tavi-crash-report ARCHIVE FILE...
 * with the session id and the account id as two lines on standard input.  It packs
 * FILE... into ARCHIVE, trims the crash folder, uploads the archive and shows the crash
 * notice. */
#include "crash-report.h"
#include "live-log.h"

#include <util/base.h>

#include <QApplication>

#include <iostream>
#include <string>
#include <vector>

static void forward_live_log(int level, const char *format, va_list args)
{
	blogva(level, format, args);
}

/* One line of standard input, at most 1023 bytes kept. */
static std::string read_id()
{
	std::string line;
	std::getline(std::cin, line);
	if (line.size() > 1023)
		line.resize(1023);
	return line;
}

int main(int argc, char **argv)
{
	SetLiveLogHandler(forward_live_log);
	std::string session_id = read_id();
	std::string tavi_id = read_id();

	QApplication app(argc, argv);
	std::vector<std::string> args(argv + 1, argv + argc);
	return RunCrashReport(args, session_id, tavi_id);
}
