/* bench-companion-dispatch [N]: N (default 100 000) room group messages of one chat unit
 * each, broadcast by the studio's local server on 127.0.0.1:11111, until the vote
 * companion's board has counted all; then the same broadcast to a Python websockets client
 * that json.loads-walks each message the same way, in the same run.  Prints messages per
 * second of both and the ratio. */
#include "im-tavi.h"
#include "live-service-runner.h"
#include "message-dispatch.h"
#include "process-events-until.h"
#include "ssl-echo-server.h"
#include "vote-window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

std::vector<QString> Messages(int n)
{
	std::vector<QString> out;
	out.reserve(n);
	for (int i = 0; i < n; i++)
		out.push_back(QString::fromStdString(
		    R"({"type":"group","groups":[{"msgid":"m)" + std::to_string(i) +
		    R"(","nick":"viewer","units":[{"type":"Message","Msg.Message.data":{"text":"B"}}]}]})"));
	return out;
}

} // namespace

int main(int argc, char **argv)
{
	const int n = argc > 1 ? atoi(argv[1]) : 100000;
	setenv("QT_QPA_PLATFORM", "offscreen", 1);
	setenv("TAVI_PLUG_TOKEN", CIMtavi::PlugToken().c_str(), 1);
	/* Once accepted the board asks for the room's gift list: the stand-in answers it. */
	LiveServiceRunner ls;
	if (!ls.start())
		return 1;
	ls.export_environment();
	setenv("TAVI_CONFIG_ROOT", (ls.dir() + "/config").c_str(), 1);
	StandInScript list;
	list.path = "/zub/pay/lists";
	list.body = R"({"ec":0,"em":"","data":{"products":[]}})";
	if (!ls.script(list))
		return 1;
	QApplication app(argc, argv);
	SslEchoServer server(11111, "100", "900", "session-1", CIMtavi::PlugToken(), 5000);
	if (!server.IsListening()) {
		fprintf(stderr, "port 11111 is taken\n");
		return 1;
	}
	const std::vector<QString> messages = Messages(n);

	double board_s = 0;
	{
		taviplug::VoteOptions o;
		o.vote_type = 2;
		o.vote_mode = 2;
		taviplug::taviPlugInVote vote(o);
		vote.KeywordEdit(2)->setText("B");
		if (!process_events_until([&] { return server.ClientCount() == 1; }, 10000)) {
			fprintf(stderr, "the companion did not authenticate\n");
			return 1;
		}
		QElapsedTimer t;
		t.start();
		for (const QString &m : messages)
			server.Broadcast(m);
		if (!process_events_until([&] { return vote.Teams()[2].tickets == n; }, 600000)) {
			fprintf(stderr, "the board counted %lld\n", (long long)vote.Teams()[2].tickets);
			return 1;
		}
		board_s = t.nsecsElapsed() / 1e9;
	}
	process_events_until([&] { return server.ClientCount() == 0; }, 5000);

	QProcess python;
	/* The board took the token out of this environment: the peer gets its own copy. */
	QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
	environment.insert("TAVI_PLUG_TOKEN", QString::fromStdString(CIMtavi::PlugToken()));
	python.setProcessEnvironment(environment);
	python.start("/usr/bin/python3", {TAVI_BENCH_DIR "/walk-client.py", "11111",
					  QString::number(n), "B"});
	if (!python.waitForStarted(5000) ||
	    !process_events_until([&] { return python.canReadLine() && server.ClientCount() == 1; }, 20000)) {
		fprintf(stderr, "the Python client did not authenticate\n");
		return 1;
	}
	python.readLine();
	QElapsedTimer t;
	t.start();
	for (const QString &m : messages)
		server.Broadcast(m);
	if (!process_events_until([&] { return python.canReadLine(); }, 600000)) {
		fprintf(stderr, "the Python client did not finish\n");
		return 1;
	}
	const double python_s = t.nsecsElapsed() / 1e9;
	const QByteArray done = python.readLine().trimmed();
	/* Its closing handshake needs the server's events. */
	process_events_until([&] { return python.state() == QProcess::NotRunning; }, 15000);
	if (done != "done " + QByteArray::number(n)) {
		fprintf(stderr, "the Python client said %s\n", done.constData());
		return 1;
	}

	printf("messages:                                %10d\n", n);
	printf("taviPlugInVote link + dispatch + count:  %10.0f msg/s (%.3f s)\n", n / board_s,
	       board_s);
	printf("Python websockets + json.loads walk:     %10.0f msg/s (%.3f s)\n", n / python_s,
	       python_s);
	printf("ratio companion / Python (speed):        %10.2f\n", python_s / board_s);
	return 0;
}
