/* What one received line may cost the chats: lines of 20,000 emoji codes, of 900 KB of
 * unbroken text and with a 900 KB nickname are shown cut (a capped text, capped pictures,
 * "…" after the cut), the rows keep the whole texts, and the docked and the floating chat
 * answer within a bound set by an ordinary line measured in the same test; each row is
 * laid out once while it is kept, again only when the view's font changes; and rows full
 * of every emoji share the decoded pictures. */
#include "chat-delegate.h"
#include "chat-tools.h"
#include "chat-wgt.h"
#include "config-dirs.h"
#include "suspension-interactive-dlg.h"

#include <QElapsedTimer>
#include <QImage>
#include <QListView>
#include <QStandardItemModel>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <unistd.h>

using Chat::ChatTools;
using Chat::IMMessage;

namespace
{

constexpr int kItemRole = Qt::UserRole + 1;
const QString kSweat = QStringLiteral("[/汗]");
const QChar kCut(0x2026);

IMMessage Item(const char *type, const char *style, const QString &text,
	       const QString &nick = QStringLiteral("Ann"))
{
	IMMessage item;
	item.nick = nick;
	item.type = type;
	item.style = style;
	item.text = text;
	return item;
}

IMMessage Built(IMMessage item, int width = 240, int fontSize = 10)
{
	ChatTools::get_instance().BuildMessageHtml(1, item, width, fontSize);
	return item;
}

QString Plain(const QString &html)
{
	QTextDocument document;
	document.setHtml(html);
	return document.toPlainText();
}

/* 900 KB of a nickname in several scripts; the cap falls inside a character outside the
 * BMP. */
QString LongNick()
{
	const QString piece = QStringLiteral("Ann😀观众Ωжab");
	return piece.repeated(900 * 1024 / piece.toUtf8().size());
}

struct Hostile {
	const char *what;
	IMMessage item;
	/* The shown line's plain text (the rich text drops the nickname's leading space). */
	QString shown;
};

std::vector<Hostile> HostileLines()
{
	const QString codes = kSweat.repeated(20000);
	const QString unbroken(900 * 1024, QLatin1Char('W'));
	const QString nick = LongNick();
	/* A code is four units: the capped text holds 250 codes, the first 100 pictures. */
	const int shownCodes = ChatTools::kShownTextChars / kSweat.size();
	const int textCodes = shownCodes - ChatTools::kEmojiPicturesPerLine;
	int nickKeep = ChatTools::kShownNameChars;
	if (nick.at(nickKeep - 1).isHighSurrogate())
		--nickKeep;
	return {
	    {"20,000 emoji codes", Item("Message", "NORMAL_MSG", codes),
	     QStringLiteral("Ann: ") +
		 QString(ChatTools::kEmojiPicturesPerLine, QChar::ObjectReplacementCharacter) +
		 kSweat.repeated(textCodes) + kCut},
	    {"900 KB of unbroken text", Item("Message", "NORMAL_MSG", unbroken),
	     QStringLiteral("Ann: ") + unbroken.left(ChatTools::kShownTextChars) + kCut},
	    {"a 900 KB nickname", Item("Message", "NORMAL_MSG", QStringLiteral("hi"), nick),
	     nick.left(nickKeep) + kCut + QStringLiteral(": hi")},
	};
}

/* A chat list under test: the docked chat or the floating chat, with what the main window
 * does with a line for it (append, scroll to the end) and the line built for it. */
struct ChatList {
	const char *name;
	QWidget *window;
	QStandardItemModel *model;
	QListView *view;
	std::function<void(const IMMessage &)> show;
	std::function<IMMessage(IMMessage)> build;
};

/* Milliseconds until the list has taken item, scrolled to it and painted it. */
double AnswerMs(const ChatList &list, const IMMessage &item)
{
	QElapsedTimer clock;
	clock.start();
	list.show(item);
	QCoreApplication::processEvents();
	list.view->viewport()->grab();
	return clock.nsecsElapsed() / 1e6;
}

void ShowsHostileLinesInItsUsualTime(const ChatList &list)
{
	list.window->show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(list.window));
	const IMMessage ordinary =
	    list.build(Item("Message", "NORMAL_MSG", QStringLiteral("主播好 hello[/哈哈]")));
	std::vector<double> usual;
	for (int i = 0; i < 5; ++i)
		usual.push_back(AnswerMs(list, ordinary));
	std::sort(usual.begin(), usual.end());
	/* A freeze of seconds fails; a machine slow for all lines alike does not. */
	const double bound = 3000 + 20 * usual[2];

