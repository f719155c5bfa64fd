/* tavi-studio-harness [--seconds N] [--bench-items N] [--size WxH]: the studio harness as
 * a program.  It runs the application object on a temporary configuration root (removed
 * at the end) and shows the preview of the harness scene until the window is closed or N
 * seconds have passed. */
#include "studio-harness.h"

#include "zub-app.h"

#include <util/platform.h>

#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

int main(int argc, char **argv)
{
	int seconds = 0, items = 0, width = 960, height = 600;
	for (int i = 1; i < argc; i++) {
		if (!strcmp(argv[i], "--seconds") && i + 1 < argc)
			seconds = atoi(argv[++i]);
		else if (!strcmp(argv[i], "--bench-items") && i + 1 < argc)
			items = atoi(argv[++i]);
		else if (!strcmp(argv[i], "--size") && i + 1 < argc &&
			 sscanf(argv[++i], "%dx%d", &width, &height) == 2)
			continue;
		else {
			fprintf(stderr, "usage: %s [--seconds N] [--bench-items N] [--size WxH]\n",
				argv[0]);
			return 2;
		}
	}

	QTemporaryDir root;
	if (!root.isValid()) {
		fprintf(stderr, "studio harness: no temporary folder\n");
		return 1;
	}
	setenv("TAVI_CONFIG_ROOT", root.path().toUtf8().constData(), 1);

	/* The run tree holds this program in bin/64bit; data files are looked up relative to
	 * the working folder from there. */
	char *exe = os_get_executable_path_ptr("");
	const std::string binDir = exe ? exe : ".";
	bfree(exe);
	if (chdir(binDir.c_str()) != 0) {
		fprintf(stderr, "studio harness: cannot enter %s\n", binDir.c_str());
		return 1;
	}

	int status = 1;
	{
		ZUBApp app(argc, argv, nullptr);
		try {
			app.AppInit();
		} catch (const char *message) {
			fprintf(stderr, "studio harness: %s\n", message);
			return 1;
		}

		StudioHarnessOptions options;
		options.runRoot = binDir + "/../..";
		options.profileDir = root.path().toStdString();
		options.windowWidth = width;
		options.windowHeight = height;
		options.benchItems = items;
		StudioHarness harness;
		std::string error;
		if (!harness.Start(options, error)) {
			fprintf(stderr, "studio harness: %s\n", error.c_str());
			return 1;
		}
		if (seconds > 0)
			QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
		status = app.exec();
	}
	return status;
}
