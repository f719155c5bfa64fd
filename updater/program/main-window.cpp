/* The updater's window: widgets, progress displays, message boxes, close confirmation. */
#include "main-window.h"

#include "download.h"
#include "incremental-updater.h"
#include "message-kinds.h"
#include "progress-rules.h"
#include "tavi-message-box.h"
#include "updater-ends.h"

#include <QCloseEvent>
#include <QDebug>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

// Builds the update window and runs the updater object on a worker thread, keeping widgets on the
// interface thread. The constructor connects both sides, starts the thread and emits the start
// signal; version data, download progress, replacement progress and errors come back as signals to
// the slots here. The version data is stored because later download progress is computed from it.
// Both ways of closing go through one confirmation, which refuses while files are being replaced.
static QString label_style(int size, int weight)
{
	return QString("font-family:'Microsoft YaHei';font-size:%1px;font-weight:%2;"
		       "color:#85818a;")
	    .arg(size)
	    .arg(weight);
}

MainWindow::MainWindow(const QString &json_path, QWidget *parent) : BaseWnd(parent)
{
	if (objectName().isEmpty())
		setObjectName("MainWindowClass");
	setWindowTitle("MainWindow");

	QWidget *main_wgt = new QWidget(this);
	main_wgt->setObjectName("main_wgt");
	main_wgt->setGeometry(10, 10, 508, 326);
	main_wgt->setAttribute(Qt::WA_StyledBackground);
	main_wgt->setStyleSheet("#main_wgt{border:none;border-radius:6px;background:#342d3d;}");
	// Child widgets without a cursor of their own inherit this hand, which is why the version and
	// notes labels set the arrow themselves.
	main_wgt->setCursor(Qt::PointingHandCursor);

	QLabel *bk_t_b = new QLabel(main_wgt);
	bk_t_b->setObjectName("bk_t_b");
	bk_t_b->setGeometry(134, 20, 240, 60);
	bk_t_b->setPixmap(QPixmap(":/MainWindow/image/bk_t.png"));

	// This text and the notes below are shown only until on_json_data replaces them.
	update_version_lb_ = new QLabel("最新版本 V5.0.12", main_wgt);
	update_version_lb_->setObjectName("update_version_lb");
	update_version_lb_->setGeometry(30, 100, 448, 20);
	update_version_lb_->setStyleSheet(label_style(14, 500));
	update_version_lb_->setCursor(Qt::ArrowCursor);

	update_info_lb_ = new QLabel("修复若干BUG", main_wgt);
	update_info_lb_->setObjectName("update_info_lb");
	update_info_lb_->setGeometry(30, 130, 448, 105);
	update_info_lb_->setStyleSheet(label_style(12, 400));
	update_info_lb_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
	update_info_lb_->setWordWrap(true);
	update_info_lb_->setCursor(Qt::ArrowCursor);

	download_progress_text_lb_ = new QLabel("正在下载最新版本0%", main_wgt);
	download_progress_text_lb_->setObjectName("download_progress_text_lb");
	download_progress_text_lb_->setGeometry(30, 245, 448, 20);
	download_progress_text_lb_->setStyleSheet(label_style(14, 500));

	progress_ = new QProgressBar(main_wgt);
	progress_->setObjectName("progress");
	progress_->setGeometry(30, 280, 448, 10);
	progress_->setTextVisible(false);
	progress_->setStyleSheet(
	    "QProgressBar{border:none;background:#524c59;border-radius:5px;}"
	    "QProgressBar::chunk{background:#f32a79;border-radius:5px;}");

	close_btn_ = new QPushButton(main_wgt);
	close_btn_->setObjectName("close_btn");
	close_btn_->setGeometry(478, 10, 20, 20);
	close_btn_->setIcon(QIcon(":/MainWindow/image/close.svg"));
	close_btn_->setIconSize(QSize(20, 20));
	close_btn_->setFlat(true);
	close_btn_->setStyleSheet(
	    "QPushButton{font-family:'Bahnschrift Light';font-size:28pt;border:none;"
	    "border-radius:20px;}"
	    "QPushButton:hover{background:rgba(200,200,200,0.9);}"
	    "QPushButton:pressed{padding-left:2px;padding-top:2px;}");

	// Leaves a 10 pixel margin around main_wgt on each side: 10 + 508 + 10 = 528 and 10 + 326 + 10
	// = 346.
	resize(528, 346);
	SetMoveArea(this, QRect(10, 10, width(), 110));
	EnableShadow(this);
	setWindowIcon(QIcon(":/MainWindow/image/logo.png"));
	progress_->setValue(0);

	connect(close_btn_, &QPushButton::clicked, this, &MainWindow::on_close_clicked);

	// A queued signal copies its arguments into an event, so Qt must know UpdateData by name
	// before one carrying it crosses threads.
	qRegisterMetaType<UpdateData>("UpdateData");
	// Made without a parent, since moveToThread refuses an object that has one.
	updater_ = new Updater();
	updater_->moveToThread(&worker_);
	// The default connection type compares threads at each emit: with the updater moved to the
	// worker, OnStart runs there and not in the window's thread.
	connect(this, &MainWindow::signal_start_updater, updater_, &Updater::OnStart);
	connect(updater_, &Updater::signal_json_data, this, &MainWindow::on_json_data);
	connect(&Download::get_instance(), &Download::signal_progress, this,
		&MainWindow::on_download_progress);
	connect(updater_, &Updater::signal_msg_box_exec, this, &MainWindow::on_msg_box_exec);
	connect(updater_, &Updater::signal_update_file_to_zub, this,
		&MainWindow::on_update_file_to_zub);

	worker_.start(QThread::InheritPriority);
	// Emitted after all connections are made, so no early result is lost. The call is queued and
	// runs once the worker's event loop takes it, so the constructor returns without waiting for
	// the update.
	emit signal_start_updater(json_path);
}

