/* CDlgGamesWait. */
#include "games-wait.h"

#include "live-dialog-style.h"

#include <QLabel>

// Shows a count on a small fixed-size window whose one label fills it; the constructor shows
// nothing itself, and SetCount decides when the badge appears.
CDlgGamesWait::CDlgGamesWait(QWidget *parent) : QDialog(parent)
{
	MakeToolDialog(this);
	setFixedSize(18, 18);
	m_label = new QLabel("0", this);
	m_label->setObjectName("games_wait_count");
	m_label->setFixedSize(18, 18);
	m_label->setAlignment(Qt::AlignCenter);
	m_label->setStyleSheet(QString::fromUtf8(
	    "background-color:rgba(34,34,34,0);border-radius:9px;font-size:13px;font-family:"
	    "微软雅黑;font-weight:500;color:rgba(255,255,255,1);line-height:24px;"));
}

void CDlgGamesWait::SetCount(unsigned count)
{
	if (count == 0) {
		m_label->hide();
		hide();
		return;
	}
	m_label->setText(QString::number(count));
	// A child hidden explicitly stays hidden when its window is shown, so the label needs its own
	// show().
	m_label->show();
	show();
}
