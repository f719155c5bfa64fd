/* The test companion, built as "taviPlugIn" beside the tests: it records how it was started
 * (each argument, its working folder, whether the run's token reached its environment)
 * and, when given the local server's port, signs in there with that token and records
 * every text it receives.  It ends on "plug_stop", and on SIGTERM after reading what had
 * already arrived.
 *
 * Environment: TAVI_TEST_COMPANION_RECORD (the record file, lines appended),
 * TAVI_TEST_PLUG_PORT (optional), TAVI_PLUG_TOKEN. */
#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>
#include <QTimer>
#include <QWebSocket>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{

int g_signalPipe[2] = {-1, -1};

void OnTerminate(int)
{
	const char byte = 1;
	(void)!write(g_signalPipe[1], &byte, 1);
}

void Record(const std::string &line)
{
	std::ofstream out(getenv("TAVI_TEST_COMPANION_RECORD"), std::ios::app);
	out << line << "\n";
}

} // namespace

int main(int argc, char **argv)
{
	if (!getenv("TAVI_TEST_COMPANION_RECORD"))
		return 2;
	QCoreApplication app(argc, argv);
	for (int i = 1; i < argc; i++)
		Record(std::string("arg:") + argv[i]);
	Record("cwd:" + QDir::currentPath().toStdString());
	const char *token = getenv("TAVI_PLUG_TOKEN");
	Record(std::string("token:") + (token ? token : ""));

	if (pipe(g_signalPipe) != 0)
		return 3;
	signal(SIGTERM, OnTerminate);
	QSocketNotifier terminate(g_signalPipe[0], QSocketNotifier::Read);
	QObject::connect(&terminate, &QSocketNotifier::activated, [&app]() {
		Record("sigterm");
		QTimer::singleShot(300, &app, &QCoreApplication::quit);
	});

	QWebSocket socket;
	const char *port = getenv("TAVI_TEST_PLUG_PORT");
	if (port) {
		QObject::connect(&socket, &QWebSocket::connected, [&socket, token]() {
			socket.sendTextMessage(QString::fromStdString(
			    std::string("{\"msg_id\":1,\"type\":\"Sauth\",\"data\":{\"token\":\"") +
			    (token ? token : "") + "\"}}"));
		});
		QObject::connect(&socket, &QWebSocket::textMessageReceived,
				 [&app](const QString &text) {
					 Record("text:" + text.toStdString());
					 if (text.contains("\"type\":\"plug_stop\"")) {
						 Record("stopped");
						 app.quit();
					 }
				 });
		socket.open(QUrl(QString("ws://127.0.0.1:%1").arg(port)));
	}
	Record("started");
	return app.exec();
}
