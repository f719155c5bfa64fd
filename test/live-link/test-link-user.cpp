/* The link applicants popup against the live-service stand-in: rows from the wait list
 * (linked first, one set after two refreshes in a row, none without a head-image folder),
 * head images that arrive after a clearing reach no row, and the buttons' requests with
 * the escaped error reminder. */
#include "co-host-fixture.h"

#include "download-thread.h"
#include "link-user.h"
#include "link-service-calls.h"
#include "widget-test.h"
#include "wnd-remind.h"

#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest/QTest>

#include <stdlib.h>

namespace
{

std::string Entry(const std::string &id, const std::string &nick, int position = 0)
{
	return "{" +
	       (position ? "\"positionIndex\":" + std::to_string(position) + "," : std::string()) +
	       "\"agora_taviid\":\"" + id + "\",\"avatar\":\"av" + id + "\",\"nickname\":\"" +
	       nick + "\"}";
}

class LinkUser : public CoHostTest
{
      protected:
	void SetUp() override
	{
		CoHostTest::SetUp();
		setenv("TAVI_CONFIG_ROOT", root.path().toUtf8().constData(), 1);
		tasks.clear();
		SetLinkUserDownloadHook([this](const DownloadThreadTask &task) {
			tasks.push_back(task);
			return true;
		});
		script("/m/zubpage/waitList", "{\"ec\":0,\"em\":\"\",\"data\":{\"linked_list\":[" +
						  Entry("4001", "l1", 1) + "," +
						  Entry("4002", "l2", 2) + "],\"wait_list\":[" +
						  Entry("5001", "w1") + "," +
						  Entry("5002", "<b>w2</b>") + "]}}");
	}
	void TearDown() override { SetLinkUserDownloadHook(nullptr); }
	/* Waits for the link requests under way, then runs the slots they queued. */
	static void Settle()
	{
		EXPECT_TRUE(QTest::qWaitFor([] { return LinkRequestsUnderWay() == 0; }, 20000));
		for (int i = 0; i < 5; i++)
			QCoreApplication::processEvents();
	}
	static std::vector<std::string> Rows(CWndLinkUser &popup)
	{
		std::vector<std::string> rows;
		for (int i = 0; i < popup.List()->count(); i++) {
			auto *row = qobject_cast<CWndLinkUserItem *>(
			    popup.List()->itemWidget(popup.List()->item(i)));
			rows.push_back(row->UserId().toStdString() +
				       (row->Agree() ? ":agree" : ":linked"));
		}
		return rows;
	}
	static CWndLinkUserItem *Row(CWndLinkUser &popup, int i)
	{
		return qobject_cast<CWndLinkUserItem *>(
		    popup.List()->itemWidget(popup.List()->item(i)));
	}
	QTemporaryDir root;
	std::vector<DownloadThreadTask> tasks;
};

const std::vector<std::string> kRows = {"4001:linked", "4002:linked", "5001:agree", "5002:agree"};

} // namespace

TEST_F(LinkUser, RowsFromTheWaitListLinkedFirst)
{
	CWndLinkUser popup(nullptr);
	Settle();
	EXPECT_EQ(Rows(popup), kRows);
	EXPECT_EQ(popup.size(), QSize(243, 308));
	popup.updateLinkTree();
	popup.updateLinkTree();
	Settle();
	EXPECT_EQ(Rows(popup), kRows) << "two refreshes in a row leave one set";

	QLabel *name = Row(popup, 3)->findChildren<QLabel *>().at(1);
	EXPECT_EQ(name->textFormat(), Qt::PlainText);
	EXPECT_EQ(name->text(), "<b>w2</b>");
	EXPECT_EQ(Row(popup, 0)->findChild<QToolButton *>()->text(), QString::fromUtf8("断开"));
	EXPECT_EQ(Row(popup, 2)->findChild<QToolButton *>()->text(), QString::fromUtf8("同意"));

	/* Each row's download: the image host's avatar URL into the head folder. */
	ASSERT_FALSE(tasks.empty());
	EXPECT_TRUE(tasks[0].file_path.endsWith("/tavi/head/4001.jpg"))
	    << tasks[0].file_path.toStdString();
	EXPECT_TRUE(tasks[0].url.startsWith("https://") &&
		    tasks[0].url.endsWith("/album/av/40/av4001_S.jpg"))
	    << tasks[0].url.toStdString();
	EXPECT_EQ(tasks[0].suffix, ".png");
}

