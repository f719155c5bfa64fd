/* Adding N pictures (1920 x 1080 JPEGs made by ffmpeg) to the slide show's list (each
 * loaded, scaled to 90 x 60 and put in a row), beside ImageMagick's
 * `mogrify -resize 90x60!` on copies of the same pictures, in the same run.  Prints
 * milliseconds per picture and the ratio.  Offscreen.
 *
 * Usage: bench-slide-rows [pictures (default 200)] */
#include "wnd-source-slide.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QListWidget>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

static bool Run(const QString &program, const QStringList &args)
{
	QProcess process;
	process.start(program, args);
	return process.waitForFinished(600000) && process.exitStatus() == QProcess::NormalExit &&
	       process.exitCode() == 0;
}

int main(int argc, char **argv)
{
	const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 200;
	qputenv("QT_QPA_PLATFORM", "offscreen");
	QApplication app(argc, argv);

	QTemporaryDir folder;
	QDir dir(folder.path());
	if (!dir.mkdir("rows") || !dir.mkdir("copies") ||
	    !Run("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25",
			    "-frames:v", QString::number(count), "-q:v", "3",
			    dir.filePath("rows/%03d.jpg")})) {
		fprintf(stderr, "ffmpeg could not make the pictures\n");
		return 1;
	}
	QStringList pictures, copies;
	for (const QString &name : QDir(dir.filePath("rows")).entryList({"*.jpg"}, QDir::Files)) {
		pictures.append(dir.filePath("rows/" + name));
		copies.append(dir.filePath("copies/" + name));
		QFile::copy(pictures.last(), copies.last());
	}

	zub_data_t *settings = zub_data_create();
	CWndSourceBase::SetPaths(settings, "array", pictures);
	QElapsedTimer clock;
	clock.start();
	CWndSourceSlide dialog(nullptr);
	dialog.LoadSourceSettings(settings);
	const double rows_ms = clock.nsecsElapsed() / 1e6 / pictures.size();
	const int rows = dialog.findChild<QListWidget *>("picture_list")->count();
	zub_data_release(settings);

	clock.restart();
	if (!Run("mogrify", QStringList{"-resize", "90x60!"} + copies)) {
		fprintf(stderr, "mogrify failed\n");
		return 1;
	}
	const double mogrify_ms = clock.nsecsElapsed() / 1e6 / copies.size();

	printf("slide show rows for %d pictures of 1920 x 1080: %.2f ms per picture\n", rows,
	       rows_ms);
	printf("mogrify -resize 90x60! on %d copies: %.2f ms per picture\n", int(copies.size()),
	       mogrify_ms);
	printf("ratio rows / mogrify: %.2f\n", rows_ms / mogrify_ms);
	return 0;
}
