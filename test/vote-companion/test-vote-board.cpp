/* The vote companion's window without the studio: start-up values, the settings object,
 * counting of gifts, chat keywords and manual tickets, the count-down, the question
 * colour, and every row of the message dispatch. */
#include "companion-fixture.h"
#include "plug-link.h"
#include "plug-settings.h"
#include "vote-counting.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace taviplug;

namespace
{

// Each test gets its own server, and a window made in a test body is destroyed before this member,
// so the link's far end outlives the window.
class VoteBoard : public ::testing::Test
{
      protected:
	QuietServer server;
};

// Teams are numbered from 1, so n is the team number and not an index from 0.
int Price(taviPlugInVote &v, int n)
{
	return v.Teams()[n].product.price;
}

// The first price goes to team 1, so {9, 19, 9, 5} sets teams 1 to 4. Teams past the end of the
// list keep the price they had.
void SetPrices(taviPlugInVote &v, std::initializer_list<int> prices)
{
	int n = 1;
	for (int p : prices)
		v.Teams()[n++].product.price = p;
}

} // namespace

TEST_F(VoteBoard, StartUpValues)
{
	{
		// The count-down runs from the start here: 100 seconds are 1 minute and 40 seconds, the
		// label text expected below.
		auto v = MakeVote(server.Url(), 1, 4, 0xFFFFFF, 1, 100);
		EXPECT_EQ(v->Settings().GetInt("voteType"), 1);
		EXPECT_EQ(v->Settings().GetInt("voteMode"), 4);
		// Cards exist for all six teams in every mode; mode 4 hides only those of teams 5 and 6.
		for (int n = 1; n <= 6; n++)
			EXPECT_EQ(v->TeamCard(n)->isHidden(), n > 4) << n;
		EXPECT_FALSE(v->GiftButton(1)->isHidden());
		EXPECT_NE(v->QuestionEdit()->styleSheet().indexOf("rgba(255,255,255,1)"), -1);
		EXPECT_FALSE(v->CountDownLabel()->isHidden());
		EXPECT_TRUE(v->CountDownRunning());
		EXPECT_EQ(v->CountDownLabel()->text(), QString::fromUtf8("倒计时 01分40秒"));
		EXPECT_EQ(v->size(), QSize(774, 110));
		EXPECT_EQ(v->pos(), QPoint(5, 40));
		EXPECT_EQ(v->Settings().GetInt("noteInfo"), 0);
	}
	{
		// Without the optional arguments the question is black and no count-down runs. Type 2 also
		// hides the gift buttons.
		auto v = MakeVote(server.Url(), 2, 3);
		EXPECT_EQ(v->Settings().GetInt("voteType"), 2);
		for (int n = 1; n <= 6; n++)
			EXPECT_EQ(v->TeamCard(n)->isHidden(), n > 3) << n;
		EXPECT_TRUE(v->GiftButton(1)->isHidden());
		EXPECT_NE(v->QuestionEdit()->styleSheet().indexOf("rgba(0,0,0,1)"), -1);
		EXPECT_TRUE(v->CountDownLabel()->isHidden());
		EXPECT_FALSE(v->CountDownRunning());
	}
	/* A missing argument counts as 0, like a non-numeric one. */
	const std::pair<const char *, int> args[] = {{"x", 0},   {nullptr, 0}, {" 12a", 12},
						     {"-3", -3}, {"+7", 7},    {"", 0}};
	// " 12a" gives 12: leading space is skipped and reading stops at the first character that is
	// no digit. The null pointer is replaced before printing, since streaming it is undefined.
	for (const auto &a : args)
		EXPECT_EQ(ArgumentValue(a.first), a.second) << (a.first ? a.first : "null");
}

TEST(PlugSettings, IgnoresLetterCaseAndLoadsOnce)
{
	CPlugSettings s;
	EXPECT_EQ(s.GetInt("voteType"), 0);
	s.SetInt("voteType", 3); /* nothing loaded yet: nowhere to keep it */
	EXPECT_EQ(s.GetInt("voteType"), 0);
	s.Load();
	s.SetInt("voteType", 2);
	EXPECT_EQ(s.GetInt("VOTETYPE"), 2);
	// Another spelling of the key must overwrite the same entry; a second entry would leave the
	// old 2 to be found.
	s.SetInt("VoteType", 5);
	EXPECT_EQ(s.GetInt("votetype"), 5);
	// Text that is no number reads as 0 through GetInt, the same result as a missing key.
	s.SetString("noteInfo", "x");
	EXPECT_EQ(s.GetInt("noteInfo"), 0);
	// A second Load must not throw away what was set since the first one: the 5 stays.
	s.Load();
	EXPECT_EQ(s.GetInt("voteType"), 5);
	EXPECT_EQ(s.GetInt("missing"), 0);
}

