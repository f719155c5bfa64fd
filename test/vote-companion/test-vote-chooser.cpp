/* The gift chooser offscreen: its frame per vote mode, the lists and their preselection,
 * the ticket price, OK and cancel with the gift buttons and the usage reports, an empty
 * gift map, and counting while it is open. */
#include "gifts-fixture.h"
#include "products-selector.h"

#include <QComboBox>
#include <QPushButton>

using namespace taviplug;

namespace
{

/* Gifts of the map: id, name, price (pictures in the head folder). */
void AddGifts(taviPlugInVote &v, const std::string &folder,
	      std::initializer_list<std::tuple<const char *, const char *, int>> gifts)
{
	for (const auto &[id, name, price] : gifts)
		v.AddProduct(id, QString::fromUtf8(name), "", folder, price);
}

QStringList Items(QComboBox *list)
{
	QStringList items;
	for (int i = 0; i < list->count(); i++)
		items << list->itemText(i);
	return items;
}

/* Runs the chooser from team n's gift button; act gets it before it closes itself or not. */
void RunChooser(taviPlugInVote &v, ModalGuard &guard, std::function<void(productsSelector *)> act)
{
	guard.inspect = [act, &guard](QDialog *box) {
		/* Clearing inspect ends this closure: what it holds is taken out first. */
		const auto run = act;
		ModalGuard &g = guard;
		g.inspect = nullptr;
		run(qobject_cast<productsSelector *>(box));
	};
	v.GiftButton(1)->click();
}

} // namespace

TEST_F(GiftsTest, ChooserFramePerMode)
{
	const std::pair<int, int> widths[] = {{2, 383}, {3, 551}, {4, 722}, {5, 893}, {6, 1064}};
	for (const auto &[mode, width] : widths) {
		auto v = MakeVote(quiet.Url(), 1, mode);
		productsSelector chooser(v.get());
		EXPECT_EQ(chooser.Frame()->size(), QSize(width, 493)) << mode;
		for (int n = 1; n <= 6; n++)
			EXPECT_EQ(chooser.GiftList(n)->parentWidget()->isHidden(), n > mode)
			    << mode << " " << n;
	}
}

TEST_F(GiftsTest, ChooserListsAndTicketPrice)
{
	auto v = MakeVote(quiet.Url(), 1, 4);
	const std::string folder = HeadDir();
	AddGifts(*v, folder,
		 {{"1534398079281", "玫瑰", 9}, {"1450928358", "金话筒", 19},
		  {"five", "五", 5}, {"one", "一", 1}, {"1441528747", "棒棒糖", 99}});
	/* Teams 1 to 4 keep their default ids: 9, 19, (not in the map: 1), 99. */
	v->Teams()[1].product.price = 9;
	v->Teams()[2].product.price = 19;
	v->Teams()[3].product.price = 9;
	v->Teams()[4].product.price = 99;
	productsSelector chooser(v.get());
	const QStringList sorted = {QString::fromUtf8("一\r(1Tavi币)"),
				    QString::fromUtf8("五\r(5Tavi币)"),
				    QString::fromUtf8("玫瑰\r(9Tavi币)"),
				    QString::fromUtf8("金话筒\r(19Tavi币)"),
				    QString::fromUtf8("棒棒糖\r(99Tavi币)")};
	for (int n = 1; n <= 6; n++)
		EXPECT_EQ(Items(chooser.GiftList(n)), sorted) << n;
	EXPECT_EQ(chooser.GiftList(1)->currentText(), sorted[2]);
	EXPECT_EQ(chooser.GiftList(2)->currentText(), sorted[3]);
	EXPECT_EQ(chooser.GiftList(3)->currentText(), sorted[0]); /* not in the map */
	EXPECT_EQ(chooser.GiftList(4)->currentText(), sorted[4]);
	EXPECT_EQ(chooser.TicketPriceLabel()->text(), QString::fromUtf8("当前票价 9 Tavi币"));
	chooser.GiftList(4)->setCurrentIndex(1);
	EXPECT_EQ(chooser.TicketPriceLabel()->text(), QString::fromUtf8("当前票价 5 Tavi币"));
	EXPECT_NE(chooser.PictureLabel(4)->styleSheet().indexOf(
		      QString::fromStdString(folder + "/five.png")),
		  -1);

	/* Two teams: teams 3 to 6 play no part. */
	v->on_mode_clicked(2);
	int32_t prices[6] = {9, 19, 1, 1, 1, 1};
	chooser.UpdateTicketPrice(prices);
	EXPECT_EQ(chooser.TicketPriceLabel()->text(), QString::fromUtf8("当前票价 9 Tavi币"));
	/* Six teams: a 1-coin gift for team 6. */
	v->on_mode_clicked(6);
	int32_t six[6] = {9, 19, 9, 99, 5, 5};
	chooser.GiftList(6)->setCurrentIndex(4);
	chooser.UpdateTicketPrice(six);
	EXPECT_EQ(chooser.TicketPriceLabel()->text(), QString::fromUtf8("当前票价 5 Tavi币"));
	chooser.GiftList(6)->setCurrentIndex(0);
	EXPECT_EQ(chooser.TicketPriceLabel()->text(), QString::fromUtf8("当前票价 1 Tavi币"));
}

