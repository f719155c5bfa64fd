/* Log: the updater's own log file.  One file per run, "<root>/logs/updater/
 * yyyy_MM_dd__hh_mm_ss.log" (updater-paths.h), each line "[%1 File:%2 Line:%3 Func:%4
 * Time:%5]" + message + "\r\n" in UTF-8; every message is also echoed to standard error.
 * Init prunes the folder's logs ten days old or older.  The handler is Qt's message
 * handler: the updater logs with qDebug(). */
#pragma once

#include <QDateTime>
#include <QFile>
#include <QObject>

class Log : public QObject
{
	Q_OBJECT

      public:
	/* The process-wide object, made by the first call (on the interface thread before
	 * any other thread exists). */
	static Log *Instance();

	/* Creates the log folder (one level: its parent must exist), opens the file named
	 * after now (a file of an earlier Init is closed first), deletes old logs, then
	 * enables the handler.  Without a folder or file only the echo remains.  Interface
	 * thread, before the handler is installed. */
	void Init(const QDateTime &now = QDateTime::currentDateTime());

	/* The path of the open log file, empty when none is open. */
	QString FilePath() const;

	/* Qt's message handler: echo to standard error, then one line to the file under a
	 * process-wide mutex.  Does nothing before Init.  Any thread. */
	static void MessageHandler(QtMsgType type, const QMessageLogContext &context,
				   const QString &msg);

      private:
	Log() = default;
	void prune(const QString &dir, const QDateTime &now);

	QFile file_;
	bool enabled_ = false;
};
