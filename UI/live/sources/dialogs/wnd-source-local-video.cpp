/* The local play-list dialog. */
#include "wnd-source-local-video.h"

#include "config-dirs.h"
#include "live-dialog-style.h"
#include "media-source-param.h"
#include "title-bar.h"
#include "wnd-video-item.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

// Builds a play list from local media files, with a thumbnail, a name and a duration per row, and
// answers the paths in a settings object. Files come in through LoadSourceSettings or the file
// chooser, and both pass them to AddRow one at a time with a row number that also names the
// thumbnail file. m_paths is what BuildSourceSettings writes, while the list holds the visible
// rows and m_rowMap leads from a list item to its widget. Rows need the head-image folder, because
// the thumbnails are written there.
QString PlayListDurationText(int64_t duration_ms)
{
	// Whole seconds, wrapped at 86400: 90061000 ms gives 90061 s, which wraps to 3661 and reads
	// 01:01:01.
	const int64_t seconds = duration_ms / 1000 % (24 * 3600);
	// The "%d" conversions read plain ints, so the 64-bit values have to be cast.
	return QString::asprintf("%02d:%02d:%02d", int(seconds / 3600), int(seconds / 60 % 60),
				 int(seconds % 60));
}

CWndSourceLocalVideo::CWndSourceLocalVideo(QWidget *parent) : CWndSourceBase(parent)
{
	InitUI();
}

void CWndSourceLocalVideo::InitUI()
{
	m_titleBar = BeginFrame(QString::fromUtf8("本地视频"),
				"background-color:#342d3d;border-radius: 8px;");

	auto *note = new QLabel(QString::fromUtf8("列表中视频循环播放"));
	note->setFixedSize(130, 18);
	note->setStyleSheet(LabelStyle(14, 400, "212,212,212,0.9"));
	m_addButton = CreateAddButton("   添加", 14,
				      "border-image: url(:/UI/images/res/plus.15967232.svg);"
				      "background-color:rgba(0,0,0,0);");

	m_rows = new QListWidget;
	m_rows->setObjectName("video_list");
	m_rows->setViewMode(QListView::IconMode);
	m_rows->setResizeMode(QListView::Adjust);
	m_rows->setMovement(QListView::Static);
	m_rows->setIconSize(QSize(90, 90));
	m_rows->setSpacing(5);
	m_rows->setStyleSheet("QListWidget{background-color:rgba(0,0,0,0); }");
	m_rows->verticalScrollBar()->setStyleSheet(ScrollBarStyle());
	m_rows->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

	m_okButton = CreateToolButton(120, 32, QString::fromUtf8("添加视频"), ConfirmButtonStyle());

	auto *top_row = new QHBoxLayout();
	top_row->addWidget(note);
	top_row->addStretch();
	top_row->addWidget(m_addButton);

	// The base class supplies the title bar for this layout, so BeginFrame has to run first.
	QLayout *layout = ListDialogLayout(0, top_row, m_rows, m_okButton);
	FinishFrame(layout, QSize(440, 349), ".QFrame{background-color:#342d3d;border-radius:8px;}");

	connect(m_titleBar, &CTitleBar::OnClose, this, &CWndSourceLocalVideo::on_cancel_clicked);
	connect(m_addButton, &QToolButton::clicked, this, &CWndSourceLocalVideo::on_select_clicked);
	connect(m_okButton, &QToolButton::clicked, this, &CWndSourceLocalVideo::on_ok_clicked);
	connect(m_rows, &QListWidget::itemDoubleClicked, this, &CWndSourceLocalVideo::doubleclicked);
}

/* The grab runs here, on the interface thread: a long list keeps the dialog busy until
 * every thumbnail is written. */
