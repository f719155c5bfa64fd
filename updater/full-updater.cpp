/* The full update: fresh folder, package download, MD5 check, start. */
#include "full-updater.h"

#include "check-md5.h"
#include "download.h"
#include "program-start.h"
#include "service-web-url.h"
#include "updater-paths.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>

#include <filesystem>

FullUpdater::FullUpdater(QObject *parent) : QObject(parent) {}

void FullUpdater::on_download_progress(QString, int progress)
{
	emit signal_progress(progress);
}

std::string FullUpdater::PackageName(const std::string &file_name)
{
	size_t dot = file_name.rfind('.');
	if (dot == std::string::npos)
		return "Setup";
	const std::string ext = file_name.substr(dot + 1);
	if (ext.empty() || ext.size() > 16)
		return "Setup";
	for (char c : ext)
		if (!isalnum((unsigned char)c) && c != '_' && c != '-')
			return "Setup";
	return "Setup." + ext;
}

QString FullUpdater::prepare_folder()
{
	QString base = UpdaterFullBaseDir();
	/* Without the trailing "/", so a "full" that is a link is removed as the link. */
	const std::filesystem::path base_path(QString(base).chopped(1).toStdString());
	std::error_code ec;
	if (std::filesystem::symlink_status(base_path, ec).type() !=
	    std::filesystem::file_type::not_found) {
		std::filesystem::remove_all(base_path, ec);
		if (ec)
			qDebug().noquote() << "clean old full dir failed.";
	}
	const QString folder =
	    base + QDateTime::currentDateTime().toString("yyyy_MM_dd_hh_mm_ss") + "/";
	if (!QDir(folder).exists() && !QDir().mkpath(folder)) {
		qDebug().noquote() << "create temp file save path failed.";
		return QString();
	}
	return folder;
}

int FullUpdater::Start(const UpdateData &data)
{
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
	if (!CheckFileMd5(package, full_data_.file_md5)) {
		qDebug().noquote() << "FullUpdater::Start"
				   << "download file md5 error.";
		emit signal_msg_box_exec(0, "安装包文件错误！");
		return -1;
	}
	if (!RunSetupPackage(package)) {
		qDebug().noquote() << "FullUpdater::Start"
				   << "start zub setup package failed.";
		emit signal_msg_box_exec(0, "打开安装包文件错误！");
		return -1;
	}
	return 0;
}
