/* bench-source-list: milliseconds for SourceTree's RefreshItems over the studio harness's
 * 300-item scene (every row widget rebuilt), beside a plain QListWidget filled with 300
 * rows of the same child widgets (label, check box, four tool buttons), on the program's
 * own Xvfb.  Best of several rounds each; prints both and the ratio. */
#include "studio-harness.h"
#include "x11-test-server.h"
#include "zub-app.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace
{

// Times rebuilding the studio's source list against refilling a plain list of equally many rows,
// both through TimeMs on the same display and in the same process. The display, platform and
// configuration variables must be set before the application object is built, and the harness is
// started only after AppInit. Harness and plain list live in an inner block, so they are destroyed
// while the application still exists.
constexpr int kItems = 300;
constexpr int kRounds = 8;

QWidget *PlainRow(int i)
{
	auto *row = new QWidget;
	auto *layout = new QHBoxLayout(row);
	layout->setContentsMargins(0, 0, 0, 0);
	layout->addWidget(new QLabel(QString("Item %1").arg(i + 1)));
	layout->addStretch();
	layout->addWidget(new QCheckBox);
	for (int b = 0; b < 4; b++)
		layout->addWidget(new QToolButton);
	row->setFixedSize(240, 35);
	return row;
}

double TimeMs(const std::function<void()> &work)
{
	double best = 1e30;
	for (int round = 0; round < kRounds; round++) {
		QElapsedTimer timer;
		timer.start();
		work();
		// Handling the queued events inside the timed span charges layout and painting to the work
		// that caused them.
		QApplication::processEvents();
		// Keeps the fastest round, which is the one least disturbed by other activity.
		best = std::min(best, timer.nsecsElapsed() / 1e6);
	}
	return best;
}

} // namespace

int main(int argc, char **argv)
{
	x11test::xvfb_server server;
	if (!server.start("1024x768x24")) {
		fprintf(stderr, "bench-source-list: Xvfb did not start\n");
		return 1;
	}
	setenv("DISPLAY", server.display.c_str(), 1);
	setenv("QT_QPA_PLATFORM", "xcb", 1);
	QTemporaryDir root;
	setenv("TAVI_CONFIG_ROOT", root.path().toUtf8().constData(), 1);
	if (chdir(TAVI_BIN_DIR) != 0)
		return 1;

	ZUBApp app(argc, argv, nullptr);
	try {
		// Start-up failures arrive as thrown C strings, which are printed before exiting.
		app.AppInit();
	} catch (const char *message) {
		fprintf(stderr, "bench-source-list: %s\n", message);
		return 1;
	}
	double tree = 0, plain = 0;
	{
		StudioHarness harness;
		StudioHarnessOptions options;
		options.runRoot = TAVI_RUNDIR;
		options.profileDir = root.path().toStdString();
		// 299 generated items and the picture make 300 rows, the same number as in the plain list.
		options.benchItems = kItems - 1; /* plus the picture underneath */
		std::string error;
		if (!harness.Start(options, error)) {
			fprintf(stderr, "bench-source-list: %s\n", error.c_str());
			return 1;
		}
		// Clears events left over from start-up, so the first round does not pay for them.
		QApplication::processEvents();
		tree = TimeMs([&harness] { harness.sources->RefreshItems(); });
		const int rows = harness.sources->GetStm()->rowCount();

		QListWidget list;
		list.setFixedSize(240, 250);
		list.show();
		plain = TimeMs([&list] {
			// Removing the previous round's rows is part of the measured time; only the first
			// round starts empty.
			list.clear();
			for (int i = 0; i < kItems; i++) {
				auto *item = new QListWidgetItem(&list);
				QWidget *row = PlainRow(i);
				// The list sizes a row from its item, not from the widget placed on it, so the
				// size is passed on.
				item->setSizeHint(row->size());
				list.setItemWidget(item, row);
			}
		});
		printf("source list RefreshItems, %d rows: %.2f ms\n", rows, tree);
	}
	printf("plain QListWidget, %d rows of the same widgets: %.2f ms\n", kItems, plain);
	printf("ratio (source list / plain list): %.2f\n", plain > 0 ? tree / plain : 0.0);
	return 0;
}
