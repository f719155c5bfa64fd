/* Opening the subtitle dialog (its family and size lists filled from the font database)
 * N times, beside `fc-list : family` listing the same families N times, in the same run.
 * Prints milliseconds per opening and the ratio.  Offscreen.
 *
 * Usage: bench-font-lists [runs (default 50)] */
#include "wnd-source-text.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QProcess>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
	const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 50;
	qputenv("QT_QPA_PLATFORM", "offscreen");
	QApplication app(argc, argv);

	int families = 0;
	QElapsedTimer clock;
	clock.start();
	for (int i = 0; i < runs; ++i) {
		CWndSourceText dialog(nullptr);
		families = dialog.findChild<QComboBox *>("font_families")->count();
	}
	const double dialog_ms = clock.nsecsElapsed() / 1e6 / runs;

	int listed = 0;
	clock.restart();
	for (int i = 0; i < runs; ++i) {
		QProcess fc;
		fc.start("fc-list", {":", "family"});
		if (!fc.waitForFinished(30000) || fc.exitCode() != 0) {
			fprintf(stderr, "fc-list failed\n");
			return 1;
		}
		listed = fc.readAllStandardOutput().count('\n');
	}
	const double fc_ms = clock.nsecsElapsed() / 1e6 / runs;

	printf("subtitle dialog opened with %d families: %.2f ms per opening (%d runs)\n", families,
	       dialog_ms, runs);
	printf("fc-list : family (%d lines): %.2f ms per listing\n", listed, fc_ms);
	printf("ratio dialog / fc-list: %.2f\n", dialog_ms / fc_ms);
	return 0;
}
