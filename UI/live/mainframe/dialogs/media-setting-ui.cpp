/* The media settings dialog's widget tree. */
#include "media-setting-ui.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{

// Builds the media settings dialog in code: a title strip on top, and below it a list of page
// names beside a stack of pages. The small helpers create named children at fixed positions, while
// layouts arrange just the outer parts. The list and the stack are joined by index, so the order
// of the list's texts must match the order in which the pages are added. Parents and layouts take
// ownership, so the widgets go with the dialog. The combo boxes and the path field are left empty
// here.
template <typename T> T *Child(QWidget *parent, const char *name, int x, int y, int w, int h = 30)
{
	T *child = new T(parent);
	child->setObjectName(name);
	// The position is relative to the parent and no layout manages the child, so it neither moves
	// nor grows when the dialog is resized or a text gets longer.
	child->setGeometry(x, y, w, h);
	return child;
}

QLabel *Label(QWidget *parent, const char *name, const char *text, int x, int y, int w, int h = 30)
{
	QLabel *label = Child<QLabel>(parent, name, x, y, w, h);
	label->setText(QString::fromUtf8(text));
	return label;
}

/* The pages' controls in the window's own dark palette: light text, the fields of the
 * other dialogs (#26232c with a #494055 frame), the pink of the radio buttons elsewhere,
 * and the frame colour instead of the system's blue wherever something is selected. */
const char kListStyle[] =
    "QListWidget{background-color: rgb(34,34,34); color: rgba(212,212,212,0.8); "
    "font-size: 13pt; border: none; outline: none;}"
    "QListWidget::item:selected{background-color: #494055; color: #ffffff;}"
    "QListWidget::item:hover:!selected{background-color: #2f2b37;}";
// Set on the stack, so it wins over the dialog's own sheet for the pages inside. The radio
// indicator is 12 px plus a 1 px border on each side, 14 in all, and its radius of 7 makes it a
// circle. The gradient draws the checked dot: solid up to 0.55 of its radius and gone by 0.6.
const char kPagesStyle[] =
    "QWidget{background-color: rgb(34,34,34); color: rgba(212,212,212,0.8);}"
    "QLabel{background: transparent; font-size: 13px;}"
    "QRadioButton{background: transparent; font-size: 13px;}"
    "QRadioButton::indicator{width: 12px; height: 12px; border-radius: 7px;"
    " border: 1px solid #8a8a8a; background: transparent;}"
    "QRadioButton::indicator:checked{border: 1px solid #f32a79; background: qradialgradient("
    "cx:0.5, cy:0.5, radius:0.5, fx:0.5, fy:0.5, stop:0 #f32a79, stop:0.55 #f32a79,"
    " stop:0.6 transparent);}"
    "QComboBox, QLineEdit{color: #ffffff; font-size: 13px; border: 2px solid #494055;"
    " border-radius: 6px; background: #26232c; padding-left: 6px;"
    " selection-background-color: #494055;}"
    "QComboBox:disabled, QLineEdit:disabled{color: rgba(212,212,212,0.4);}"
    "QComboBox QAbstractItemView{background: #26232c; color: #ffffff;"
    " border: 1px solid #494055; selection-background-color: #494055;}"
    "QToolButton{color: #ffffff; font-size: 13px; border: none; border-radius: 6px;"
    " background: #524c59;}"
    "QToolButton:hover{background: #635c6b;}"
    "QToolButton:pressed{background: #41374d;}";

// The page is created without a parent and the stack adopts it. Its index is the number of pages
// added before it, so the order of the calls counts.
QWidget *Page(QStackedWidget *stack, const char *name)
{
	auto *page = new QWidget;
	page->setObjectName(name);
	stack->addWidget(page);
	return page;
}

} // namespace

