/* bench-vote-commands [presses] [runs]: the vote counter's "+1" of team 1 pressed
 * `presses` times (default 1000) with QTest on the dialog while counting, each through
 * CMainFrame's slot and the IM client's local server, until a Python websockets client
 * (test/ui-mainframe/vote-client.py, signed in with the run's token) holds every text;
 * beside it the same client receiving as many identical texts from a Python websockets
 * server on 127.0.0.1 (text-server.py), in the same run.  The best of `runs` (default 3)
 * of each; prints commands per second and the ratio. */
#include "../mainframe-bench.h"

#include "dlg-interactive-plugin-setting.h"
#include "im-settings.h"
#include "im-tavi.h"
#include "live-tools.h"
#include "ssl-echo-server.h"

#include <util/base.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QtTest/QTest>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace
{

void QuietLog(int level, const char *format, va_list args, void *)
{
	if (level <= LOG_ERROR) {
		vfprintf(stderr, format, args);
		fputc('\n', stderr);
	}
}

bool WaitLine(QProcess &process, QByteArray &line, int timeout_ms)
{
	QElapsedTimer clock;
	clock.start();
	while (!process.canReadLine()) {
		if (clock.elapsed() > timeout_ms || process.state() == QProcess::NotRunning)
			return false;
		QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
		process.waitForReadyRead(1);
	}
	line = process.readLine().trimmed();
	return true;
}

/* The client signed in on port, expecting count texts; false when it did not say ready. */
bool StartClient(QProcess &client, quint16 port, int count)
{
	QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
	environment.insert("TAVI_PLUG_TOKEN", QString::fromStdString(CIMtavi::PlugToken()));
	client.setProcessEnvironment(environment);
	client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
	client.start("/usr/bin/python3",
		     {TAVI_VOTE_CLIENT, QString::number(port), QString::number(count)});
	QByteArray line;
	return WaitLine(client, line, 30000) && line == "ready";
}

/* Seconds until the client said it holds count texts, from start; negative on failure. */
double Finish(QProcess &client, int count, const QElapsedTimer &start)
{
	QByteArray line;
	if (!WaitLine(client, line, 120000) || line != "done " + QByteArray::number(count)) {
		fprintf(stderr, "bench-vote-commands: the client said \"%s\"\n", line.constData());
		return -1;
	}
	const double seconds = start.nsecsElapsed() / 1e9;
	client.waitForFinished(10000);
	return seconds;
}

} // namespace

int main(int argc, char **argv)
{
	const int presses = argc > 1 ? std::max(1, atoi(argv[1])) : 1000;
	const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
	setvbuf(stdout, nullptr, _IOLBF, 0);
	BenchEnvironment environment;
	if (!environment.Start())
		return 1;
	ZUBApp app(argc, argv, nullptr);
	base_set_log_handler(QuietLog, nullptr);
	if (!PrepareBenchApp(app))
		return 1;
	InstallLiveTools();
	CMainFrame *window = StartBenchWindow(app, "bench-vote-commands", true);
	if (!window)
		return 1;
	base_set_log_handler(QuietLog, nullptr);

	/* The IM client of a signed-in window, here only for its local server (its room
	 * link has nowhere to go). */
	ImSettings settings;
	settings.host = "127.0.0.1:9";
	settings.plug_port = 0;
	settings.reconnect_ms = 600000;
	SetImSettings(settings);
	CIMtavi *im = CIMtavi::CreateInstance(window);
	SslEchoServer *server = im ? im->LocalServer() : nullptr;
	if (!server || !server->IsListening()) {
		fprintf(stderr, "bench-vote-commands: the local server did not listen\n");
		return 1;
	}
	window->on_interactive_scalar_clicked();
	auto *dialog = window->findChild<DlgInteractivePlugInSetting *>();
	if (!dialog)
		return 1;
	QTest::mouseClick(dialog->findChild<QPushButton *>("start_btn"), Qt::LeftButton);
	QPushButton *plusOne = dialog->TicketButton(1, 0);

	double studio = 1e9, python = 1e9;
	const QByteArray text = R"({"Message.Control.data":{"teams":1,"packets":1},"type":"plug_add_packets"})";
	for (int run = 0; run < runs; run++) {
		QProcess client;
		if (!StartClient(client, server->Port(), presses))
			return 1;
		QElapsedTimer start;
		start.start();
		for (int i = 0; i < presses; i++) {
			QTest::mouseClick(plusOne, Qt::LeftButton);
			QCoreApplication::processEvents();
		}
		const double seconds = Finish(client, presses, start);
		if (seconds < 0)
			return 1;
		studio = std::min(studio, seconds);

		QProcess peer;
		peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
		peer.start("/usr/bin/python3",
			   {TAVI_BENCH_DIR "/text-server.py", QString::number(presses), text});
		QByteArray line;
		if (!WaitLine(peer, line, 30000) || !line.startsWith("port ")) {
			fprintf(stderr, "bench-vote-commands: the Python server did not start\n");
			return 1;
		}
		QProcess peerClient;
		if (!StartClient(peerClient, line.mid(5).toUShort(), presses))
			return 1;
		start.restart();
		peer.write("go\n");
		const double peerSeconds = Finish(peerClient, presses, start);
		peer.waitForFinished(10000);
		if (peerSeconds < 0)
			return 1;
		python = std::min(python, peerSeconds);
	}

	printf("presses per run:                                  %8d (best of %d)\n", presses, runs);
	printf("dialog + window slots + local server -> Python:   %8.0f commands/s (%.3f s)\n",
	       presses / studio, studio);
	printf("Python websockets server -> the same client:      %8.0f texts/s (%.3f s)\n",
	       presses / python, python);
	printf("ratio studio / Python server (speed):             %8.2f\n", python / studio);
	CIMtavi::DestroyInstance();
	delete window;
	zub_shutdown();
	return 0;
}