void CWndSourceLocalVideo::AddRow(const QString &path, int row, const QString &folder,
				  bool connected)
{
	const QString thumbnail = QString("%1%2.bmp").arg(folder).arg(row).replace('\\', '/');
	// The row is added whether or not the grab works; a duration left at 0 reads 00:00:00.
	int64_t duration_ms = 0;
	GetMediaPicture(path.toStdString(), thumbnail.toStdString(), 0, duration_ms);

	auto *item = new QListWidgetItem;
	item->setSizeHint(QSize(90, 90));
	// The item has to be in the list before setItemWidget can put a widget on it. The list then
	// owns that widget, although it was created with the dialog as parent.
	m_rows->addItem(item);
	auto *widget = new WndVideoItem(FileNameOf(path), PlayListDurationText(duration_ms),
					thumbnail, this);
	widget->SetRowIndex(row);
	m_rows->setItemWidget(item, widget);

	// m_rowMap is changed under m_mutex here, in on_select_clicked and in on_menu_delete; new code
	// that touches the map should do the same.
	m_mutex.Lock();
	m_rowMap[item] = widget;
	m_mutex.Unlock();
	if (connected)
		connect(widget, &WndVideoItem::OpenClicked, this, &CWndSourceLocalVideo::on_open_file);
}

zub_data_t *CWndSourceLocalVideo::BuildSourceSettings()
{
	zub_data_t *settings = zub_data_create();
	zub_data_set_bool(settings, "local_file", true);
	zub_data_set_int(settings, "start_index", m_startIndex);
	SetPaths(settings, "array_file", m_paths);
	return KeepResult(settings);
}

// Meant for a fresh dialog: the loop starts at row 0 of the whole m_paths, so a second call would
// show the earlier files twice. Without the folder the paths are still kept and only the rows are
// left out.
void CWndSourceLocalVideo::LoadSourceSettings(zub_data_t *settings)
{
	m_paths.append(PathsOf(settings, "array"));
	const QString folder = QString::fromStdString(GetHeadImageDir());
	if (folder.isEmpty())
		return;
	for (int row = 0; row < m_paths.size(); ++row)
		AddRow(m_paths[row], row, folder, false);
}

void CWndSourceLocalVideo::on_ok_clicked()
{
	// Counts rows, not paths, so paths that were loaded without rows are refused here too.
	if (m_rows->count() == 0) {
		Refuse("请选择视频");
		return;
	}
	accept();
}

void CWndSourceLocalVideo::on_cancel_clicked()
{
	reject();
}

void CWndSourceLocalVideo::on_select_clicked()
{
	QStringList files = QFileDialog::getOpenFileNames(
	    this, QString::fromUtf8("添加视频"), QString(),
	    " (*.mp4 *.ts *.mov *.flv *.mkv *.avi *.mp3 *.ogg *.aac *.wav *.gif *.webm);;");
	if (files.isEmpty())
		return;
	const QString folder = QString::fromStdString(GetHeadImageDir());
	// Without the folder the whole choice is dropped, before the list or m_paths is touched.
	if (folder.isEmpty())
		return;

	/* A short list is made again whole, so its thumbnails are numbered from 0 in order. */
	int first = m_paths.size();
	if (m_paths.size() < 8) {
		// The old paths go in front of the new ones and everything is rebuilt: 3 old and 2 new
		// files give rows 0 to 4. From 8 paths on, the old rows stay and 2 new files become rows 8
		// and 9.
		files = m_paths + files;
		m_mutex.Lock();
		m_rows->clear();
		// Clearing the list deletes its items, so the map's keys would dangle if it were not
		// emptied in the same step.
		m_rowMap.clear();
		m_mutex.Unlock();
		// files already holds the old paths, so the append at the end would double them if they
		// stayed here.
		m_paths.clear();
		first = 0;
	}
	for (int i = 0; i < files.size(); ++i)
		AddRow(files[i], first + i, folder, true);
	m_paths.append(files);
}

void CWndSourceLocalVideo::doubleclicked(QListWidgetItem *) {}

void CWndSourceLocalVideo::contextMenuEvent(QContextMenuEvent *) {}

void CWndSourceLocalVideo::on_menu_delete()
{
	m_mutex.Lock();
	// takeItem hands ownership to the caller, hence the delete below. With no current row it gives
	// null, which skips the map lookup and makes the delete do nothing.
	QListWidgetItem *item = m_rows->takeItem(m_rows->currentRow());
	auto found = item ? m_rowMap.find(item) : m_rowMap.end();
	if (found != m_rowMap.end()) {
		const int index = found->second->RowIndex();
		if (index >= 0 && index < m_paths.size())
			m_paths.removeAt(index);
		if (m_startIndex == index)
			m_startIndex = 0;
		m_rowMap.erase(found);
	}
	delete item;
	m_mutex.Unlock();
}

void CWndSourceLocalVideo::on_open_file(void *) {}
