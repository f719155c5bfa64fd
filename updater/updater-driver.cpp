/* The update's driver: the two update objects, the reading of the update file and the
 * hand-over. */
#include "full-updater.h"
#include "incremental-updater.h"
#include "update-file.h"

#include <QDebug>
#include <QFile>

// Runs an update from the path of its description file: OnStart reads and parses the file,
// announces the parsed data and starts either the full or the incremental updater. The signals of
// both are passed on as this object's own, so a receiver needs to connect to Updater alone.
Updater::Updater(QObject *parent)
	: QObject(parent), full_(new FullUpdater(this)), incremental_(new IncrementalUpdater(this))
{
	connect(full_, &FullUpdater::signal_msg_box_exec, this, &Updater::signal_msg_box_exec);
	connect(incremental_, &IncrementalUpdater::signal_msg_box_exec, this,
		&Updater::signal_msg_box_exec);
	connect(incremental_, &IncrementalUpdater::signal_update_file_to_zub, this,
		&Updater::signal_update_file_to_zub);
}

void Updater::OnStart(QString json_file)
{
	QFile file(json_file);
	if (!file.open(QIODevice::ReadOnly)) {
		qDebug().noquote() << "Updater::OnStart"
				   << QString("open json file(%1) failed.").arg(json_file);
		emit signal_msg_box_exec(0, "更新失败！");
		return;
	}
	const QByteArray text = file.readAll();
	file.close();
	if (ParseJson(text) != 0) {
		qDebug().noquote() << "Updater::OnStart"
				   << QString(" parse json (%1) error.").arg(QString::fromUtf8(text));
		emit signal_msg_box_exec(0, "更新失败！");
		return;
	}
	// Emitted before Start, so that the description goes out ahead of whatever the chosen updater
	// emits from there.
	emit signal_json_data(data);
	if (data.update_type == 0)
		full_->Start(data);
	else
		incremental_->Start(data);
}