TEST_F(LinkUser, NoHeadImageFolderNoRow)
{
	setenv("TAVI_CONFIG_ROOT", "/dev/null/no-root", 1);
	CWndLinkUser popup(nullptr);
	Settle();
	EXPECT_EQ(popup.List()->count(), 0);
	EXPECT_TRUE(tasks.empty());
}

TEST_F(LinkUser, HeadImageAfterAClearingReachesNoRow)
{
	CWndLinkUser popup(nullptr);
	Settle();
	ASSERT_EQ(tasks.size(), 4u);
	const std::vector<DownloadThreadTask> before = tasks;

	/* One image is applied while its row lives. */
	before[0].callback(before[0], true);
	Settle();
	QLabel *head = Row(popup, 0)->findChild<QLabel *>();
	EXPECT_TRUE(head->styleSheet().startsWith("border-image: url("))
	    << head->styleSheet().toStdString();

	/* Held back until after a clearing: passes the first check, then the rows go. */
	before[1].callback(before[1], true);
	popup.clearlinkedList();
	popup.updateLinkTree();
	Settle();
	before[2].callback(before[2], true);
	Settle();
	for (int i = 0; i < popup.List()->count(); i++)
		EXPECT_TRUE(Row(popup, i)->findChild<QLabel *>()->styleSheet().isEmpty()) << i;
	/* A failed download applies nothing. */
	tasks.back().callback(tasks.back(), false);
	Settle();
	EXPECT_TRUE(Row(popup, 3)->findChild<QLabel *>()->styleSheet().isEmpty());
}

TEST_F(LinkUser, ButtonsSendTheirSequences)
{
	CWndLinkUser popup(nullptr);
	Settle();
	popup.show();

	ASSERT_TRUE(service().clear_journal());
	QTest::mouseClick(Row(popup, 2)->findChild<QToolButton *>(), Qt::LeftButton);
	Settle();
	std::vector<std::string> paths;
	for (const std::string &t : targets())
		paths.push_back(path_of(t));
	EXPECT_EQ(paths,
		  (std::vector<std::string>{"/ext/report/getXorTaviid", "/zub/link/confirm"}));

	script("/m/zubpage/orderSlaveOut", "{\"ec\":60102,\"em\":\"gone\"}");
	ASSERT_TRUE(service().clear_journal());
	QTest::mouseClick(Row(popup, 0)->findChild<QToolButton *>(), Qt::LeftButton);
	Settle();
	paths.clear();
	for (const std::string &t : targets())
		paths.push_back(path_of(t));
	EXPECT_EQ(paths,
		  (std::vector<std::string>{"/ext/report/getXorTaviid", "/m/zubpage/orderSlaveOut",
					    "/m/zubpage/close"}));

	/* A refused confirmation: the service's text, escaped, in the "错误" reminder. */
	script("/zub/link/confirm", "{\"ec\":5,\"em\":\"<b>full</b>\"}");
	QString shown;
	widgettest::answer_next_modal([&shown](QWidget *box) {
		for (QLabel *label : box->findChildren<QLabel *>())
			shown += label->text() + "|";
		box->close();
	});
	QTest::mouseClick(Row(popup, 3)->findChild<QToolButton *>(), Qt::LeftButton);
	Settle();
	EXPECT_TRUE(shown.contains(QString::fromUtf8("错误"))) << shown.toStdString();
	EXPECT_TRUE(shown.contains("&lt;b&gt;full&lt;/b&gt;")) << shown.toStdString();

	/* An empty text shows nothing. */
	script("/zub/link/confirm", "{\"ec\":5,\"em\":\"\"}");
	QTest::mouseClick(Row(popup, 3)->findChild<QToolButton *>(), Qt::LeftButton);
	Settle();
	EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}
