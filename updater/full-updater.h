/* FullUpdater: the full update.  Downloads the setup package into a fresh folder
 * "<root>/temp/updater/full/yyyy_MM_dd_hh_mm_ss/" (the previous runs' folders are removed
 * first, never following a symbolic link), checks its MD5 and starts it; each failure
 * sends one kind 0 message (message-kinds.h).  It is the way out of an incremental update
 * left unfinished: once the package is checked, that update's journal and backup are
 * removed when the backup was put back whole (update-journal.h). */
#pragma once

#include "update-file.h"

#include <QObject>
#include <QString>

#include <string>

class FullUpdater : public QObject
{
	Q_OBJECT

      public:
	explicit FullUpdater(QObject *parent = nullptr);

	/* Runs the full update of data.full_data.  Starting the package ends the updater
	 * (with a test end hook: returns 0); -1 after a failure, its message sent.  Worker
	 * thread. */
	int Start(const UpdateData &data);

	/* "Setup" plus "." and the extension of file_name (the text after its last "."),
	 * kept only when it is 1 to 16 characters of [A-Za-z0-9_-]; else "Setup". */
	static std::string PackageName(const std::string &file_name);

      signals:
	/* The package download's percentage, as the download service reports it. */
	void signal_progress(int progress);
	/* A message for the window: kind and text. */
	void signal_msg_box_exec(int type, QString msg);

      private slots:
	void on_download_progress(QString key, int progress);

      private:
	/* The fresh download folder with a trailing "/", or empty when it cannot be made. */
	QString prepare_folder();

	FullData full_data_;
};