void MainWindow::on_json_data(UpdateData data)
{
	data_ = data;
	update_version_lb_->setText(QString::fromStdString(data.update_version));
	update_info_lb_->setText(QString::fromStdString(data.update_desc));
}

void MainWindow::show_progress(int value, const QString &text)
{
	progress_->setValue(value);
	progress_->repaint();
	// arg replaces only "%1" and the last "%" stays as the percent sign: 42 turns "正在更新文件%1%" into
	// "正在更新文件42%".
	download_progress_text_lb_->setText(text.arg(value));
}

void MainWindow::on_download_progress(QString key, int progress)
{
	// progress belongs to the one download named by key; data_ is needed to turn it into the total
	// for the whole update.
	const int total = DownloadProgressTotal(data_, key, progress);
	if (DownloadProgressShown(total))
		show_progress(total, "正在下载最新版本%1%");
}

void MainWindow::on_update_file_to_zub(int progress)
{
	if (ReplacementProgressShown(progress))
		show_progress(progress, "正在更新文件%1%");
}

void MainWindow::on_msg_box_exec(int type, QString msg)
{
	// The result is dropped: when the main program could not be started, the window simply stays
	// open.
	ApplyMessageKind(type, ExecMessageKindBox(this, type, msg));
}

void MainWindow::confirm_close()
{
	// Checked before asking, so the host is not offered a choice that can't be honoured.
	// Replacement may still begin while the box is open, hence the separate ClaimEnd after the
	// answer.
	if (IncrementalUpdater::Replacing()) {
		qDebug().noquote() << "MainWindow::confirm_close"
				   << "close refused while files are being replaced.";
		return;
	}
	TAVIMessageBox box(this, true);
	box.AddButton("取消", true);
	box.AddButton("确定", false);
	// Index 1 is "确定", added second; "取消" (0) and a box closed without a button (-1) both keep the
	// window.
	if (box.Exec("警告", "确定不要更新吗？若不更新可能导致Tavicast不可用！") != 1)
		return;
	/* The worker is never joined: it may be inside a blocking download, and nothing
	 * installed has been touched while the end can be claimed. */
	if (IncrementalUpdater::ClaimEnd())
		UpdaterEnd(0);
}

void MainWindow::on_close_clicked()
{
	confirm_close();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
	// An accepted event would let Qt close the window whatever the answer; the program ends
	// through UpdaterEnd instead.
	event->ignore();
	confirm_close();
}
