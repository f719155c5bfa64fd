/* The live tool item and the live tool button. */
#include "live-tool-item.h"

#include <QResizeEvent>

// Wraps a LiveToolFace in two host widgets, a label for list rows and a stand-alone button. Both
// pass pointer enter and leave to the face, then to their Qt base class; the item adds a dot, and
// the button refits its face on resize.
CWndLiveToolItem::CWndLiveToolItem(int kind, const QString &caption, const QString &icon,
				   QWidget *parent)
    : QLabel(parent), kind_(kind), icon_(icon), face_(this, caption, icon, 5)
{
	dot_ = new QLabel(face_.IconLabel());
	dot_->setObjectName("toolDot");
	dot_->setFixedSize(4, 4);
	// The dot spans 35 to 39 across the 40 px icon, so the label does not clip it.
	dot_->move(35, 0);
	dot_->setStyleSheet("background-color:#f32a79;border-radius:2px;border:none;");
	// Without this the dot would appear together with its parent.
	dot_->hide();
}

void CWndLiveToolItem::ShowDot(bool shown)
{
	dot_->setVisible(shown);
}

void CWndLiveToolItem::enterEvent(QEvent *e)
{
	face_.Enter();
	QLabel::enterEvent(e);
}

void CWndLiveToolItem::leaveEvent(QEvent *e)
{
	face_.Leave();
	QLabel::leaveEvent(e);
}

CWndLiveButtonItem::CWndLiveButtonItem(const QString &caption, const QString &icon, int,
				       QWidget *parent)
    : QToolButton(parent), icon_(icon), face_(this, caption, icon, 0)
{
	setCursor(Qt::PointingHandCursor);
}

void CWndLiveButtonItem::SetIcon(const QString &icon)
{
	// The path is held here for Icon() and again in the face for drawing, so both must change
	// together.
	icon_ = icon;
	face_.SetIcon(icon);
}

void CWndLiveButtonItem::resizeEvent(QResizeEvent *e)
{
	face_.FitHeight(height());
	QToolButton::resizeEvent(e);
}

void CWndLiveButtonItem::enterEvent(QEvent *e)
{
	face_.Enter();
	QToolButton::enterEvent(e);
}

void CWndLiveButtonItem::leaveEvent(QEvent *e)
{
	face_.Leave();
	QToolButton::leaveEvent(e);
}
