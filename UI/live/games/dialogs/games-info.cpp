/* CWndGamesInfo: the settings summary panel. */
#include "games-info.h"

#include "games-queue-rules.h"
#include "live-dialog-style.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{

// Plain text is set explicitly because QLabel by default guesses the format and would render a
// nickname or introduction containing tags as rich text. The label has no parent until its layout
// is installed on the panel.
QLabel *PlainLabel(const QString &text, const QString &style, bool wrap)
{
	auto *label = new QLabel(text);
	label->setTextFormat(Qt::PlainText);
	label->setStyleSheet(style);
	label->setWordWrap(wrap);
	return label;
}

QString Text(zub_data_t *data, const char *key)
{
	return QString::fromUtf8(zub_data_get_string(data, key));
}

} // namespace

CWndGamesInfo::CWndGamesInfo(QWidget *parent) : QDialog(parent)
{
	// Derived from the panel's place and size: 5 + 260 + 5 = 270 wide and 40 + 269 + 5 = 314 high.
	setFixedSize(270, 314);
}

// Rebuilds the whole content on each call: the rows are collected in a free-standing layout, which
// a new panel then adopts. On the first call m_panel is null and deleting it does nothing.
void CWndGamesInfo::SetGamesInfo(zub_data_t *setting)
{
	MakeToolDialog(this);
	/* One panel at a time: the previous one goes with its widgets. */
	delete m_panel;

	auto *layout = new QVBoxLayout();
	layout->setContentsMargins(10, 0, 10, 10);
	layout->setSpacing(4);
	auto *header = new QHBoxLayout();
	header->addWidget(
	    PlainLabel(QString::fromUtf8("我的设置"),
		       DialogTextStyle(14, 600, "212,212,212,1", "0,0,0,0", true), false));
	header->addStretch();
	auto *close = new QToolButton();
	close->setObjectName("games_info_close");
	close->setFixedSize(30, 30);
	close->setStyleSheet("border-image:url(:/UI/images/res/close.951fe363.svg);"
			     "background-color:rgba(0,0,0,0);");
	connect(close, &QToolButton::clicked, this, &CWndGamesInfo::on_cancel_clicked);
	header->addWidget(close);
	layout->addLayout(header);

	const QString captionStyle = DialogTextStyle(11, 400, "212,212,212,1", "0,0,0,0", true);
	const QString valueStyle = DialogTextStyle(11, 400, "212,212,212,0.7", "0,0,0,0", true);
	const long long price = zub_data_get_int(setting, "price");
	const long long multiple = zub_data_get_int(setting, "vip_multiple");
	struct Line {
		const char *caption;
		QString value;
	};
	// The position of a line matters: it numbers the value's object name, and the loop below
	// treats the fifth and sixth lines specially. A line inserted or moved here needs those
	// indexes changed as well.
	const Line lines[] = {
	    {"游戏昵称:", Text(setting, "nick")},
	    {"游戏名称:", Text(setting, "game_name")},
	    {"游戏大区:", Text(setting, "region")},
	    {"开黑价格:",
	     games::SummaryPriceText(price, zub_data_get_int(setting, "price_type"))},
	    {"竞拍价格:", games::SummaryMultipleText(multiple)},
	    {"个人介绍:", Text(setting, "desc")},
	};
	int index = 0;
	for (const Line &line : lines) {
		auto *row = new QHBoxLayout();
		QLabel *caption =
		    PlainLabel(QString::fromUtf8(line.caption), captionStyle, false);
		caption->setFixedHeight(21);
		row->addWidget(caption, 0, Qt::AlignTop);
		QLabel *value = PlainLabel(line.value, valueStyle, true);
		value->setObjectName(QString("games_info_value%1").arg(++index));
		// Only the sixth value, the introduction, may grow over several lines; the others keep the
		// 21 px of their caption.
		if (index != 6)
			value->setFixedHeight(21);
		row->addWidget(value, 1);
		// The bid line carries one more label, computed from the same multiple and price as the
		// lines above.
		if (index == 5) {
			QLabel *upgrade = PlainLabel(
			    games::SummaryUpgradeText(multiple, price),
			    DialogTextStyle(9, 400, "212,212,212,0.5", "0,0,0,0", true), false);
			upgrade->setObjectName("games_info_upgrade");
			row->addWidget(upgrade);
		}
		layout->addLayout(row);
	}
	layout->addStretch();

	m_panel = new QFrame(this);
	m_panel->setObjectName("games_info_panel");
	m_panel->move(5, 40);
	m_panel->setFixedSize(260, 269);
	// The selector limits the sheet to the panel itself, so the labels inside do not take over its
	// background and radius.
	m_panel->setStyleSheet("QFrame#games_info_panel{background-color:rgba(46,46,46,1);"
			       "border-radius:2px;}");
	auto *shadow = new QGraphicsDropShadowEffect(m_panel);
	shadow->setColor(QColor(0, 0, 0, 16));
	shadow->setOffset(0, 10);
	shadow->setBlurRadius(20);
	m_panel->setGraphicsEffect(shadow);
	// This makes the panel the parent of every label and of the close button, which is why
	// deleting m_panel removes them all.
	m_panel->setLayout(layout);
	// A child added to a window that is already visible stays hidden until it is shown, so a
	// refill needs this call. Showing the dialog itself is left to the caller.
	m_panel->show();
}

void CWndGamesInfo::on_cancel_clicked()
{
	// The dialog is only hidden: its panel stays, and SetGamesInfo can fill it again.
	hide();
}
