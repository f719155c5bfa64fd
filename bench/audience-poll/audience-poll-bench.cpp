/* bench-audience-poll [polls]: the audience engine's poll of a 100-row online list from
 * the live-service stand-in (request, parse, pictures already on disk, the panel's model
 * refilled and the list painted once offscreen), default 200 polls; beside it, in the
 * same run, curl fetches the same reply as many times into Python's json.loads walking
 * the same fields.  Prints milliseconds per poll of both and their ratio. */
#include "users-infos-engine.h"
#include "users-infos-wgt.h"

#include "live-endpoints.h"
#include "live-service-runner.h"
#include "peer-process.h"

#include "util/tls-ca.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QListView>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace
{

std::string Png(QColor colour, QSize size)
{
	QImage image(size, QImage::Format_ARGB32);
	image.fill(colour);
	QByteArray bytes;
	QBuffer buffer(&bytes);
	image.save(&buffer, "PNG");
	return bytes.toStdString();
}

} // namespace

int main(int argc, char **argv)
{
	const int polls = argc > 1 ? std::atoi(argv[1]) : 200;
	if (polls < 1) {
		std::fprintf(stderr, "usage: %s [polls]\n", argv[0]);
		return 2;
	}
	QTemporaryDir root;
	setenv("TAVI_CONFIG_ROOT", root.path().toUtf8().constData(), 1);
	setenv("QT_QPA_PLATFORM", "offscreen", 1);
	QApplication app(argc, argv);
	LiveServiceRunner service;
	if (!service.start()) {
		std::fprintf(stderr, "the live-service stand-in did not start\n");
		return 1;
	}
	service.export_environment();
	SetLiveEndpoints(LiveEndpointsFromEnvironment());
	zub_tls_set_ca_bundle(service.ca_path().c_str());
	for (int i = 0; i < 100; i++)
		service.put_file("avatar/u" + std::to_string(i) + ".jpg", Png(Qt::red, {64, 64}));
	for (int k = 0; k < 2; k++)
		service.put_file("icons/badge" + std::to_string(k) + ".png", Png(Qt::green, {40, 28}));
	if (!service.set_audience(100, -1, 2)) {
		std::fprintf(stderr, "the stand-in refused the audience lists\n");
		return 1;
	}

	UsersInfosWgt panel;
	panel.resize(250, 500);
	QImage canvas(250, 500, QImage::Format_ARGB32_Premultiplied);
	QList<OnlinesV2::Data> warm;
	if (UsersInfos::QueryOnlineUsers("s", "r", warm) != 0 || warm.size() != 100) {
		std::fprintf(stderr, "the first poll failed\n");
		return 1;
	}
	const auto start = std::chrono::steady_clock::now();
	for (int i = 0; i < polls; i++) {
		QList<OnlinesV2::Data> rows;
		if (UsersInfos::QueryOnlineUsers("s", "r", rows) != 0 || rows.size() != 100) {
			std::fprintf(stderr, "a poll failed\n");
			return 1;
		}
		panel.UpdateOnlines(rows);
		panel.OnlineView()->render(&canvas);
	}
	const double ours =
	    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
		.count();

	const std::string url = service.api_url("/zub/user/onlines?roomid=r&sessionid=s&index=0&count=100");
	const std::string resolve = "api.tavi.test:" + std::to_string(service.port()) + ":127.0.0.1";
	peer::Result py = peer::run({"python3", AUDIENCE_WALK_SCRIPT, url, service.ca_path(),
				     resolve, std::to_string(polls)},
				    600000);
	const double seconds = py.ok() ? std::atof(py.output.c_str()) : 0;
	if (seconds <= 0) {
		std::fprintf(stderr, "curl and python3 did not run: %s\n", py.output.c_str());
		return 1;
	}
	const double theirs = seconds * 1000;
	std::printf("online list: 100 rows, 2 badges each; %d polls\n", polls);
	std::printf("engine poll + model + paint:      %8.2f ms per poll\n", ours / polls);
	std::printf("curl + python3 json.loads walk:   %8.2f ms per poll\n", theirs / polls);
	std::printf("ratio (python3 / engine):         %8.2f\n", theirs / ours);
	return 0;
}