	for (const Hostile &h : HostileLines()) {
		const IMMessage item = list.build(h.item);
		ASSERT_LT(item.html.size(), 20000) << list.name << ": " << h.what;
		EXPECT_EQ(Plain(item.html).toStdString(), h.shown.toStdString())
		    << list.name << ": " << h.what;
		EXPECT_LE(AnswerMs(list, item), bound) << list.name << ": " << h.what;
		const QModelIndex last = list.model->index(list.model->rowCount() - 1, 0);
		const IMMessage row = last.data(kItemRole).value<IMMessage>();
		EXPECT_EQ(row.text, h.item.text) << list.name << ": " << h.what;
		EXPECT_EQ(row.nick, h.item.nick) << list.name << ": " << h.what;
	}
	/* An ordinary line after them answers as before. */
	EXPECT_LE(AnswerMs(list, ordinary), bound) << list.name;
}

} // namespace

TEST(ChatLongLines, EveryShownTextAndTheEmojiPicturesAreCapped)
{
	const QString huge(300 * 1024, QChar(0x4e2d));
	IMMessage normal = Item("Message", "NORMAL_MSG", huge, huge);
	IMMessage coloured = Item("Message", "VIDEVEDE_MSG", huge, huge);
	IMMessage enter = Item("EnterRoom", "", huge, huge);
	/* A gift line whose picture is on disk already, as the adaptor leaves it. */
	IMMessage gift = Item("Message", "PAY_MSG", QString(), huge);
	gift.gift_name = huge;
	gift.gift_id = QStringLiteral("LONG1");
	gift.gift_image_url = QString::fromStdString(GetGiftImageDir() + "LONG1.png");
	QImage square(8, 8, QImage::Format_RGB32);
	square.fill(Qt::red);
	ASSERT_TRUE(square.save(gift.gift_image_url));
	for (const IMMessage *item : {&normal, &coloured, &enter, &gift}) {
		const QString what = item->type + QLatin1Char(' ') + item->style;
		const QString html = Built(*item).html;
		ASSERT_LT(html.size(), 20000) << what.toStdString();
		const QString plain = Plain(html);
		EXPECT_LE(plain.size(),
			  ChatTools::kShownTextChars + ChatTools::kShownNameChars + 16)
		    << what.toStdString();
		EXPECT_EQ(plain.count(kCut), item == &enter ? 1 : 2) << what.toStdString();
	}

	const QString picture = QStringLiteral("tvem15.png");
	struct Case {
		const char *what;
		QString text;
		int pictures;
		QString after;
	} cases[] = {
	    {"100 codes are all pictures", kSweat.repeated(100), 100, QString()},
	    {"the 101st stays as typed", kSweat.repeated(101), 100, kSweat},
	    {"a bracket before a code", QStringLiteral("[") + kSweat, 1, QString()},
	    {"an open code at the end", kSweat + QStringLiteral("[/汗"), 1, QStringLiteral("[/汗")},
	    {"\"[]\" and an unknown code stay", QStringLiteral("[][/x]") + kSweat, 1, QString()},
	    {"500 brackets before a code", QString(500, QLatin1Char('[')) + kSweat, 1, QString()},
	};
	for (const Case &c : cases) {
		const QString html = Built(Item("Message", "NORMAL_MSG", c.text)).html;
		EXPECT_EQ(html.count(picture), c.pictures) << c.what;
		EXPECT_TRUE(html.endsWith(c.after + QStringLiteral("</span></div>"))) << c.what;
	}
	EXPECT_TRUE(Built(Item("Message", "NORMAL_MSG", QStringLiteral("[][/x]") + kSweat))
			.html.contains(QStringLiteral(">[][/x]<img")));
}

