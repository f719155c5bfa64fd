/* Entry of taviPlugIn, the vote companion: five numbers on the command line (vote type,
 * number of teams, question colour, count-down switch, count-down seconds; a missing or
 * non-numeric one counts as 0), one vote window, and the event loop until it closes. */
#include "live-log.h"
#include "plug-link.h"
#include "service-access.h"
#include "vote-counting.h"
#include "vote-window.h"

#include <QApplication>
#include <QTextCodec>

#include <cstdio>

static void LogToStderr(int level, const char *format, va_list args)
{
	(void)level;
	vfprintf(stderr, format, args);
	fputc('\n', stderr);
}

int main(int argc, char **argv)
{
	/* The token leaves the environment before anything else can pass it on. */
	taviplug::PlugSharedToken();
	QApplication app(argc, argv);
	QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
	SetLiveLogHandler(LogToStderr);
	taviplug::InstallQtCaBundle();

	auto arg = [&](int i) { return taviplug::ArgumentValue(i < argc ? argv[i] : nullptr); };
	taviplug::VoteOptions options;
	options.vote_type = arg(1);
	options.vote_mode = arg(2);
	options.note_color = arg(3);
	options.times_start = arg(4);
	options.times = arg(5);

	auto *vote = new taviplug::taviPlugInVote(options);
	QObject::connect(vote, &QDialog::finished, &app, &QCoreApplication::quit);
	vote->show();
	const int code = app.exec();
	delete vote;
	return code;
}
