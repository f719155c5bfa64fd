/* A screenshot of the docked chat on the program's own Xvfb: after 30 lines and a scroll
 * to the end, each of the last four rows (one of each kind, with emoji, a wealth badge
 * and a gift picture) shows exactly what its line drawn alone by a fresh document
 * shows. */
#include "chat-test-service.h"
#include "chat-tools.h"
#include "chat-wgt.h"

#include <QBuffer>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QStandardItemModel>
#include <QTest>
#include <QTextDocument>

using Chat::IMMessage;

namespace
{

IMMessage Built(IMMessage item)
{
	Chat::ChatTools::get_instance().BuildMessageHtml(1, item, 240, 10);
	return item;
}

IMMessage Item(const char *type, const char *style, const QString &text)
{
	IMMessage item;
	item.nick = QStringLiteral("观众Ann");
	item.type = type;
	item.style = style;
	item.text = text;
	return item;
}

/* The line drawn alone on the chat's background, as the delegate lays it out. */
QImage Alone(const IMMessage &item, const QSize &size)
{
	QTextDocument document;
	document.setHtml(item.html);
	document.setIndentWidth(item.item_size.width());
	document.adjustSize();
	document.setTextWidth(item.item_size.width());
	QImage image(size, QImage::Format_ARGB32_Premultiplied);
	image.fill(QColor("#26232c"));
	QPainter painter(&image);
	document.drawContents(&painter);
	return image;
}

} // namespace

TEST(ChatScreenshot, EachRowShowsItsLineAsDrawnAlone)
{
	QImage green(40, 40, QImage::Format_RGB32);
	green.fill(QColor(0, 255, 0));
	QByteArray png;
	QBuffer buffer(&png);
	buffer.open(QIODevice::WriteOnly);
	ASSERT_TRUE(green.save(&buffer, "PNG"));
	ASSERT_TRUE(chattest::service().put_file("gift/SHOT1.png", png.toStdString()));

	IMMessage normal = Item("Message", "NORMAL_MSG", QStringLiteral("hi[/哈哈][/心] <b>x</b>"));
	normal.fortune = 12;
	IMMessage coloured = Item("Message", "VIDEVEDE_MSG", QStringLiteral("彩色的消息"));
	coloured.nick_color = "33ccff";
	coloured.is_show_colon = true;
	IMMessage gift = Item("Message", "PAY_MSG", QString());
	gift.gift_id = "SHOT1";
	gift.gift_name = QStringLiteral("玫瑰");
	gift.gift_count = 3;
	gift.gift_image_url =
	    QString::fromStdString(chattest::service().image_url("/gift/SHOT1.png"));
	IMMessage enter = Item("EnterRoom", "", QStringLiteral("观众Ann 进入了直播间"));
	enter.text_color = "ff0000";
	enter.fortune = 60;
	const std::vector<IMMessage> kinds = {Built(normal), Built(coloured), Built(gift),
					      Built(enter)};
	for (const IMMessage &item : kinds)
		ASSERT_FALSE(item.html.isEmpty());

	Chat::ChatWgt chat;
	for (int i = 0; i < 26; ++i)
		chat.AppendMessage(Built(Item("Message", "NORMAL_MSG", QString("filler %1").arg(i))));
	for (const IMMessage &item : kinds)
		chat.AppendMessage(item);
	chat.show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&chat));
	chat.ScrollToBottom();
	chat.ListView()->clearSelection();
	QTest::qWait(50);

	QListView *view = chat.ListView();
	const QImage shot = chat.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
	shot.save(QStringLiteral("room-chat.png"));
	const QPoint origin = view->viewport()->mapTo(&chat, QPoint(0, 0));
	EXPECT_LT(view->visualRect(chat.Model()->index(0, 0)).bottom(), 0) << "no scroll";
	for (int k = 0; k < 4; ++k) {
		const int row = 26 + k;
		const QRect rect = view->visualRect(chat.Model()->index(row, 0));
		ASSERT_GE(rect.top(), 0) << row;
		ASSERT_LE(rect.bottom(), view->viewport()->height()) << row;
		const QImage seen = shot.copy(rect.translated(origin));
		const QImage alone = Alone(kinds[k], rect.size());
		seen.save(QStringLiteral("room-chat-row%1.png").arg(k));
		EXPECT_EQ(seen, alone) << "row " << row;
	}
	/* The gift row holds the picture (green) and the badge rows are not plain. */
	const QRect giftRect = view->visualRect(chat.Model()->index(28, 0)).translated(origin);
	int greenPixels = 0;
	for (int y = giftRect.top(); y <= giftRect.bottom(); ++y)
		for (int x = giftRect.left(); x <= giftRect.right(); ++x)
			greenPixels += shot.pixelColor(x, y) == QColor(0, 255, 0);
	EXPECT_GT(greenPixels, 25 * 25 / 2);
}