TEST_F(VoteBoard, GiftCounting)
{
	struct Case {
		const char *what;
		int mode;
		std::vector<int> prices;
		std::string gift;
		std::string count;
		std::vector<int> tickets; /* teams 1..mode after the gift */
	};
	// A gift is worth its team's price divided by the unit price, rounded to the nearest whole
	// ticket. At unit 5, 19 coins are 3.8 and give 4, and 9 coins are 1.8 and give 2; at unit 9,
	// 19 coins are 2.1 and give 2. The row with an empty count expects 99 tickets, the same as one
	// gift.
	const Case cases[] = {
	    {"default gifts: 99 coins at unit 1, twice", 2, {}, "1450928358", "2", {0, 198}},
	    {"unit 9: a 9-coin gift", 2, {9, 19}, "1534398079281", "1", {1, 0}},
	    {"unit 9: a 19-coin gift", 2, {9, 19}, "1450928358", "1", {0, 2}},
	    {"unit 5 with a 0 price: 19 coins", 4, {9, 0, 19, 5}, "1600063924343", "1",
	     {0, 0, 4, 0}},
	    {"unit 5 with a 0 price: 9 coins", 4, {9, 0, 19, 5}, "1534398079281", "1",
	     {2, 0, 0, 0}},
	    {"no buyCount counts one", 2, {}, "1450928358", "", {0, 99}},
	    {"unit price 0 counts buyTimes", 2, {0, 5}, "1450928358", "3", {0, 3}},
	    {"large buyCount in 64 bits", 2, {1, 99}, "1450928358", "2147483647",
	     {0, (int)0}},
	    {"buyCount below 1 counts nothing", 2, {}, "1450928358", "-5", {0, 0}},
	};
	for (const Case &c : cases) {
		// A new window per row starts with no tickets and no remembered message ids, so "m1" can
		// serve every row without being dropped as a repeat.
		auto v = MakeVote(server.Url(), 1, c.mode);
		// A row without prices keeps the default ones. The row's index starts at 0 and the team
		// number at 1, hence the added 1.
		if (!c.prices.empty())
			for (size_t i = 0; i < c.prices.size(); i++)
				v->Teams()[int(i) + 1].product.price = c.prices[i];
		Dispatch(*v, Group("m1", GiftUnit(c.gift, c.count)));
		// The expected 99 * 2147483647 = 212600881053 does not fit the int of the table, so this
		// row is checked here and its tickets entry is not used. The label is checked too, since
		// the number must also stay whole on its way to the text.
		if (c.count == "2147483647") {
			EXPECT_EQ(v->Teams()[2].tickets, 99LL * 2147483647LL) << c.what;
			EXPECT_EQ(Tickets(*v, 2), QString::fromUtf8("212600881053票")) << c.what;
			continue;
		}
		for (size_t i = 0; i < c.tickets.size(); i++)
			EXPECT_EQ(v->Teams()[int(i) + 1].tickets, c.tickets[i])
			    << c.what << " team " << i + 1;
	}
}

TEST_F(VoteBoard, GiftForTwoTeamsAndHiddenTeams)
{
	// Mode 2 shows teams 1 and 2 only, but the other teams keep their gifts and go on counting
	// them.
	auto v = MakeVote(server.Url(), 1, 2);
	/* Team 1 counts the microphone too, at its own price of 1 coin. */
	v->Teams()[1].product_id = "1450928358";
	v->on_gift_message("n", "1450927910", 1); /* team 6's gift, hidden */
	// One gift counts for every team that has its id, each at its own price: 1 ticket for team 1
	// and 99 for team 2.
	v->on_gift_message("n", "1450928358", 1);
	EXPECT_EQ(v->Teams()[1].tickets, 1);
	EXPECT_EQ(v->Teams()[2].tickets, 99);
	EXPECT_EQ(v->Teams()[6].tickets, 1);
	EXPECT_EQ(Tickets(*v, 6), QString::fromUtf8("1票"));
	/* Not a gift vote: nothing. */
	v->on_type_clicked(2);
	v->on_gift_message("n", "1450928358", 1);
	EXPECT_EQ(v->Teams()[2].tickets, 99);
	// Changing the vote type leaves the team's gift price as it was.
	EXPECT_EQ(Price(*v, 2), 99);
}

