/* CWndRemind and its Ask. */
#include "wnd-remind.h"
#include "compositor-watch.h"
#include "title-bar.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

/* The visible frame and the margin its drop shadow takes around it. */
static constexpr int kFrameMargin = 40, kFrameWidth = 300, kFrameHeight = 170;

// The colours are passed as bare "r,g,b,a" lists because the template supplies rgba( and the
// closing bracket. The last arg call takes two strings at once and fills %3 and %4 in one pass:
// "212,212,212,0.8" and "0,0,0,0" give color:rgba(212,212,212,0.8) on a fully transparent
// background.
static QString text_style(int size, int weight, const char *color, const char *background)
{
	return QString::fromUtf8(
		   "font-size:%1px;font-family:微软雅黑;font-weight:%2;color:rgba(%3);"
		   "line-height:24px;background-color:rgba(%4);")
	    .arg(size)
	    .arg(weight)
	    .arg(color, background);
}

CWndRemind::CWndRemind(QWidget *parent, const QString &title, const QString &text,
		       const char *okText)
    : QDialog(parent)
{
	setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
	// Without a translucent window the 40-px margin around the frame would be painted solid and
	// hide the shadow drawn there.
	setAttribute(Qt::WA_TranslucentBackground);

	title_bar_ =
	    CreateDialogTitleBar(this, title, text_style(14, 500, "212,212,212,0.9", "0,0,0,0"));

	text_label_ = new QLabel(this);
	text_label_->setObjectName("remind_text");
	text_label_->setFixedSize(250, 50);
	text_label_->setText(text);
	text_label_->setStyleSheet(text_style(12, 500, "212,212,212,0.8", "0,0,0,0"));
	text_label_->setWordWrap(true);

	// The pointer is tested before it is read, so null and empty both leave ok_button_ null. The
	// two later checks then skip the button, and the close path, which rejects, is the only one
	// wired here.
	if (okText && *okText) {
		ok_button_ = new QToolButton(this);
		ok_button_->setObjectName("remind_ok");
		ok_button_->setText(QString::fromUtf8(okText));
		ok_button_->setFixedSize(120, 32);
		ok_button_->setCursor(Qt::PointingHandCursor);
		ok_button_->setStyleSheet(QString::fromUtf8(
		    "QToolButton{background:qlineargradient(spread:pad,x1:0,y1:0,x2:1,y2:0,stop:0 "
		    "#454545,stop:0.5 "
		    "#505050);border-radius:5px;border-color:rgba(0,0,0,0);border-width:0px;"
		    "border-style:outset;font-size:13px;font-family:微软雅黑;font-weight:400;color:"
		    "rgba(212,212,212,0.8);line-height:18px;}"
		    "QToolButton:hover{background:rgba(80,80,80,1);color:rgba(212,212,212,0.9);}"
		    "QToolButton:pressed{background:rgba(80,80,80,1);border-style:inset;color:rgba("
		    "212,212,212,0.9);}"));
	}

	QHBoxLayout *text_row = new QHBoxLayout;
	// The side margins and the label fill the frame exactly: 25 + 250 + 25 = 300, which is
	// kFrameWidth. Changing one of them means changing the others.
	text_row->setContentsMargins(25, 0, 25, 0);
	text_row->addWidget(text_label_);
	QHBoxLayout *button_row = new QHBoxLayout;
	if (ok_button_)
		button_row->addWidget(ok_button_, 0, Qt::AlignHCenter);
	QVBoxLayout *column = new QVBoxLayout;
	column->setContentsMargins(0, 0, 0, 0);
	column->setSpacing(20);
	column->addWidget(title_bar_);
	column->addLayout(text_row);
	column->addLayout(button_row);
	// The stretch takes the height left over, which keeps the rows packed under the title bar when
	// there is no button.
	column->addStretch();

	QFrame *frame = new QFrame(this);
	frame->setObjectName("remind_frame");
	// The sheet has no selector, so it also reaches the widgets inside the frame. The text label
	// sets its own transparent background for that reason.
	frame->setStyleSheet("background-color:rgba(46,46,46,1);border-radius:2px;");
	frame->setFixedSize(kFrameWidth, kFrameHeight);
	// Installing the layout moves the title bar, label and button from the dialog to the frame, so
	// they are placed in the frame's coordinates and deleted with it.
	frame->setLayout(column);
	QGraphicsDropShadowEffect *shadow = new QGraphicsDropShadowEffect(frame);
	shadow->setColor(QColor(0, 0, 0, 48));
	shadow->setOffset(0, 10);
	shadow->setBlurRadius(40);
	frame->setGraphicsEffect(shadow);
	QVBoxLayout *outer = new QVBoxLayout(this);
	// With 40 px on each side of the fixed frame the dialog asks for 380 by 250.
	outer->setContentsMargins(kFrameMargin, kFrameMargin, kFrameMargin, kFrameMargin);
	outer->addWidget(frame);

	/* Nothing blends the shadow's margin without a compositor: the box is then cut to its
	 * frame. */
	WindowLook::CutToCard(frame);

	connect(title_bar_, &CTitleBar::OnClose, this, &CWndRemind::on_cancel_clicked);
	if (ok_button_)
		connect(ok_button_, &QToolButton::clicked, this, &CWndRemind::on_ok_clicked);
}

void CWndRemind::on_cancel_clicked()
{
	reject();
}

void CWndRemind::on_ok_clicked()
{
	accept();
}

bool CWndRemind::Ask(const QString &title, const QString &text, QWidget *parent, const char *okText)
{
	if (text.isEmpty())
		return false;
	CWndRemind *box = new CWndRemind(parent, title, text, okText);
	// exec blocks in a nested event loop until accept or reject ends the box, so the result is
	// known before the delete.
	bool accepted = box->exec() == QDialog::Accepted;
	delete box;
	return accepted;
}
