/* The choice button's picture path beside ImageMagick: the 47 filter icons of the shipped
 * beauty configuration, 100 rounds (4,700 pictures), each loaded, put on a square canvas,
 * cut round on black and scaled to 42 x 42 (BeautyRoundIcon); then one convert process
 * doing the same to the same 4,700 pictures (on black, cut round, sampled to 42 x 42);
 * milliseconds per icon and the ratio, in the same run.  The convert figure includes the
 * process's start.
 *
 *   bench-beauty-icons [rounds]       (default 100) */
#include "beauty-round-icon.h"
#include "peer-process.h"

#include <cjson/cJSON.h>

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

double now_ms()
{
	using namespace std::chrono;
	return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

/* The full paths of the shipped configuration's filter icons. */
QStringList FilterIcons(const QString &root)
{
	QFile file(root + "/beautyConfig.json");
	QStringList icons;
	if (!file.open(QIODevice::ReadOnly))
		return icons;
	cJSON *config = cJSON_Parse(file.readAll().constData());
	const cJSON *list = cJSON_GetObjectItemCaseSensitive(
	    cJSON_GetObjectItemCaseSensitive(
		cJSON_GetObjectItemCaseSensitive(config, "tavicast"), "filter"),
	    "list");
	const cJSON *item = nullptr;
	cJSON_ArrayForEach(item, list)
	{
		const cJSON *icon = cJSON_GetObjectItemCaseSensitive(item, "icon");
		if (cJSON_IsString(icon))
			icons << root + QString::fromUtf8(icon->valuestring);
	}
	cJSON_Delete(config);
	return icons;
}

} // namespace

int main(int argc, char **argv)
{
	const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 100;
	setenv("QT_QPA_PLATFORM", "offscreen", 1);
	QGuiApplication app(argc, argv);
	const QString root = QCoreApplication::applicationDirPath() + "/beauty_res";
	const QStringList icons = FilterIcons(root);
	if (icons.isEmpty()) {
		fprintf(stderr, "no filter icons below %s\n", root.toUtf8().constData());
		return 1;
	}

	const int pictures = rounds * icons.size();
	qint64 checksum = 0;
	const double start = now_ms();
	for (int r = 0; r < rounds; r++)
		for (const QString &icon : icons)
			checksum += BeautyRoundIcon(icon).pixel(21, 21);
	const double ours = (now_ms() - start) / pictures;

	/* Every picture named on the command line (ImageMagick's policy refuses list
	 * files). */
	std::vector<std::string> command = {"/usr/bin/convert"};
	for (int r = 0; r < rounds; r++)
		for (const QString &icon : icons)
			command.push_back(icon.toStdString());
	for (const char *arg : {"-background", "black", "-alpha", "remove", "-alpha", "set",
				"-background", "none", "-vignette", "0x0+0+0", "-sample", "42x42!",
				"null:"})
		command.push_back(arg);
	peer::Options options;
	options.timeout_ms = 600000;
	const double peerStart = now_ms();
	peer::Result magick = peer::run(command, options);
	const double theirs = (now_ms() - peerStart) / pictures;
	if (!magick.ok()) {
		fprintf(stderr, "convert failed: %s\n", magick.output.c_str());
		return 1;
	}
	printf("pictures: %d (%d icons x %d rounds), checksum %lld\n", pictures,
	       int(icons.size()), rounds, (long long)checksum);
	printf("BeautyRoundIcon (load, canvas, round clip on black, 42x42): %.4f ms per icon\n",
	       ours);
	printf("ImageMagick convert, one process, same pictures:            %.4f ms per icon\n",
	       theirs);
	printf("ratio (ours / convert): %.2f\n", theirs > 0 ? ours / theirs : 0.0);
	return 0;
}
