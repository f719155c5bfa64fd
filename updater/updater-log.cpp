/* The updater's log file: naming, pruning and the message handler. */
#include "updater-log.h"

#include "updater-paths.h"

#include <QDir>
#include <QTextStream>

#include <cstdio>
#include <mutex>

namespace
{

// Writes the updater's messages to one file per run and clears out old ones. Init prepares the
// folder and the file, prunes, and sets enabled_ last; until then MessageHandler drops what it
// gets. One time format both names the file and is read back by prune, so after a change of it the
// files named the earlier way no longer parse as times and are deleted.
constexpr const char *file_time_format = "yyyy_MM_dd__hh_mm_ss";
constexpr uint32_t max_age_days = 10;

std::mutex &file_mutex()
{
	static std::mutex mutex;
	return mutex;
}

const char *type_name(QtMsgType type)
{
	switch (type) {
	case QtDebugMsg:
		return "Debug";
	case QtWarningMsg:
		return "Warning";
	case QtCriticalMsg:
		return "Critical";
	case QtFatalMsg:
		return "Fatal";
	case QtInfoMsg:
		return "Info";
	}
	return "Debug";
}

/* The source file's own name: the path's folders may be written either way. */
QString file_part(const char *file)
{
	if (!file)
		return QString();
	QString name = QString::fromUtf8(file);
	int cut = std::max(name.lastIndexOf('\\'), name.lastIndexOf('/'));
	return name.mid(cut + 1);
}

} // namespace

Log *Log::Instance()
{
	// Never deleted, so a message logged late in the process's exit still finds the object.
	static Log *log = new Log;
	return log;
}

QString Log::FilePath() const
{
	return file_.isOpen() ? file_.fileName() : QString();
}

void Log::Init(const QDateTime &now)
{
	const QString dir = UpdaterLogDir();
	QDir folder(dir);
	if (!folder.exists())
		QDir().mkdir(dir);
	// QFile must not be given a new name while it is open, which matters when Init runs a second
	// time.
	if (file_.isOpen())
		file_.close();
	file_.setFileName(QString("%1/%2.log").arg(dir, now.toString(file_time_format)));
	file_.open(QIODevice::ReadWrite | QIODevice::Append);
	prune(dir, now);
	enabled_ = true;
}

void Log::prune(const QString &dir, const QDateTime &now)
{
	const QFileInfoList logs =
	    QDir(dir).entryInfoList({"*.log"}, QDir::Files | QDir::Readable, QDir::Name);
	const uint32_t now_secs = (uint32_t)now.toSecsSinceEpoch();
	for (const QFileInfo &log : logs) {
		// A name with a further dot, such as "a.b.log", splits into three parts and is left alone.
		const QStringList parts = log.fileName().split('.');
		if (parts.size() != 2)
			continue;
		/* Unsigned on purpose: a stem that is no time reads as the largest value and a
		 * time after now wraps, so both count as old and go. */
		const QDateTime then = QDateTime::fromString(parts[0], file_time_format);
		const uint32_t then_secs =
		    then.isValid() ? (uint32_t)then.toSecsSinceEpoch() : UINT32_MAX;
		// The division counts whole days: an age of 863999 s gives 9 and the file stays, 864000 s
		// gives 10 and it goes.
		if ((uint32_t)(now_secs - then_secs) / 86400 >= max_age_days)
			QFile::remove(log.filePath());
	}
}

void Log::MessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
	Log *log = Instance();
	if (!log->enabled_)
		return;
	const QByteArray echo = msg.toLocal8Bit() + "\n";
	fwrite(echo.constData(), 1, (size_t)echo.size(), stderr);

	// Taken after the echo, so the lock orders the lines of the file but not those on standard
	// error.
	std::lock_guard<std::mutex> lock(file_mutex());
	const QString prefix = QString("[%1 File:%2 Line:%3 Func:%4 Time:%5]")
				   .arg(type_name(type), file_part(context.file))
				   .arg(context.line)
				   .arg(QString::fromUtf8(context.function ? context.function : ""),
					QTime::currentTime().toString("hh:mm:ss"));
	if (!log->file_.isOpen())
		return;
	QTextStream out(&log->file_);
	out.setCodec("UTF-8");
	// The message stays out of the arg chain above, so that text such as "%1" in it is written as
	// it is.
	out << prefix << msg << "\r\n";
	out.flush();
	log->file_.flush();
}