TEST(ChatLongLines, TheDockedChatShowsThemCutAndAnswers)
{
	Chat::ChatWgt chat;
	ChatList list{"docked chat",
		      &chat,
		      chat.Model(),
		      chat.ListView(),
		      [&](const IMMessage &item) {
			      chat.AppendMessage(item);
			      chat.ScrollToBottom();
		      },
		      [](IMMessage item) { return Built(item); }};
	ShowsHostileLinesInItsUsualTime(list);
}

TEST(ChatLongLines, TheFloatingChatShowsThemCutAndAnswers)
{
	SuspensionInteractiveDlg dlg;
	ChatList list{"floating chat",
		      &dlg,
		      dlg.Model(),
		      dlg.findChild<QListView *>("chat_listview"),
		      [&](const IMMessage &item) {
			      dlg.AppendMessage(item);
			      dlg.ScrollToBottom();
		      },
		      [&](IMMessage item) {
			      ChatTools::get_instance().BuildMessageHtml(
				  2, item, dlg.ChatViewWidth(), dlg.FontSize());
			      return item;
		      }};
	ASSERT_TRUE(list.view);
	ShowsHostileLinesInItsUsualTime(list);
}

TEST(ChatLongLines, EachRowIsLaidOutOnceWhileItIsKept)
{
	Chat::ChatWgt chat;
	chat.show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&chat));
	auto *delegate =
	    dynamic_cast<Chat::ChatDelegate *>(chat.ListView()->itemDelegateForColumn(0));
	ASSERT_TRUE(delegate);
	auto deliver = [&](int from, int count) {
		for (int i = from; i < from + count; ++i)
			chat.AppendMessage(Built(Item("Message", "NORMAL_MSG",
						      QStringLiteral("line %1 [/哈哈]").arg(i))));
		chat.ScrollToBottom();
		QCoreApplication::processEvents();
		chat.ListView()->viewport()->grab();
	};
	deliver(0, 30);
	EXPECT_EQ(delegate->LayoutsMade(), 30);
	deliver(30, 1);
	EXPECT_EQ(delegate->LayoutsMade(), 31) << "a new line lays out that line only";
	chat.ListView()->viewport()->grab();
	EXPECT_EQ(delegate->LayoutsMade(), 31) << "painting again lays nothing out";

	/* Past the 201 rows the oldest goes; the rows held are not laid out again. */
	deliver(31, 171);
	deliver(202, 1);
	EXPECT_EQ(chat.Model()->rowCount(), 201);
	EXPECT_EQ(delegate->LayoutsMade(), 203);

	/* Another font lays each row out again, once. */
	QFont font = chat.ListView()->font();
	font.setPointSize(font.pointSize() + 3);
	chat.ListView()->setFont(font);
	deliver(203, 0);
	EXPECT_EQ(delegate->LayoutsMade(), 203 + 201);
	chat.ListView()->viewport()->grab();
	EXPECT_EQ(delegate->LayoutsMade(), 203 + 201);
}

namespace
{

/* The process's resident memory in MiB. */
double ResidentMiB()
{
	long pages = 0, resident = 0;
	std::ifstream("/proc/self/statm") >> pages >> resident;
	return double(resident) * sysconf(_SC_PAGESIZE) / (1024.0 * 1024.0);
}

} // namespace

TEST(ChatLongLines, RowsFullOfEveryEmojiShareTheirPictures)
{
	Chat::ChatWgt chat;
	chat.show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&chat));
	const QString all = ChatTools::EmojiCodes().join(QString());
	auto deliver = [&](int i) {
		chat.AppendMessage(Built(Item("Message", "NORMAL_MSG", all + QString::number(i))));
		chat.ScrollToBottom();
		QCoreApplication::processEvents();
		chat.ListView()->viewport()->grab();
	};
	deliver(0);
	const double before = ResidentMiB();
	for (int i = 1; i <= 201; ++i)
		deliver(i);
		/* 92 pictures of 50 x 50 decoded in each of 201 rows would be 180 MiB.  A
		 * sanitizer's run-time keeps freed memory in quarantine: the figure means nothing
		 * there. */
#ifndef TAVI_SANITIZED
	EXPECT_LT(ResidentMiB() - before, 80.0);
#else
	(void)before;
#endif
}