TEST_F(VoteBoard, KeywordCounting)
{
	auto v = MakeVote(server.Url(), 2, 2);
	// Setting the text is enough: the team's keyword follows the edit field at once, with no
	// further confirmation.
	v->KeywordEdit(1)->setText("A");
	EXPECT_EQ(v->Teams()[1].keyword, "A");
	// A text must equal the keyword exactly. Another letter case or a trailing space gives no
	// ticket.
	const std::pair<const char *, int> texts[] = {{"A", 1}, {"a", 0}, {"A ", 0}};
	int64_t total = 0;
	for (const auto &t : texts) {
		// The text is part of the message id, so the three ids differ and none is dropped as a
		// repeat.
		Dispatch(*v, Group(std::string("k") + t.first, ChatUnit(t.first)));
		total += t.second;
		EXPECT_EQ(v->Teams()[1].tickets, total) << t.first;
	}
	/* Team 2's empty keyword matches only an empty text. */
	EXPECT_EQ(v->Teams()[2].tickets, 0);
	v->on_text_message("n", "");
	EXPECT_EQ(v->Teams()[2].tickets, 1);
	/* Not a message vote: nothing. */
	v->on_type_clicked(1);
	v->on_text_message("n", "A");
	EXPECT_EQ(v->Teams()[1].tickets, 1);
}

TEST_F(VoteBoard, ManualTicketsAndClear)
{
	auto v = MakeVote(server.Url(), 1, 2);
	// The first argument chooses between adding and taking away, the second is the team and the
	// third the number of tickets.
	v->on_update_packets_clicked(true, 1, 5);
	EXPECT_EQ(Tickets(*v, 1), QString::fromUtf8("5票"));
	v->on_update_packets_clicked(false, 1, 3);
	EXPECT_EQ(v->Teams()[1].tickets, 2);
	// Taking 9 from 2 stops at 0 and does not go down to -7.
	v->on_update_packets_clicked(false, 1, 9);
	EXPECT_EQ(v->Teams()[1].tickets, 0);
	EXPECT_EQ(Tickets(*v, 1), QString::fromUtf8("0票"));
	// Team numbers outside 1 to 6 are ignored; the loop below shows that no real team received the
	// tickets.
	for (int team : {-1, 0, 7})
		v->on_update_packets_clicked(true, team, 5);
	for (int n = 1; n <= 6; n++)
		EXPECT_EQ(v->Teams()[n].tickets, 0);
	v->on_update_packets_clicked(true, 2, 4);
	// Team 5 is hidden in mode 2. It gets tickets so that the clearing is seen to reach hidden
	// teams as well.
	v->on_update_packets_clicked(true, 5, 4);
	v->on_clear_tickets_clicked();
	for (int n = 1; n <= 6; n++) {
		EXPECT_EQ(v->Teams()[n].tickets, 0);
		EXPECT_EQ(Tickets(*v, n), QString::fromUtf8("0票"));
	}
}

