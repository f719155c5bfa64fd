/* The source dialogs' common frame, styles and result. */
#include "wnd-source-base.h"

#include "live-dialog-style.h"
#include "compositor-watch.h"
#include "title-bar.h"
#include "wnd-remind.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QLayout>

// Gives the source dialogs their common frameless card, style sheets, small widgets and result
// holder. A dialog calls BeginFrame first, since it creates the title bar that ListDialogLayout
// places at the top; FinishFrame then puts the finished layout into a card with a shadow. The
// built settings stay in one held reference, replaced through KeepResult and released with the
// dialog. Path lists travel through settings as arrays of objects, written and read by a matching
// pair of helpers.
void InitSourceDialogResources()
{
	Q_INIT_RESOURCE(source_dialogs);
}

CWndSourceBase::CWndSourceBase(QWidget *parent) : BaseWnd(parent)
{
	// Registered before any style sheet here can ask for a ":/" image; repeating it for each
	// dialog does no harm.
	InitSourceDialogResources();
	BaseWnd::SetShadow(this, 10, 10);
}

CWndSourceBase::~CWndSourceBase()
{
	zub_data_release(result_);
}

// Takes over the caller's reference and drops the previous one. The returned pointer is borrowed:
// it lasts until the next call or the dialog's end, so whoever keeps it longer adds a reference.
// Passing the held object again needs an extra reference, because the old one is released first.
zub_data_t *CWndSourceBase::KeepResult(zub_data_t *result)
{
	zub_data_release(result_);
	result_ = result;
	return result;
}

// Colours are the inside of an rgba(): "212,212,212,0.9" becomes rgba(212,212,212,0.9). A name or
// #hex value would not parse.
QString CWndSourceBase::LabelStyle(int size, int weight, const char *colour, const char *background)
{
	return QString("font-size:%1px;font-family:Microsoft YaHei;font-weight:%2;color:rgba(%3);"
		       "line-height:24px;background-color:rgba(%4);")
	    .arg(size)
	    .arg(weight)
	    .arg(colour, background);
}

QString CWndSourceBase::ConfirmButtonStyle(bool border_line, bool cn_family)
{
	return QString("QToolButton{background-color:qlineargradient(spread:pad, x1:1, y1:0, x2:0, "
		       "y2:0, stop:0 #454545,stop:0.5 #505050);border-radius:5px;%1"
		       "border:none;font-size:13px;font-family:%2;font-weight:400;"
		       "color:rgba(212,212,212,0.8);}"
		       "QToolButton:hover{background-color:rgba(80,80,80,1);"
		       "color:rgba(212,212,212,0.9);}"
		       "QToolButton:pressed{background-color:rgba(80,80,80,1);"
		       "color:rgba(212,212,212,0.9);border-style:inset;}")
	    .arg(border_line ? "border-width:1px;" : "",
		 QString::fromUtf8(cn_family ? "微软雅黑" : "Microsoft YaHei"));
}

QString CWndSourceBase::ScrollBarStyle()
{
	// Zero-height line buttons remove the arrows, and the 20 px minimum keeps the handle easy to
	// grab in long lists.
	return "QScrollBar:vertical{width:4px;background:transparent;margin:0px;}"
	       "QScrollBar::handle:vertical{background:rgba(212,212,212,0.3);border-radius:2px;"
	       "min-height:20px;}"
	       "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0px;}"
	       "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:transparent;}";
}

QString CWndSourceBase::ThinScrollBarStyle()
{
	return "QScrollBar:vertical{width:4px;background:#ACB2B9;margin:0px;}"
	       "QScrollBar::handle:vertical{background:#AAA;border-radius:2px;min-height:20px;}"
	       "QScrollBar::handle:vertical:hover{background:#888;}"
	       "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0px;}";
}

// Only the look is a radio button's. The boxes still toggle independently, so a dialog that wants
// one choice at a time has to clear the others itself.
QString CWndSourceBase::RadioBoxStyle()
{
	return "QCheckBox::indicator{width:19px;height:19px;}"
	       "QCheckBox::indicator:checked{image:url(:/UI/images/res/radio-on.1e0835c2.svg);}"
	       "QCheckBox::indicator:unchecked{image:url(:/UI/images/res/radio-off.cfc2533f.svg);}";
}

// scroll_bar is a whole style sheet fragment, such as ScrollBarStyle(), appended after the combo's
// rules to style the popup list's bar.
QString CWndSourceBase::ComboStyle(const QString &scroll_bar)
{
	return QString("QComboBox{background-color:rgba(54,54,54,1);border-radius:5px;border:none;"
		       "padding-left:6px;font-size:12px;font-family:Microsoft YaHei;"
		       "color:rgba(212,212,212,0.8);}"
		       "QComboBox::drop-down{border:none;width:20px;}"
		       "QComboBox::down-arrow{image:url(:/UI/images/res/arrow-down.cc7f9796.svg);}"
		       "QComboBox QAbstractItemView{background-color:rgb(27,27,27);border:none;"
		       "outline:0px;color:rgba(212,212,212,0.8);"
		       "selection-background-color:rgba(45,45,45,1);}"
		       "QComboBox QAbstractItemView::item{height:20px;}%1")
	    .arg(scroll_bar);
}

// The size is fixed and the text does not wrap, so a longer text is cut off. The label has no
// parent until a layout or widget takes it.
QLabel *CWndSourceBase::TextLabel(const char *text, int width, int height)
{
	auto *label = new QLabel(QString::fromUtf8(text));
	label->setFixedSize(width, height);
	label->setStyleSheet(LabelStyle(13, 400, "212,212,212,0.9"));
	return label;
}

