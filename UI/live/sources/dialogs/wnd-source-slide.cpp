/* The slide show dialog. */
#include "wnd-source-slide.h"

#include "live-dialog-style.h"
#include "title-bar.h"

#include <QContextMenuEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QRegExpValidator>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

// Collects pictures and a display time for a slide show and answers them in a settings object.
// Pictures come from LoadSourceSettings or the file chooser; InsertRow only makes the visible row,
// and its caller adds the path to m_paths. Row n of the list has to show m_paths[n], because
// on_menu_delete removes the same position from both. The time field corrects itself through
// on_time_changed while the user types, and BuildSourceSettings reads whatever it holds at that
// moment.
CWndSourceSlide::CWndSourceSlide(QWidget *parent) : CWndSourceBase(parent)
{
	InitUI();
}

void CWndSourceSlide::InitUI()
{
	m_titleBar = BeginFrame(QString::fromUtf8("幻灯片"),
				"background-color: #342d3d; border-radius: 8px;");

	m_timeEdit = new QLineEdit("5");
	m_timeEdit->setObjectName("time_edit");
	m_timeEdit->setFixedSize(52, 24);
	// Lets the user type digits only. An empty field is still possible while editing, and
	// on_time_changed leaves it alone. The field owns the validator as its parent.
	m_timeEdit->setValidator(new QRegExpValidator(QRegExp("[0-9]+$"), m_timeEdit));
	m_timeEdit->setStyleSheet(QString("background-color:rgba(%1);border-radius:5px;padding-left:"
					  "2px;border:1px solid rgba(212,212,212,0.8);%2")
					  .arg("54,54,54,1",
					       LabelStyle(13, 400, "212,212,212,0.9", "54,54,54,1")));
	m_addButton = CreateAddButton("     添加", 15,
				      "image:url(:/UI/images/res/plus.15967232.svg);"
				      "background-color:rgba(0,0,0,0);");

	m_pictures = new QListWidget;
	m_pictures->setObjectName("picture_list");
	m_pictures->setIconSize(QSize(90, 60));
	m_pictures->setViewMode(QListView::IconMode);
	m_pictures->setResizeMode(QListView::Fixed);
	// Icon mode lets items be dragged by default. Static keeps them in place, so the order on
	// screen stays that of m_paths.
	m_pictures->setMovement(QListView::Static);
	m_pictures->setSpacing(5);
	m_pictures->setFocusPolicy(Qt::NoFocus);
	m_pictures->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
	m_pictures->setStyleSheet(
	    "QListWidget{background-color:rgba(0,0,0,0);border:none;font-size:13px;"
	    "font-family:微软雅黑;font-weight:400;color:rgba(212,212,212,0.8);}"
	    "QListWidget::item:selected{color:rgba(212,212,212,0.9);"
	    "background-color:rgba(0,0,0,0);}" + ThinScrollBarStyle());

	m_okButton = CreateToolButton(120, 32, QString::fromUtf8("添加幻灯片"), ConfirmButtonStyle());

	auto *time_row = new QHBoxLayout();
	time_row->setSpacing(5);
	time_row->addWidget(TextLabel("每张照片播放时长", 104, 18));
	time_row->addWidget(m_timeEdit);
	time_row->addWidget(TextLabel("秒", 13, 18));
	time_row->addStretch();
	time_row->addWidget(m_addButton);

	QLayout *layout = ListDialogLayout(15, time_row, m_pictures, m_okButton);
	FinishFrame(layout, QSize(440, 349), ".QFrame{ background-color: #342d3d; border-radius: 8px;}");

	connect(m_timeEdit, &QLineEdit::textChanged, this, &CWndSourceSlide::on_time_changed);
	connect(m_okButton, &QToolButton::clicked, this, &CWndSourceSlide::on_ok_clicked);
	connect(m_titleBar, &CTitleBar::OnClose, this, &CWndSourceSlide::on_cancel_clicked);
	connect(m_addButton, &QToolButton::clicked, this, &CWndSourceSlide::on_select_clicked);
}

