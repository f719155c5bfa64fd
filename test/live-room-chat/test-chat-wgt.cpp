/* The docked chat: the 201-row cap, clearing and scrolling, the send rules (as typed, the
 * repeat rule on an injected clock, the 40-character notice at the input's top edge) and
 * the context menu with its actions; and the room panels' seam answering through it. */
#include "chat-tools.h"
#include "chat-wgt.h"
#include "menu.h"
#include "room-panels.h"
#include "toast.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using Chat::ChatWgt;
using Chat::IMMessage;

namespace
{

// BuildMessageHtml fills in html and item_size while text stays as given, so the tests below can
// compare a row's text with what was passed here.
IMMessage Line(const QString &text, const char *style = "NORMAL_MSG",
	       const char *type = "Message")
{
	IMMessage item;
	item.nick = QStringLiteral("Ann");
	item.type = type;
	item.style = style;
	item.text = text;
	Chat::ChatTools::get_instance().BuildMessageHtml(1, item, 240, 10);
	return item;
}

// The model keeps the whole message in one variant under the first role after Qt::UserRole. A row
// past the end gives an invalid index and so an empty text, which makes a wrong row number fail a
// comparison instead of crashing.
QString RowText(ChatWgt &chat, int row)
{
	return chat.Model()->index(row, 0).data(Qt::UserRole + 1).value<IMMessage>().text;
}

/* Opens the row's context menu and answers with the texts it offered (the menu is closed
 * again from the event loop). Where no menu opens the timer has not fired on return: its
 * context object goes with this call, so it never fires later into a list that is gone. */
QStringList MenuOf(ChatWgt &chat, int row)
{
	// A row of -1 stands for nothing selected. clearSelection() drops the selection but leaves the
	// view's current index as it was.
	if (row >= 0)
		chat.ListView()->setCurrentIndex(chat.Model()->index(row, 0));
	else
		chat.ListView()->clearSelection();
	QStringList texts;
	QObject call;
	// Queued before the slot is called, because the slot does not return while its menu is open.
	// The timer fires during that wait, reads the actions and closes the menu, and only then does
	// the call below come back with texts filled. Queued after the call, it would come too late to
	// close anything.
	QTimer::singleShot(0, &call, [&]() {
		if (chat.ContextMenu()) {
			for (QAction *action : chat.ContextMenu()->actions())
				texts << action->text();
			chat.ContextMenu()->close();
		}
	});
	chat.onListViewCustomContextMenuRequested(QPoint(5, 5));
	return texts;
}

// The text must match in full, since "复制" is also the start of "复制昵称". The answer is nullptr where
// no action has that text.
QAction *Action(ChatWgt &chat, const QString &text)
{
	for (QAction *action : chat.findChildren<QAction *>())
		if (action->text() == text)
			return action;
	return nullptr;
}

} // namespace

TEST(DockedChat, TheFormHasItsObjectsAndSizes)
{
	ChatWgt chat;
	EXPECT_EQ(chat.size(), QSize(250, 364));
	auto *send = chat.findChild<QPushButton *>("input_send_btn");
	ASSERT_TRUE(send);
	EXPECT_EQ(send->text(), QString::fromUtf8("发送"));
	EXPECT_EQ(send->geometry(), QRect(200, 5, 40, 30));
	auto *open = chat.findChild<QPushButton *>("suspension_interactive_btn");
	ASSERT_TRUE(open);
	EXPECT_EQ(open->toolTip(), QString::fromUtf8("打开悬浮聊聊"));
	EXPECT_EQ(open->geometry(), QRect(210, 3, 30, 30));
	EXPECT_EQ(chat.InputLine()->placeholderText(), QString::fromUtf8("和大家聊聊吧"));
	EXPECT_EQ(chat.InputLine()->geometry(), QRect(10, 5, 181, 30));
	// These are object names, not titles: findChild matches them exactly, and the tests below
	// reach input_send_btn and input_wgt by name.
	for (const char *name : {"title_wgt", "title_lb", "line", "msgs_wgt", "list_view",
				 "input_wgt", "input_wgt_content", "input_le"})
		EXPECT_TRUE(chat.findChild<QWidget *>(name)) << name;
	// With this policy the view emits customContextMenuRequested instead of handling the click
	// itself. MenuOf calls the slot directly, so it would not notice a changed policy.
	EXPECT_EQ(chat.ListView()->contextMenuPolicy(), Qt::CustomContextMenu);

	QSignalSpy opened(&chat, &ChatWgt::signal_show_suspension_interactive_dlg);
	open->click();
	EXPECT_EQ(opened.count(), 1);
}

