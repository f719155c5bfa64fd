/* MainWindow: the updater's frameless window with the new version, its notes and the
 * progress, the close confirmation, and the worker thread that runs the driver. */
#pragma once

#include "base-wnd.h"
#include "update-file.h"

#include <QString>
#include <QThread>

class QLabel;
class QProgressBar;
class QPushButton;

class MainWindow : public BaseWnd
{
	Q_OBJECT

      public:
	/* Builds the window and starts the update of the update file at json_path. */
	explicit MainWindow(const QString &json_path, QWidget *parent = nullptr);

      signals:
	void signal_start_updater(QString json_data);

      protected:
	void closeEvent(QCloseEvent *event) override;

      private slots:
	void on_json_data(UpdateData data);
	void on_download_progress(QString key, int progress);
	void on_update_file_to_zub(int progress);
	void on_msg_box_exec(int type, QString msg);
	void on_close_clicked();

      private:
	/* Asks "确定不要更新吗？…" unless the installation is being changed (then refuses);
	 * "确定" ends the program at once.  Returns only when the window stays. */
	void confirm_close();
	void show_progress(int value, const QString &text);

	QLabel *update_version_lb_;
	QLabel *update_info_lb_;
	QLabel *download_progress_text_lb_;
	QProgressBar *progress_;
	QPushButton *close_btn_;
	QThread worker_;
	Updater *updater_;
	UpdateData data_;
};
