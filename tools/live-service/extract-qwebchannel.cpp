/* Writes the web channel's script, as Qt's web channel library carries it in its
 * resources, to the file named by the only argument: the stand-in's pages load it from
 * their own origin. */
#include <QCoreApplication>
#include <QFile>
#include <QWebChannel>

int main(int argc, char **argv)
{
	QCoreApplication app(argc, argv);
	if (argc != 2)
		return 2;
	/* Uses the library, so its resources are there. */
	QWebChannel channel;
	QFile in(":/qtwebchannel/qwebchannel.js");
	QFile out(QString::fromLocal8Bit(argv[1]));
	if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
		return 1;
	const QByteArray bytes = in.readAll();
	return !bytes.isEmpty() && out.write(bytes) == bytes.size() ? 0 : 1;
}