TEST(DockedChat, RowsStopAt201AndTheOldestGoesFirst)
{
	ChatWgt chat;
	// The rows are numbered from 0, so "200" is the 201st and still fits. "201" pushes out "0",
	// which leaves "1" at row 0 and "201" at row 200.
	for (int i = 0; i < 200; ++i)
		chat.AppendMessage(Line(QString::number(i)));
	EXPECT_EQ(chat.Model()->rowCount(), 200);
	chat.AppendMessage(Line("200"));
	EXPECT_EQ(chat.Model()->rowCount(), 201);
	EXPECT_EQ(RowText(chat, 0), "0");
	chat.AppendMessage(Line("201"));
	EXPECT_EQ(chat.Model()->rowCount(), 201);
	EXPECT_EQ(RowText(chat, 0), "1");
	EXPECT_EQ(RowText(chat, 200), "201");
	// The item's own text stays empty because the message travels in the custom role.
	EXPECT_TRUE(chat.Model()->item(200)->text().isEmpty());

	chat.ScrollToBottom();
	EXPECT_EQ(chat.ListView()->currentIndex().row(), 200);
	chat.ClearMessages();
	EXPECT_EQ(chat.Model()->rowCount(), 0);
}

TEST(DockedChat, SendRulesOnAnInjectedClock)
{
	ChatWgt chat;
	uint32_t now = 10000;
	chat.SetTickSource([&now]() { return now; });
	QSignalSpy sent(&chat, &ChatWgt::signal_send_msg);
	// The clock is set before the key press, so the send rule reads the step's time. The lambda
	// given to SetTickSource holds now by reference and sees each change.
	auto press = [&](const QString &text, uint32_t at) {
		now = at;
		chat.InputLine()->setText(text);
		QTest::keyClick(chat.InputLine(), Qt::Key_Return);
	};
	// The steps run in order and build on each other. "<b>" goes out at 10000 and is refused at
	// 10499, 499 ms later; "<c>" goes out and becomes the last text, so "<b>" may follow at 10500.
	// At 11000 exactly 500 ms have passed and it is sent again; 11499 is 499 ms on and is refused.
	// The 40 Chinese characters take 120 bytes in UTF-8, so the limit counts characters. Past the
	// wrap, 500 - 0xfffffff0 in unsigned arithmetic is 16 + 500 = 516 ms.
	struct Step {
		const char *what;
		QString text;
		uint32_t at;
		bool sends;
	} steps[] = {
	    {"empty", "", 10000, false},
	    {"markup as typed", "<b>", 10000, true},
	    {"the same within 500 ms", "<b>", 10499, false},
	    {"one character changed", "<c>", 10499, true},
	    {"back to the first", "<b>", 10500, true},
	    {"the same after 500 ms", "<b>", 11000, true},
	    {"the same at 499 ms", "<b>", 11499, false},
	    {"40 characters", QString(40, QChar(0x4e2d)), 12000, true},
	    {"41 characters", QString(41, 'a'), 13000, false},
	    {"across the tick's wrap", "<b>", 0xfffffff0u, true},
	    {"the same after the wrap, 516 ms later", "<b>", 500, true},
	};
	int expected = 0;
	for (const Step &s : steps) {
		press(s.text, s.at);
		// A bool adds 0 or 1, so expected is the running total of signals. The check after it is
		// an ASSERT because one wrong step would shift the count for all later ones.
		expected += s.sends;
		ASSERT_EQ(sent.count(), expected) << s.what;
		if (s.sends) {
			EXPECT_TRUE(sent.last().at(0).toBool()) << s.what;
			EXPECT_EQ(sent.last().at(1).toString(), s.text) << s.what;
		}
		/* Only the main window clears the input, after the service took the text. */
		EXPECT_EQ(chat.InputLine()->text(), s.text) << s.what;
	}

	/* The button sends too. */
	now = 20000;
	// "x" differs from the last text sent, so the repeat rule cannot hold the click back.
	chat.InputLine()->setText("x");
	chat.findChild<QPushButton *>("input_send_btn")->click();
	EXPECT_EQ(sent.count(), expected + 1);
	chat.CleanInputText();
	EXPECT_TRUE(chat.InputLine()->text().isEmpty());
}