TEST_F(GiftsTest, ChooserOkGivesGiftsAndReports)
{
	auto v = MakeVote(quiet.Url(), 1, 4);
	v->on_auth_message("100", "900", "session-1"); /* unscripted: the box, no gifts */
	guard.seen.clear();
	const std::string folder = HeadDir();
	/* Two gifts with the same text: the first in map order wins. */
	AddGifts(*v, folder, {{"b-twin", "双", 3}, {"a-twin", "双", 3}, {"big", "大", 50}});
	ASSERT_TRUE(ls().clear_journal());
	RunChooser(*v, guard, [](productsSelector *c) {
		ASSERT_NE(c, nullptr);
		c->GiftList(2)->setCurrentIndex(2);
		c->OkButton()->click();
	});
	/* Team 1's default is not in the map: it gets the cheapest, the first twin. */
	EXPECT_EQ(v->Teams()[1].product_id, "a-twin");
	EXPECT_EQ(v->Teams()[2].product_id, "big");
	EXPECT_EQ(v->Teams()[2].product.price, 50);
	EXPECT_EQ(v->Teams()[2].product.picture_folder, folder);
	EXPECT_EQ(v->Teams()[6].product_id, "a-twin"); /* hidden teams too */
	EXPECT_NE(v->GiftButton(2)->styleSheet().indexOf(
		      QString::fromStdString(folder + "/big.png")),
		  -1);
	ASSERT_TRUE(ls().wait_journal(6));
	const auto reports = Requests("/zub/log/dot");
	ASSERT_EQ(reports.size(), 6u);
	for (const StandInRequest &r : reports)
		EXPECT_EQ(r.target, "/zub/log/dot?sessionid=session-1&action_name=live_zub_"
				    "interactive_gameplay&button=13&tavi_id=100&room_id=900");
	/* The chooser went with its closing. */
	process_events_until([] { return false; }, 50);
	EXPECT_TRUE(v->findChildren<productsSelector *>().isEmpty());
}

TEST_F(GiftsTest, ChooserCancelChangesNothing)
{
	auto v = MakeVote(quiet.Url(), 1, 2);
	AddGifts(*v, HeadDir(), {{"x", "X", 3}, {"y", "Y", 4}});
	const QString style = v->GiftButton(1)->styleSheet();
	ASSERT_TRUE(ls().clear_journal());
	RunChooser(*v, guard, [](productsSelector *c) {
		c->GiftList(1)->setCurrentIndex(1);
		c->GiftList(2)->setCurrentIndex(1);
		c->on_cancel_clicked();
	});
	EXPECT_EQ(v->Teams()[1].product_id, "1534398079281");
	EXPECT_EQ(v->Teams()[2].product_id, "1450928358");
	EXPECT_EQ(v->GiftButton(1)->styleSheet(), style);
	process_events_until([] { return false; }, 100);
	EXPECT_TRUE(Requests("/zub/log/dot").empty());
}

TEST_F(GiftsTest, ChooserWithAnEmptyMapStillReports)
{
	auto v = MakeVote(quiet.Url(), 1, 2);
	ASSERT_TRUE(ls().clear_journal());
	RunChooser(*v, guard, [](productsSelector *c) {
		EXPECT_EQ(c->GiftList(1)->count(), 0);
		c->OkButton()->click();
	});
	for (int n = 1; n <= 6; n++)
		EXPECT_EQ(v->Teams()[n].product_id, DefaultGiftOfTeam(n).id);
	ASSERT_TRUE(ls().wait_journal(6));
	EXPECT_EQ(Requests("/zub/log/dot").size(), 6u);
}

TEST_F(GiftsTest, CountingGoesOnWhileTheChooserIsOpen)
{
	auto v = MakeVote(quiet.Url(), 1, 2);
	AddGifts(*v, HeadDir(), {{"z", "Z", 1}});
	ASSERT_TRUE(process_events_until([&] { return !quiet.sockets.empty(); }));
	RunChooser(*v, guard, [&](productsSelector *c) {
		c->GiftList(1)->setCurrentIndex(0);
		quiet.sockets[0]->sendTextMessage(QString::fromStdString(
		    Group("open", GiftUnit("1534398079281") + "," + GiftUnit("z"))));
		ASSERT_TRUE(process_events_until([&] { return v->Teams()[1].tickets == 1; }));
		EXPECT_EQ(v->Teams()[1].product_id, "1534398079281");
		c->OkButton()->click();
	});
	EXPECT_EQ(v->Teams()[1].product_id, "z");
	EXPECT_EQ(v->Teams()[1].tickets, 1);
}
