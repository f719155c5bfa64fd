/* tavi-studio-harness [--seconds N] [--bench-items N] [--size WxH] [--filters-preview FILE]:
 * the studio harness as a program.  It runs the application object on a temporary
 * configuration root (removed at the end) and shows the preview of the harness scene until
 * the window is closed or N seconds have passed; with --filters-preview, an image source of
 * FILE through colour-correction, crop and scale filters in the filters dialog beside it. */
#include "studio-harness.h"

#include "zub-app.h"

#include <util/platform.h>
#include <zub.h>

#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

/* An image source of file with the benchmark's filter chain: less saturation, a crop of
 * 64 pixels on each side, a scale to 1280x720.  The caller's reference. */
static zub_source_t *FilteredPicture(const char *file)
{
	zub_data_t *settings = zub_data_create();
	zub_data_set_string(settings, "file", file);
	zub_source_t *picture = zub_source_create("image_source", "Picture", settings, nullptr);
	zub_data_release(settings);
	if (!picture)
		return nullptr;

	auto attach = [picture](const char *id, const char *name, zub_data_t *filterSettings) {
		zub_source_t *filter = zub_source_create(id, name, filterSettings, nullptr);
		zub_data_release(filterSettings);
		zub_source_filter_add(picture, filter);
		zub_source_release(filter);
	};
	settings = zub_data_create();
	zub_data_set_double(settings, "saturation", -0.5);
	attach("color_filter", "Colour", settings);
	settings = zub_data_create();
	zub_data_set_bool(settings, "relative", true);
	for (const char *side : {"left", "top", "right", "bottom"})
		zub_data_set_int(settings, side, 64);
	attach("crop_filter", "Crop", settings);
	settings = zub_data_create();
	zub_data_set_string(settings, "resolution", "1280x720");
	attach("scale_filter", "Scale", settings);
	return picture;
}

int main(int argc, char **argv)
{
	int seconds = 0, items = 0, width = 960, height = 600;
	const char *filtersPicture = nullptr;
	for (int i = 1; i < argc; i++) {
		if (!strcmp(argv[i], "--seconds") && i + 1 < argc)
			seconds = atoi(argv[++i]);
		else if (!strcmp(argv[i], "--bench-items") && i + 1 < argc)
			items = atoi(argv[++i]);
		else if (!strcmp(argv[i], "--size") && i + 1 < argc &&
			 sscanf(argv[++i], "%dx%d", &width, &height) == 2)
			continue;
		else if (!strcmp(argv[i], "--filters-preview") && i + 1 < argc)
			filtersPicture = argv[++i];
		else {
			fprintf(stderr,
				"usage: %s [--seconds N] [--bench-items N] [--size WxH] "
				"[--filters-preview FILE]\n",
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
		options.loadFilters = filtersPicture != nullptr;
		StudioHarness harness;
		std::string error;
		if (!harness.Start(options, error)) {
			fprintf(stderr, "studio harness: %s\n", error.c_str());
			return 1;
		}
		if (filtersPicture) {
			zub_source_t *picture = FilteredPicture(filtersPicture);
			if (!picture) {
				fprintf(stderr, "studio harness: no image source\n");
				return 1;
			}
			/* The dialog holds the source from here on. */
			harness.OpenFilters(picture);
			zub_source_release(picture);
		}
		if (seconds > 0)
			QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
		status = app.exec();
	}
	return status;
}