TEST(DockedChat, FortyOneCharactersGiveTheNoticeAtTheInputsTopEdge)
{
	QWidget anchor;
	anchor.resize(400, 300);
	// The toast is a singleton that outlives this test, while anchor is a local. The parent is
	// therefore set back to nullptr at the end, before anchor is destroyed.
	Toast::get_instance().UpdateParent(&anchor);
	ChatWgt chat;
	chat.move(100, 100);
	chat.show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&chat));
	chat.InputLine()->setText(QString(41, 'a'));
	chat.on_input_send_btn_clicked();
	QTest::qWait(50);
	ToastDlg *toast = Toast::get_instance().Dialog();
	ASSERT_TRUE(toast);
	EXPECT_TRUE(toast->isVisible());
	bool saysIt = false;
	for (QLabel *label : toast->findChildren<QLabel *>())
		saysIt |= label->text().contains(QString::fromUtf8("不能超过40个字符"));
	EXPECT_TRUE(saysIt);
	QWidget *input = chat.findChild<QWidget *>("input_wgt");
	// The middle of the input area's top edge in screen coordinates, to compare with the geometry
	// of the toast.
	const QPoint top = input->mapToGlobal(QPoint(input->width() / 2, 0));
	const QRect shown = toast->geometry();
	// QRect::bottom() is top + height - 1, the last row inside the rectangle; one more gives the
	// edge that must meet the input. The centre below may be one pixel off, because halving an odd
	// width rounds.
	EXPECT_EQ(shown.bottom() + 1, top.y());
	EXPECT_LE(std::abs(shown.center().x() - top.x()), 1);
	toast->hide();
	Toast::get_instance().UpdateParent(nullptr);
}

TEST(DockedChat, TheMenuOffersAtTAOnlyForViewersMessages)
{
	ChatWgt chat;
	IMMessage system = Line("notice");
	// Type and style are those of a viewer's message, so this flag alone takes "@TA" out of the
	// menu for the last row.
	system.is_sys_msg = true;
	chat.AppendMessage(Line(QStringLiteral("hi[/哈哈]")));
	chat.AppendMessage(Line("coloured", "VIDEVEDE_MSG"));
	chat.AppendMessage(Line("gift", "PAY_MSG"));
	chat.AppendMessage(Line("came in", "", "EnterRoom"));
	chat.AppendMessage(system);

	// With nothing selected no menu is made at all, which the null ContextMenu() confirms. This
	// has to come before the rows are tried.
	EXPECT_TRUE(MenuOf(chat, -1).isEmpty());
	EXPECT_FALSE(chat.ContextMenu());
	const QStringList all = {QString::fromUtf8("复制"), QString::fromUtf8("复制昵称"), "@TA"};
	const QStringList two = all.mid(0, 2);
	EXPECT_EQ(MenuOf(chat, 0), all);
	EXPECT_EQ(MenuOf(chat, 1), all);
	EXPECT_EQ(MenuOf(chat, 2), two);
	EXPECT_EQ(MenuOf(chat, 3), two);
	EXPECT_EQ(MenuOf(chat, 4), two);

	// The actions work on the current row, so it is chosen again after the menus above moved it to
	// row 4. The copy is the typed text with its emoji code, not the html.
	chat.ListView()->setCurrentIndex(chat.Model()->index(0, 0));
	Action(chat, QString::fromUtf8("复制"))->trigger();
	EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("hi[/哈哈]"));
	Action(chat, QString::fromUtf8("复制昵称"))->trigger();
	EXPECT_EQ(QApplication::clipboard()->text(), "Ann");
	// Text already in the input shows that "@TA" replaces it rather than adding to it.
	chat.InputLine()->setText("typed");
	Action(chat, "@TA")->trigger();
	EXPECT_EQ(chat.InputLine()->text(), "@Ann ");
}

TEST(DockedChat, TheSeamAnswersThroughTheChat)
{
	// Installs the real panels in the shared slot; the nullptr at the end takes them out again so
	// that later tests do not inherit them.
	InstallRoomPanels();
	RoomPanelsSeam &seam = RoomPanelsSeamSlot::Get();
	QWidget column;
	QWidget *created = seam.CreateChatWgt(&column);
	auto *chat = qobject_cast<ChatWgt *>(created);
	ASSERT_TRUE(chat);
	IMMessage item;
	item.nick = "Bo";
	item.type = "Message";
	item.style = "NORMAL_MSG";
	item.text = "a<b";
	// The width and font size given here must come back in the html and in item_size. The height
	// is left at 0.
	seam.BuildMessageHtml(2, item, 300, 15);
	EXPECT_TRUE(item.html.contains("font-size:15pt"));
	EXPECT_TRUE(item.html.contains("a&lt;b"));
	EXPECT_EQ(item.item_size, QSize(300, 0));
	seam.ChatAppendMessage(created, item);
	EXPECT_EQ(chat->Model()->rowCount(), 1);
	seam.ChatScrollToBottom(created);
	EXPECT_EQ(chat->ListView()->currentIndex().row(), 0);
	seam.ChatSetAtTA(created, "Bo");
	EXPECT_EQ(chat->InputLine()->text(), "@Bo ");
	seam.ChatCleanInputText(created);
	EXPECT_TRUE(chat->InputLine()->text().isEmpty());
	seam.ChatClearMessages(created);
	EXPECT_EQ(chat->Model()->rowCount(), 0);
	/* A widget that is not the chat is left alone. */
	seam.ChatAppendMessage(&column, item);
	RoomPanelsSeamSlot::Install(nullptr);
}
