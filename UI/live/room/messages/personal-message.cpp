/* The private-message button and its badge. */
#include "personal-message.h"

#include "personal-message-rules.h"
#include "room-messages-resources.h"

#include <QFont>
#include <QPainter>
#include <QPixmap>

namespace
{

const char *const kIcon = ":/res/images/res/mainwindow/left_tools_bar/personal_msg.png";
const QColor kPill(243, 42, 121);

} // namespace

PersonalMessage::PersonalMessage(QWidget *parent) : QPushButton(parent)
{
	InitRoomMessagesResources();
	setToolTip(QString::fromUtf8("私信"));
	setFixedHeight(40);
	setFixedWidth(40);
}

void PersonalMessage::SetUnreadCount(int count)
{
	unread_ = count;
	repaint();
}

void PersonalMessage::paintEvent(QPaintEvent *)
{
	QPainter painter(this);
	painter.setRenderHint(QPainter::Antialiasing);
	painter.drawPixmap(QRect(0, 0, 40, 40), QPixmap(kIcon));
	const UnreadBadge badge = UnreadBadgeFor(unread_);
	if (badge.digits > 0) {
		painter.setPen(Qt::NoPen);
		painter.setBrush(kPill);
		painter.drawPie(badge.leftCap, 90 * 16, 180 * 16);
		if (!badge.middle.isEmpty())
			painter.drawRect(badge.middle);
		painter.drawEllipse(badge.rightCap);
		QFont font(QStringLiteral("Microsoft YaHei"));
		font.setPixelSize(12);
		font.setWeight(QFont::Normal);
		painter.setFont(font);
		painter.setPen(Qt::white);
		painter.drawText(badge.textRect, Qt::AlignCenter, badge.text);
	}
	/* Widening inside paint is what keeps the width in step with the count shown. */
	setFixedWidth(badge.width);
}
