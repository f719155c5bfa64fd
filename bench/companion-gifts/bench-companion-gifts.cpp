/* bench-companion-gifts [N]: a gift list of N (default 500) gifts whose N pictures of
 * 10 KiB each lie on the live-service stand-in, from the studio's acceptance
 * (on_auth_message) until every picture is in the companion's picture folder; beside one
 * `curl --cacert` process fetching the same list and the same pictures one after another
 * in the same run.  Prints seconds of both and the ratio. */
#include "live-service-runner.h"
#include "peer-process.h"
#include "process-events-until.h"
#include "service-access.h"
#include "vote-window.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHostAddress>
#include <QWebSocketServer>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
	const int n = argc > 1 ? atoi(argv[1]) : 500;
	setenv("QT_QPA_PLATFORM", "offscreen", 1);
	LiveServiceRunner ls;
	if (!ls.start())
		return 1;
	ls.export_environment();
	const std::string root = ls.dir() + "/config";
	setenv("TAVI_CONFIG_ROOT", root.c_str(), 1);
	QApplication app(argc, argv);
	taviplug::InstallQtCaBundle();

	std::string items;
	const std::string picture(10 * 1024, 'p');
	for (int i = 0; i < n; i++) {
		const std::string name = "g" + std::to_string(i) + ".png";
		std::ofstream(ls.update_dir() + "/" + name) << picture;
		items += std::string(i ? "," : "") + R"({"productid":"g)" + std::to_string(i) +
			 R"(","name":"礼物)" + std::to_string(i) + R"(","simage":")" +
			 ls.update_url(name) + R"(","price":)" + std::to_string(i % 100 + 1) + "}";
	}
	StandInScript list;
	list.path = "/zub/pay/lists";
	list.body = R"({"ec":0,"em":"","data":{"products":[)" + items + "]}}";
	if (!ls.script(list))
		return 1;

	const QString head = QString::fromStdString(root + "/tavi/head");
	QWebSocketServer quiet("quiet", QWebSocketServer::NonSecureMode);
	quiet.listen(QHostAddress::LocalHost, 0);
	double companion_s = 0;
	{
		taviplug::VoteOptions o;
		o.vote_type = 1;
		o.vote_mode = 2;
		/* A quiet local server stands in for the studio: only the gift side runs. */
		o.server_url = QString("ws://127.0.0.1:%1").arg(quiet.serverPort());
		taviplug::taviPlugInVote vote(o);
		QElapsedTimer t;
		t.start();
		vote.on_auth_message("100", "900", "session-1");
		if (!process_events_until(
			[&] {
				return QDir(head).entryList(QDir::Files).size() == n &&
				       QFileInfo(head + "/g" + QString::number(n - 1) + ".png")
					       .size() == (qint64)picture.size();
			},
			600000)) {
			fprintf(stderr, "only %d pictures arrived\n",
				int(QDir(head).entryList(QDir::Files).size()));
			return 1;
		}
		companion_s = t.nsecsElapsed() / 1e9;
	}

	const std::string out = ls.dir() + "/curl";
	QDir().mkpath(QString::fromStdString(out));
	std::vector<std::string> args = {"curl",     "-s",          "-f",
					 "--cacert", ls.ca_path(), "--resolve",
					 "api.tavi.test:" + std::to_string(ls.port()) + ":127.0.0.1",
					 ls.api_url("/zub/pay/lists?sessionid=session-1&taviid=100&"
						    "roomid=900&selectList=1"),
					 "-o",       out + "/list.json"};
	for (int i = 0; i < n; i++) {
		const std::string name = "g" + std::to_string(i) + ".png";
		args.push_back(ls.update_url(name));
		args.push_back("-o");
		args.push_back(out + "/" + name);
	}
	QElapsedTimer t;
	t.start();
	const peer::Result curl = peer::run(args, 600000);
	const double curl_s = t.nsecsElapsed() / 1e9;
	if (!curl.ok()) {
		fprintf(stderr, "curl failed: %s\n", curl.output.c_str());
		return 1;
	}
	printf("gifts and pictures:                   %8d\n", n);
	printf("companion list + picture downloads:   %8.3f s\n", companion_s);
	printf("curl --cacert, one after another:     %8.3f s\n", curl_s);
	printf("ratio companion / curl (time):        %8.2f\n", companion_s / curl_s);
	return 0;
}