TEST_F(VoteBoard, CountDown)
{
	// Minutes are not carried into hours, so 3600 seconds show as 60 minutes. Both parts are
	// padded to two digits, as with 9 seconds.
	const std::pair<uint32_t, const char *> texts[] = {
	    {100, "倒计时 01分40秒"}, {3600, "倒计时 60分00秒"}, {0, "倒计时 00分00秒"},
	    {9, "倒计时 00分09秒"},   {610, "倒计时 10分10秒"}};
	for (const auto &t : texts)
		EXPECT_EQ(CountDownText(t.first), QString::fromUtf8(t.second));

	auto v = MakeVote(server.Url(), 1, 2);
	// A length of 0 still starts the count-down; it is the first tick that ends it.
	v->on_start_time_clicked(0);
	EXPECT_TRUE(v->CountDownRunning());
	EXPECT_EQ(v->CountDownLabel()->text(), QString::fromUtf8("倒计时 00分00秒"));
	// The tick is called directly, so the steps need no real seconds to pass.
	v->on_timer_event();
	EXPECT_FALSE(v->CountDownRunning());
	EXPECT_EQ(v->CountDownLabel()->text(), QString::fromUtf8("倒计时 00分00秒"));

	// Two seconds take three ticks: the first goes to 1, the second to 0, and the third finds 0
	// and stops, as in the zero case above.
	v->on_start_time_clicked(2);
	EXPECT_EQ(v->Settings().GetInt("times"), 2);
	EXPECT_EQ(v->Settings().GetInt("times_start"), 1);
	v->on_timer_event();
	EXPECT_EQ(v->CountDownLabel()->text(), QString::fromUtf8("倒计时 00分01秒"));
	v->on_timer_event();
	v->on_timer_event();
	EXPECT_FALSE(v->CountDownRunning());

	/* A negative length counts as 0. */
	v->on_start_time_clicked(-5);
	EXPECT_EQ(v->Remaining(), 0);
	EXPECT_EQ(v->CountDownLabel()->text(), QString::fromUtf8("倒计时 00分00秒"));

	v->on_stop_time_clicked();
	EXPECT_FALSE(v->CountDownRunning());
	EXPECT_TRUE(v->CountDownLabel()->isHidden());
	EXPECT_EQ(v->Settings().GetInt("times_start"), 0);
}

TEST_F(VoteBoard, ModeChangeKeepsCardsAndChangesUnitPrice)
{
	auto v = MakeVote(server.Url(), 1, 4);
	// In mode 4 the lowest price is team 4's 5 coins, so it is the unit.
	SetPrices(*v, {9, 19, 9, 5});
	v->on_gift_message("n", "1450928358", 1); /* 19 at unit 5 */
	EXPECT_EQ(v->Teams()[2].tickets, 4);
	// Mode 2 leaves only the prices 9 and 19 for the unit, although the four cards stay visible
	// when the mode changes in a running window.
	v->on_mode_clicked(2);
	for (int n = 1; n <= 4; n++)
		EXPECT_FALSE(v->TeamCard(n)->isHidden()) << n;
	v->on_gift_message("n", "1450928358", 1); /* 19 at unit 9 */
	// The 4 earlier tickets are not worked out again for the new unit: 19 / 9 rounds to 2, and 4 +
	// 2 is 6.
	EXPECT_EQ(v->Teams()[2].tickets, 6);
}

TEST_F(VoteBoard, QuestionColour)
{
	// The colour is read as red, green and blue from the high byte down: 0x10, 0x20 and 0x30 are
	// 16, 32 and 48.
	auto v = MakeVote(server.Url(), 1, 2, 0x102030);
	const QString before = v->QuestionEdit()->styleSheet();
	EXPECT_NE(before.indexOf("rgba(16,32,48,1)"), -1);
	// A colour of 0 changes nothing, neither the style nor the stored setting.
	v->on_node_clicked(0);
	EXPECT_EQ(v->QuestionEdit()->styleSheet(), before);
	EXPECT_EQ(v->Settings().GetInt("noteColor"), 0x102030);
	v->on_node_clicked(0x7FABCDEF); /* bits above 23 play no part */
	EXPECT_NE(v->QuestionEdit()->styleSheet().indexOf("rgba(171,205,239,1)"), -1);
	// The style sheet is written anew with each colour, so the font has to be in it again.
	EXPECT_NE(v->QuestionEdit()->styleSheet().indexOf(QString::fromUtf8("黑体")), -1);
	EXPECT_EQ(v->Settings().GetInt("noteColor"), 0xABCDEF);
}

