/* CPersionItem: building a player row. */
#include "persion-item.h"

#include "games-queue-rules.h"
#include "games-queue.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <atomic>

namespace
{

// Shared by every row and never reset, so the first badge icon of the run is "icon0".
std::atomic<int> icon_counter{0};

QLabel *PlainLabel(const QString &text, const QString &style)
{
	// The texts come from the player's record. Without PlainText, QLabel guesses the format, and a
	// nickname such as "<b>x</b>" would be drawn as markup.
	auto *label = new QLabel(text);
	label->setTextFormat(Qt::PlainText);
	label->setStyleSheet(style);
	return label;
}

QString TextStyle(int size, const char *colour)
{
	// Each arg fills the lowest marker still open, so size must come before colour: 11 and
	// "94,99,110,1" give font-size:11px and color:rgba(94,99,110,1).
	return QString::fromUtf8("font-size:%1px;font-family:微软雅黑;font-weight:400;"
				 "color:rgba(%2);background-color:rgba(0,0,0,0);")
	    .arg(size)
	    .arg(colour);
}

} // namespace

int CPersionItem::NextIconNumber()
{
	return icon_counter++;
}

// The queue must not be null: the constructor calls it at its end. The initializer list reads the
// card first, since every widget below is built from it.
CPersionItem::CPersionItem(zub_data_t *record, CDlgGamesQueue *queue)
    : m_card(games::ReadUserCard(record)), m_queue(queue)
{
	setFixedSize(275, 38);
	auto *row = new QHBoxLayout(this);
	row->setContentsMargins(0, 0, 0, 0);
	row->setSpacing(0);

	m_head = new QLabel();
	m_head->setObjectName("games_row_head");
	m_head->setFixedSize(32, 32);
	m_head->setStyleSheet("border-radius:16px;");
	row->addWidget(m_head);

	auto *column = new QVBoxLayout();
	column->setContentsMargins(5, 0, 0, 0);
	column->setSpacing(2);
	auto *first = new QHBoxLayout();
	first->setSpacing(4);
	QLabel *name = PlainLabel(m_card.name, TextStyle(11, "94,99,110,1"));
	name->setObjectName("games_row_name");
	first->addWidget(name);
	auto *age = new QToolButton();
	age->setObjectName("games_row_age");
	age->setFixedSize(30, 14);
	age->setText(QString::number(m_card.age));
	age->setStyleSheet(QString("QToolButton{background-color:%1;border-radius:7px;"
				   "padding-left:9px;color:rgba(255,255,255,1);font-size:11px;}")
			       .arg(games::AgeBadgeColour(m_card.sex)));
	// A child of the badge that sits in no layout, so it is placed by hand; 2 px above and below
	// the 10 px icon fill the badge's height of 14.
	auto *sex = new QLabel(age);
	sex->setFixedSize(10, 10);
	sex->move(3, 2);
	sex->setStyleSheet(QString("border-image:url(%1);background:transparent;")
			       .arg(m_card.sex == "M" ? ":/res/images/UI/icon-list-Gender-male.png"
						      : ":/res/images/UI/icon-list-Gender-Female.png"));
	first->addWidget(age);
	// Collected here and requested only at the end, when the labels already belong to the finished
	// row.
	QList<games::zub_image_info_t> icons;
	for (const QString &url : m_card.icons) {
		auto *icon = new QLabel();
		icon->setObjectName("games_row_icon");
		icon->setFixedSize(30, 14);
		first->addWidget(icon);
		games::zub_image_info_t info;
		info.label = icon;
		info.url = url;
		info.name = QString("icon%1").arg(NextIconNumber());
		icons.append(info);
	}
	first->addStretch();
	column->addLayout(first);
	auto *second = new QHBoxLayout();
	second->setSpacing(4);
	if (!m_card.ticketsDesc.isEmpty())
		second->addWidget(
		    PlainLabel(m_card.ticketsDesc, TextStyle(9, "212,212,212,0.7")));
	if (!m_card.vipTicketsDesc.isEmpty()) {
		QLabel *vip = PlainLabel(m_card.vipTicketsDesc,
					 "font-size:10px;font-weight:400;color:rgba(255,45,85,1);"
					 "background-color:rgba(251,220,215,1);");
		vip->setObjectName("games_row_vip_tickets");
		vip->setFixedSize(65, 14);
		second->addWidget(vip);
	}
	second->addStretch();
	column->addLayout(second);
	row->addLayout(column);
	row->addStretch();

	const games::ButtonLook look = games::RowButtonLook(m_card.btnEnable, m_card.teamStatus);
	m_button = new QToolButton();
	m_button->setObjectName("games_row_button");
	m_button->setFixedSize(66, 24);
	m_button->setText(look.text);
	m_button->setStyleSheet(look.style);
	// A button that is not clickable stays unconnected rather than disabled, so on_button_clicked
	// needs no check of its own.
	if (look.clickable)
		connect(m_button, &QToolButton::clicked, this, &CPersionItem::on_button_clicked);
	row->addWidget(m_button, 0, Qt::AlignVCenter);
	if (!m_card.btnEnable && m_card.vip)
		setToolTip(QString::fromUtf8("用户选择仅带一人开黑，请完成当前组队游戏后再选择"));

	games::zub_image_info_t head;
	head.label = m_head;
	head.url = m_card.avatar;
	head.name = m_card.taviid;
	// The queue is called directly because nobody can have connected to throwHead or throwIcon
	// while the constructor still runs; an emit here would reach no one.
	m_queue->on_head_clicked(head);
	for (const games::zub_image_info_t &info : icons)
		m_queue->on_icon_clicked(info);
}

// A non-zero teamStatus ends the player's game through throwFinish; zero sends throwUserCard. Both
// carry the whole card.
void CPersionItem::on_button_clicked()
{
	if (m_card.teamStatus)
		emit throwFinish(m_card);
	else
		emit throwUserCard(m_card);
}

void CPersionItem::on_head_update(games::zub_image_info_t info)
{
	emit throwHead(info);
}

void CPersionItem::on_icon_update(games::zub_image_info_t info)
{
	emit throwIcon(info);
}