void Ui_MediaSetting::setupUi(QDialog *dialog)
{
	dialog->setObjectName("MediaSetting");
	dialog->resize(520, 325);
	dialog->setWindowTitle("Form");
	// No selector is given, so this background also reaches child widgets, unless a sheet nearer
	// to them says otherwise, as those of the list and the stack do.
	dialog->setStyleSheet("background-color: #342d3d;");

	verticalLayout = new QVBoxLayout(dialog);
	verticalLayout->setObjectName("verticalLayout");
	verticalLayout->setSpacing(0);
	verticalLayout->setContentsMargins(0, 0, 0, 0);

	widget = new QWidget(dialog);
	widget->setObjectName("widget");
	// A fixed height leaves further vertical space to the list and the pages. The strip's children
	// are placed by hand and have to fit in these 36 px: the close button ends at 2 + 26 = 28.
	widget->setFixedHeight(36);
	btn_close = Child<QPushButton>(widget, "btn_close", 461, 2, 26, 26);
	// Keeps the keyboard focus from landing on the close button.
	btn_close->setFocusPolicy(Qt::NoFocus);
	btn_close->setFlat(true);
	btn_close->setStyleSheet("border: none; image: url(:/res/images/res/pk/close.png);");
	btn_close->setText(QString());
	label_7 = Label(widget, "label_7", "直播设置", 10, 1, 141, 31);
	label_7->setStyleSheet("color: white; font-size: 13pt;");
	verticalLayout->addWidget(widget);

	horizontalLayout = new QHBoxLayout;
	horizontalLayout->setObjectName("horizontalLayout");
	horizontalLayout->setSpacing(0);
	listWidget = new QListWidget(dialog);
	listWidget->setObjectName("listWidget");
	// At the starting width of 520 this leaves at least 420 for the pages, just enough for the
	// last radio button, which ends at 340 + 80 = 420.
	listWidget->setMaximumWidth(100);
	listWidget->setStyleSheet(kListStyle);
	// Rows 0, 1 and 2 stand for page_video, page_audio and page_record; a new row needs its page
	// at the same place in the stack.
	for (const char *page : {"视频设置", "音频设置", "保存目录"})
		listWidget->addItem(QString::fromUtf8(page));
	horizontalLayout->addWidget(listWidget);

	stackedWidget = new QStackedWidget(dialog);
	stackedWidget->setObjectName("stackedWidget");
	stackedWidget->setStyleSheet(kPagesStyle);
	horizontalLayout->addWidget(stackedWidget);
	verticalLayout->addLayout(horizontalLayout);

	page_video = Page(stackedWidget, "page_video");
	// Radio buttons with the same parent exclude each other by default, so at most one of these
	// five stays checked without a button group.
	radioButton_super = Child<QRadioButton>(page_video, "radioButton_super", 10, 30, 80);
	radioButton_high = Child<QRadioButton>(page_video, "radioButton_high", 90, 30, 80);
	radioButton_normal = Child<QRadioButton>(page_video, "radioButton_normal", 170, 30, 80);
	radioButton_4 = Child<QRadioButton>(page_video, "radioButton_4", 260, 30, 80);
	radioButton_5 = Child<QRadioButton>(page_video, "radioButton_5", 340, 30, 80);
	radioButton_super->setText(QString::fromUtf8("超清"));
	radioButton_high->setText(QString::fromUtf8("高清"));
	for (QRadioButton *normal : {radioButton_normal, radioButton_4, radioButton_5})
		normal->setText(QString::fromUtf8("标清"));
	label_2 = Label(page_video, "label_2", "分辨率", 15, 70, 70);
	// Fields start at x = 100, clear of the labels, which end at 15 + 70 = 85.
	comboBox_resolution = Child<QComboBox>(page_video, "comboBox_resolution", 100, 70, 200);
	label_3 = Label(page_video, "label_3", "码率", 15, 120, 70);
	comboBox_bitrate = Child<QComboBox>(page_video, "comboBox_bitrate", 100, 120, 200);
	label_4 = Label(page_video, "label_4", "帧率", 15, 170, 70);
	comboBox_framerate = Child<QComboBox>(page_video, "comboBox_framerate", 100, 170, 200);

	page_audio = Page(stackedWidget, "page_audio");
	label = Label(page_audio, "label", "音频输出：", 15, 30, 70);
	comboBox_output = Child<QComboBox>(page_audio, "comboBox_output", 100, 30, 200);
	label_5 = Label(page_audio, "label_5", "音频输入：", 15, 90, 70);
	comboBox_input = Child<QComboBox>(page_audio, "comboBox_input", 100, 90, 200);

	page_record = Page(stackedWidget, "page_record");
	label_6 = Label(page_record, "label_6", "录制文件存放路径", 15, 30, 151);
	lineEdit = Child<QLineEdit>(page_record, "lineEdit", 15, 80, 280);
	// Stands 15 px to the right of the path field, which ends at 15 + 280 = 295.
	toolButton = Child<QToolButton>(page_record, "toolButton", 310, 80, 80);
	toolButton->setText(QString::fromUtf8("修改"));

	stackedWidget->setCurrentIndex(0);
	// Connected after the pages exist. When the list loses its current row it sends -1, which the
	// stack ignores, so the page shown stays.
	QObject::connect(listWidget, &QListWidget::currentRowChanged, stackedWidget,
			 &QStackedWidget::setCurrentIndex);
	// QDialog treats the closing of a visible dialog as reject(), so a caller waiting in exec()
	// gets Rejected.
	QObject::connect(btn_close, &QPushButton::clicked, dialog, &QDialog::close);
}
