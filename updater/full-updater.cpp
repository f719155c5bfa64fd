/* The full update: fresh folder, package download, MD5 check, start. */
#include "full-updater.h"

#include "check-md5.h"
#include "download.h"
#include "program-start.h"
#include "service-web-url.h"
#include "update-journal.h"
#include "updater-paths.h"

#include <QDebug>


FullUpdater::FullUpdater(QObject *parent) : QObject(parent) {}

void FullUpdater::on_download_progress(QString, int progress)
{
	// The key is dropped: whichever download the shared service reports is passed on as this
	// update's progress.
	emit signal_progress(progress);
}

std::string FullUpdater::PackageName(const std::string &file_name)
{
	// Only the last extension of the declared name survives: "a.b.exe" gives "Setup.exe", while
	// "setup" and "setup." give "Setup". With letters, digits, "_" and "-" alone allowed, no path
	// separator can get into the result.
	size_t dot = file_name.rfind('.');
	if (dot == std::string::npos)
		return "Setup";
	const std::string ext = file_name.substr(dot + 1);
	if (ext.empty() || ext.size() > 16)
		return "Setup";
	// The cast matters because isalnum is undefined for negative char values.
	for (char c : ext)
		if (!isalnum((unsigned char)c) && c != '_' && c != '-')
			return "Setup";
	return "Setup." + ext;
}

QString FullUpdater::prepare_folder()
{
	const QString folder = FreshRunFolder(UpdaterFullBaseDir(), "clean old full dir failed.");
	if (folder.isEmpty())
		qDebug().noquote() << "create temp file save path failed.";
	return folder;
}

// Returns 0 once the package is started. Each failing step sends its own message and returns -1,
// except the clearing of an unfinished update, which is only logged.
int FullUpdater::Start(const UpdateData &data)
{
	// The unique connection keeps a second Start on the same object from doubling every progress
	// signal.
	connect(&Download::get_instance(), &Download::signal_progress, this,
		&FullUpdater::on_download_progress, Qt::UniqueConnection);
	full_data_ = data.full_data;

	const QString folder = prepare_folder();
	if (folder.isEmpty()) {
		qDebug().noquote() << "FullUpdater::Start"
				   << "full, save path mkdir failed.";
		emit signal_msg_box_exec(0, "无法创建临时文件存储目录！");
		return -1;
	}
	// No separator is added, so the folder text has to end with one.
	const std::string package = folder.toStdString() + PackageName(full_data_.file_name);

	if (!Download::get_instance().DownloadFile(full_data_.file_name, full_data_.download_url,
						   package)) {
		const QString url =
		    RedactedUrlText(QUrl(QString::fromStdString(full_data_.download_url)));
		qDebug().noquote()
		    << "FullUpdater::Start"
		    << QString("download full setup package failed. url: %1").arg(url);
		emit signal_msg_box_exec(0, "下载安装包失败！");
		return -1;
	}
	// Compared exactly with lower-case digits, so an upper-case file_md5 ends here as a file
	// error.
	if (!CheckFileMd5(package, full_data_.file_md5)) {
		qDebug().noquote() << "FullUpdater::Start"
				   << "download file md5 error.";
		emit signal_msg_box_exec(0, "安装包文件错误！");
		return -1;
	}
	/* The package replaces the whole tree: an update left unfinished in it is over. */
	if (!ClearUnfinishedUpdate(UpdaterInstallRoot().toStdString()))
		qDebug().noquote() << "FullUpdater::Start"
				   << "the unfinished update's backup still holds files: kept.";
	if (!RunSetupPackage(package)) {
		qDebug().noquote() << "FullUpdater::Start"
				   << "start zub setup package failed.";
		emit signal_msg_box_exec(0, "打开安装包文件错误！");
		return -1;
	}
	return 0;
}