QStringList CWndSourceBase::PathsOf(zub_data_t *settings, const char *key)
{
	QStringList paths;
	zub_data_array_t *array = zub_data_get_array(settings, key);
	const size_t count = zub_data_array_count(array);
	for (size_t i = 0; i < count; ++i) {
		zub_data_t *item = zub_data_array_item(array, i);
		paths.append(QString::fromUtf8(zub_data_get_string(item, "value")));
		// Each fetched item carries its own reference, released per turn; the array's goes after
		// the loop.
		zub_data_release(item);
	}
	zub_data_array_release(array);
	return paths;
}

// Stores one object per path, in order: a.mp4 and b.mp4 become [{"value": "a.mp4"}, {"value":
// "b.mp4"}], the form PathsOf reads. An empty list still writes an empty array, replacing the
// earlier paths.
void CWndSourceBase::SetPaths(zub_data_t *settings, const char *key, const QStringList &paths)
{
	zub_data_array_t *array = zub_data_array_create();
	for (const QString &path : paths) {
		zub_data_t *item = zub_data_create();
		zub_data_set_string(item, "value", path.toUtf8().constData());
		zub_data_array_push_back(array, item);
		zub_data_release(item);
	}
	zub_data_set_array(settings, key, array);
	zub_data_array_release(array);
}

// "D:/clips/a.mp4" has its last slash at 8, so the name starts at 9: "a.mp4". Without a slash
// lastIndexOf gives -1 and the whole string is returned. Backslashes are not separators here.
QString CWndSourceBase::FileNameOf(const QString &path)
{
	return path.mid(path.lastIndexOf('/') + 1);
}

QToolButton *CWndSourceBase::IconButton(const QSize &size, const char *text, const QString &style,
					int icon_size, const char *icon_style,
					const QMargins &margins)
{
	QToolButton *button =
	    CreateToolButton(size.width(), size.height(), QString::fromUtf8(text), style);
	auto *icon = new QLabel;
	icon->setObjectName("add_icon");
	icon->setFixedSize(icon_size, icon_size);
	icon->setStyleSheet(icon_style);
	// The layout makes the icon a child of the button, deleted with it; the margins alone decide
	// where it sits.
	auto *row = new QHBoxLayout(button);
	row->setContentsMargins(margins);
	row->addWidget(icon);
	return button;
}

QToolButton *CWndSourceBase::CreateAddButton(const char *text, int icon_size, const char *icon_style)
{
	return IconButton(QSize(64, 24), text, ConfirmButtonStyle(), icon_size, icon_style,
			  QMargins(10, 5, 49, 5));
}

QToolButton *CWndSourceBase::CreateRefreshButton(const QString &style)
{
	// The icon lies over the button and takes no room from its text, so the leading spaces push
	// the text clear of it.
	return IconButton(QSize(76, 32), "     刷新", style, 15,
			  "border-image: url(:/res/images/UI/flush.png);"
			  "background-color:rgba(76,155,255,0);",
			  QMargins(16, 9, 46, 9));
}

// Needs title_bar_ from BeginFrame. The result has no owner until FinishFrame sets it on the card,
// which then adopts the widgets in it.
QLayout *CWndSourceBase::ListDialogLayout(int gap, QLayout *top_row, QWidget *list, QToolButton *ok)
{
	auto *ok_row = new QHBoxLayout();
	// These 70 px add to the body's 25, leaving the button 95 px from each card edge: 210 px wide
	// room in a 400 px card.
	ok_row->setContentsMargins(70, 0, 70, 0);
	ok_row->addWidget(ok);

	auto *body = new QVBoxLayout();
	body->setContentsMargins(25, 0, 25, 25);
	body->addLayout(top_row);
	body->addWidget(list);
	// Takes the spare height, which keeps the button at the bottom.
	body->addStretch();
	body->addLayout(ok_row);

	auto *layout = new QVBoxLayout();
	layout->setContentsMargins(0, 0, 0, 0);
	layout->setSpacing(0);
	layout->addWidget(title_bar_);
	layout->addSpacing(gap);
	layout->addLayout(body);
	return layout;
}

CTitleBar *CWndSourceBase::BeginFrame(const QString &title, const char *bar_style)
{
	// Changing window flags hides a visible widget, so this belongs in the setup before the dialog
	// is shown.
	setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
	setAttribute(Qt::WA_TranslucentBackground);
	title_bar_ = CreateDialogTitleBar(this, title, LabelStyle(14, 500, "212,212,212,0.9"), bar_style);
	return title_bar_;
}

QFrame *CWndSourceBase::FinishFrame(QLayout *layout, const QSize &size, const char *card_style)
{
	auto *card = new QFrame(this);
	// The name lets card_style address the card alone with #source_card; a rule without a selector
	// would also reach its children.
	card->setObjectName("source_card");
	// Leaves a transparent 10 px strip at the left and top for the shadow. Only the card is sized
	// here, not the dialog.
	card->move(10, 10);
	card->setLayout(layout);
	card->setFixedSize(size);
	card->setStyleSheet(QString::fromUtf8(card_style));
	auto *shadow = new QGraphicsDropShadowEffect(card);
	shadow->setColor(QColor(0, 0, 0, 48));
	shadow->setOffset(0, 10);
	shadow->setBlurRadius(40);
	card->setGraphicsEffect(shadow);
	/* Nothing blends the shadow's margin without a compositor. */
	WindowLook::CutToCard(card);
	return card;
}

// Just tells the user: the reply is dropped, and keeping the dialog open is up to the caller. The
// text must be UTF-8.
void CWndSourceBase::Refuse(const char *text)
{
	CWndRemind::Ask(QString::fromUtf8("提示"), QString::fromUtf8(text), nullptr, "确定");
}