void CWndSourceSlide::InsertRow(int row, const QString &path, Qt::ItemFlags flags)
{
	QPixmap picture;
	// Pictures are stretched to 90 x 60 without keeping their proportions. A file that cannot be
	// loaded still gets a row, with its name and no image, so rows and paths stay in step.
	if (picture.load(path))
		picture = picture.scaled(90, 60, Qt::IgnoreAspectRatio);
	auto *item = new QListWidgetItem(QIcon(picture), FileNameOf(path));
	item->setSizeHint(QSize(90, 90));
	if (flags)
		item->setFlags(flags);
	m_pictures->insertItem(row, item);
}

// The result does not have the shape LoadSourceSettings reads: the time is in seconds here and in
// milliseconds there, and the paths are under "array_image" here and "array" there. A time of 5
// passed straight back would show as 0.
zub_data_t *CWndSourceSlide::BuildSourceSettings()
{
	zub_data_t *settings = zub_data_create();
	zub_data_set_bool(settings, "loop", true);
	zub_data_set_int(settings, "times", m_timeEdit->text().toInt());
	SetPaths(settings, "array_image", m_paths);
	return KeepResult(settings);
}

/* A loaded time is shown as it is: the typing rules (at least 1) are not applied to it,
 * so a stored time under a second reads 0. */
void CWndSourceSlide::LoadSourceSettings(zub_data_t *settings)
{
	{
		// With signals on, setText would call on_time_changed, which turns 0 into 1. Blocked, a
		// stored 800 shows as 0 and 7500 as 7.
		const QSignalBlocker quiet(m_timeEdit);
		m_timeEdit->setText(QString::number(zub_data_get_int(settings, "times") / 1000));
	}
	for (const QString &path : PathsOf(settings, "array")) {
		// The path is appended first, so size() - 1 is the position of its new row: 0 for the
		// first picture.
		m_paths.append(path);
		InsertRow(m_paths.size() - 1, path);
	}
}

void CWndSourceSlide::on_cancel_clicked()
{
	reject();
}

void CWndSourceSlide::on_ok_clicked()
{
	if (m_paths.isEmpty()) {
		Refuse("请选择至少一张图片");
		return;
	}
	accept();
}

void CWndSourceSlide::on_select_clicked()
{
	const QStringList files = QFileDialog::getOpenFileNames(
	    this, QString::fromUtf8("图片浏览器"), QString(),
	    QString::fromUtf8("所有图片(*.bmp *.tga *.png *.jpeg *.jpg *.gif);;所有文件(*.*)"));
	if (files.isEmpty())
		return;
	// Rows go in at the end in the order of files, and the append below adds the paths in that
	// same order. These rows are enabled but not selectable, unlike loaded rows, which keep the
	// default flags.
	for (const QString &file : files)
		InsertRow(m_pictures->count(), file, Qt::ItemIsEnabled);
	m_paths.append(files);
}

void CWndSourceSlide::on_time_changed(const QString &text)
{
	if (text.isEmpty())
		return;
	const int seconds = text.toInt();
	// setText calls this slot again, but 3600 and 1 meet neither condition, so it ends there. A
	// pasted number too large for an int makes toInt() return 0 and therefore becomes 1.
	if (seconds > 3600)
		m_timeEdit->setText("3600");
	else if (seconds == 0)
		m_timeEdit->setText("1");
}

void CWndSourceSlide::contextMenuEvent(QContextMenuEvent *)
{
	QMenu menu(m_pictures);
	QAction *remove = menu.addAction(QString::fromUtf8("删除"));
	connect(remove, &QAction::triggered, this, &CWndSourceSlide::on_menu_delete);
	// exec returns once the menu has closed, so a chosen removal has already run by the time the
	// action is deleted.
	menu.exec(QCursor::pos());
	delete remove;
}

void CWndSourceSlide::on_menu_delete()
{
	// The row is read before the item is taken, since taking it can change the current row. With
	// no current row takeItem gives null, and the return keeps -1 away from removeAt.
	const int row = m_pictures->currentRow();
	QListWidgetItem *item = m_pictures->takeItem(row);
	if (!item)
		return;
	m_paths.removeAt(row);
	delete item;
}