TEST_F(VoteBoard, DispatchCommands)
{
	auto v = MakeVote(server.Url(), 1, 2);
	// The check runs right after its message has been dispatched, on the same window.
	struct Row {
		std::string json;
		std::function<bool(taviPlugInVote &)> holds;
	};
	// All rows share one window and build on each other, so their order matters. For example, the
	// 3 tickets of the "Plug_clear" row are the 5 added minus the 2 taken away, and the row shows
	// that the command's value is compared with its letter case. The key "TYPE" in the next row is
	// still found.
	const Row rows[] = {
	    {R"({"type":"plug_start","Message.Control.data":{"plug_type":2,"plug_mode":5}})",
	     [](taviPlugInVote &w) {
		     return w.Settings().GetInt("voteType") == 2 &&
			    w.Settings().GetInt("voteMode") == 5;
	     }},
	    {R"({"type":"plug_start","Message.Control.data":{}})",
	     [](taviPlugInVote &w) {
		     // Missing fields count as 1; the 2 and 5 of the row before are not kept.
		     return w.Settings().GetInt("voteType") == 1 &&
			    w.Settings().GetInt("voteMode") == 1;
	     }},
	    {R"({"type":"plug_start"})",
	     [](taviPlugInVote &w) { return w.Settings().GetInt("voteType") == 1; }},
	    {R"({"type":"plug_timer_start","Message.Control.data":{}})",
	     [](taviPlugInVote &w) { return w.CountDownRunning() && w.Remaining() == 100; }},
	    {R"({"type":"plug_timer_stop"})",
	     [](taviPlugInVote &w) { return !w.CountDownRunning(); }},
	    {R"({"type":"plug_timer_start"})",
	     [](taviPlugInVote &w) { return !w.CountDownRunning(); }},
	    {R"({"type":"plug_timer_start","Message.Control.data":{"max_time":30}})",
	     [](taviPlugInVote &w) { return w.Remaining() == 30; }},
	    {R"({"type":"plug_add_packets","Message.Control.data":{"teams":2,"packets":5}})",
	     [](taviPlugInVote &w) { return w.Teams()[2].tickets == 5; }},
	    {R"({"type":"plug_add_packets","Message.Control.data":{"packets":5}})",
	     [](taviPlugInVote &w) {
		     // Without a team number the tickets go nowhere. The sum over all teams would show 10
		     // if any team had received them.
		     int64_t sum = 0;
		     for (auto &t : w.Teams())
			     sum += t.second.tickets;
		     return sum == 5;
	     }},
	    {R"({"type":"plug_sub_packets","Message.Control.data":{"teams":2,"packets":2}})",
	     [](taviPlugInVote &w) { return w.Teams()[2].tickets == 3; }},
	    {R"({"type":"plug_sub_packets","Message.Control.data":{"teams":2}})",
	     [](taviPlugInVote &w) { return w.Teams()[2].tickets == 3; }},
	    {R"({"type":"Plug_clear"})", [](taviPlugInVote &w) { return w.Teams()[2].tickets == 3; }},
	    {R"({"TYPE":"plug_clear"})", [](taviPlugInVote &w) { return w.Teams()[2].tickets == 0; }},
	    {R"({"type":"plug_note_color","Message.Control.data":{"plug_note_color":255}})",
	     [](taviPlugInVote &w) { return w.Settings().GetInt("noteColor") == 255; }},
	    {R"({"type":"plug_note_color","Message.Control.data":{}})",
	     [](taviPlugInVote &w) { return w.Settings().GetInt("noteColor") == 255; }},
	    {"not json", [](taviPlugInVote &w) { return true; }},
	    {R"({"msg":1})", [](taviPlugInVote &w) { return true; }},
	};
	// For the rows that just return true, the point is that Dispatch comes back without harm from
	// text that is no command.
	for (const Row &r : rows) {
		Dispatch(*v, r.json);
		EXPECT_TRUE(r.holds(*v)) << r.json;
	}
	/* Null arguments do nothing. */
	vote_message_dispatch(nullptr, v.get());
	vote_message_dispatch("{\"type\":\"plug_clear\"}", nullptr);
}

TEST_F(VoteBoard, DispatchGroups)
{
	auto v = MakeVote(server.Url(), 1, 2);
	const std::string gift = GiftUnit("1534398079281");
	// The repeat check works on the group item's id and not on its units, so two equal gifts under
	// one id both count.
	Dispatch(*v, Group("a", gift + "," + gift));
	EXPECT_EQ(v->Teams()[1].tickets, 2);
	/* A repeated id drops the item and everything after it. */
	Dispatch(*v, R"({"type":"group","groups":[{"msgid":"a","units":[)" + gift +
			 R"(]},{"msgid":"b","units":[)" + gift + "]}]}");
	EXPECT_EQ(v->Teams()[1].tickets, 2);
	// Dropping the rest of a message ends with that message: a new id in the next one counts
	// again.
	Dispatch(*v, Group("c", gift));
	EXPECT_EQ(v->Teams()[1].tickets, 3);
	/* Units without their object or required text are skipped; unknown kinds too. */
	Dispatch(*v, Group("d", R"({"type":"Gift"},{"type":"Gift","Pay.Gift.data":{}},)"
				R"({"type":"Other"},{"type":"Gift","Pay.Gift.data":{"product_id":)"
				R"("1534398079281","buyCount":4}})"));
	// Only the last unit is complete. Its buyCount is a number of 4, which takes the total from 3
	// to 7.
	EXPECT_EQ(v->Teams()[1].tickets, 7);
	/* Items without an id are always counted; "nick" may be missing. */
	Dispatch(*v, R"({"type":"group","groups":[{"units":[)" + gift + R"(]},{"units":[)" + gift +
			 "]}]}");
	EXPECT_EQ(v->Teams()[1].tickets, 9);
	Dispatch(*v, R"({"type":"group"})");
	Dispatch(*v, R"({"type":"group","groups":[{"msgid":"e"},{"msgid":"f","units":[]}]})");
	EXPECT_EQ(v->Teams()[1].tickets, 9);

	v->on_type_clicked(2);
	v->KeywordEdit(2)->setText(QString::fromUtf8("二"));
	Dispatch(*v, Group("g", R"({"type":"SuspendMessage","Msg.SuspendMessage.data":{"text":"二"}},)" +
				    ChatUnit("二") + R"(,{"type":"Message","Msg.Message.data":{}})"));
	// The suspended message and the normal one each give one ticket. The unit without a text gives
	// none.
	EXPECT_EQ(v->Teams()[2].tickets, 2);
}

TEST_F(VoteBoard, DispatchAuthAnswers)
{
	auto v = MakeVote(server.Url(), 1, 2);
	/* A refused or incomplete answer never reaches the slot: the login values stay. */
	const char *refused[] = {
	    R"({"type":"sauth_ret","data":{"ec":5,"taviid":"1","roomid":"2","token":"t"}})",
	    R"({"type":"sauth_ret","data":{"taviid":"1","roomid":"2","token":"t"}})",
	    R"({"type":"sauth_ret","data":{"ec":0,"roomid":"2","token":"t"}})",
	    R"({"type":"sauth_ret"})",
	};
	// The rows carry an error code, lack the code, lack the taviid, or have no data at all. A
	// missing ec is thus a refusal, unlike the missing fields of plug_start, which get a default.
	for (const char *r : refused)
		Dispatch(*v, r);
	EXPECT_TRUE(v->Products().empty());
}

TEST(PlugLink, SauthTextAndMasking)
{
	// The text is compared character by character, so the spaces after the colons are part of what
	// is expected.
	EXPECT_EQ(SauthMessage("0123456789abcdef0123456789abcdef"),
		  QString("{\"msg_id\": 1,\"type\": \"Sauth\",\"data\": {\"token\": "
			  "\"0123456789abcdef0123456789abcdef\"}}"));
	// The key is matched in any letter case and with space before the colon. The escaped quote
	// does not end the value; stopping there would leave the rest of the token readable.
	EXPECT_EQ(MaskTokenValues(R"({"data":{"Token" : "se\"cret","ec":0}})"),
		  QString(R"({"data":{"Token" : "***","ec":0}})"));
}

TEST_F(VoteBoard, CancelEndsTheLinkFirst)
{
	auto v = MakeVote(server.Url(), 1, 2);
	// The first text from the companion shows that the link is up, so the stop below has a live
	// connection to end.
	ASSERT_TRUE(process_events_until([&] { return !server.texts.empty(); }));
	v->show();
	Dispatch(*v, R"({"type":"plug_stop"})");
	EXPECT_FALSE(v->isVisible());
	// The value 0 is that of QDialog::Rejected.
	EXPECT_EQ(v->result(), 0);
	/* What arrives after it is not handled. */
	ASSERT_FALSE(server.sockets.empty());
	server.sockets[0]->sendTextMessage(R"({"type":"plug_add_packets","Message.Control.data":{"teams":1,"packets":1}})");
	// A fixed wait is needed because nothing can signal that a message was ignored.
	QTest::qWait(200);
	EXPECT_EQ(v->Teams()[1].tickets, 0);
	EXPECT_TRUE(process_events_until([&] {
		// The normal close code shows that the companion closed the link properly and did not just
		// drop the connection.
		return server.sockets[0]->closeCode() == QWebSocketProtocol::CloseCodeNormal;
	}));
}
