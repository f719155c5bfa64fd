/* The join and leave chains of the master channel against the live-service stand-in: the
 * escalation of a refused connect report, the XOR id as remote id, the quiet link modes,
 * the leave's error box (posted from another thread, offscreen, closed here), and the
 * chains with the main host dropped so the fallback host answers. */
#include "co-host-fixture.h"

#include "link-seat-table.h"
#include "widget-test.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>

#include <thread>

namespace
{

constexpr uint32_t kUid = 1001;
const std::string kXorId = std::to_string(kUid ^ 0x5a5a5a5a);

class CoHostChains : public CoHostTest
{
      protected:
	void SetUp() override
	{
		CoHostTest::SetUp();
		ASSERT_EQ(LinkSeatTable::Init(), 0);
		LinkSeatTable::Clear();
		ASSERT_EQ(LinkSeatTable::Take(kUid), 0);
	}
	/* The co-host paths of the journal, in order. */
	std::vector<std::string> paths()
	{
		std::vector<std::string> out;
		for (const std::string &t : targets())
			out.push_back(path_of(t));
		return out;
	}
};

} // namespace

TEST_F(CoHostChains, RefusedConnectEscalatesToOrderSlaveOutAndOn60102ToClose)
{
	struct Case {
		const char *conn_reply;
		const char *order_reply;
		std::vector<std::string> paths;
	};
	const std::string xor_path = "/ext/report/getXorTaviid";
	const Case cases[] = {
	    {"{\"ec\":0,\"data\":{}}", nullptr, {xor_path, "/m/zubpage/connSuccess"}},
	    {"{\"ec\":3,\"em\":\"full\"}",
	     "{\"ec\":60102,\"em\":\"gone\"}",
	     {xor_path, "/m/zubpage/connSuccess", "/m/zubpage/orderSlaveOut", "/m/zubpage/close"}},
	    {"{\"ec\":3,\"em\":\"full\"}",
	     "{\"ec\":7,\"em\":\"other\"}",
	     {xor_path, "/m/zubpage/connSuccess", "/m/zubpage/orderSlaveOut"}},
	    {"{\"ec\":3,\"em\":\"full\"}",
	     "{\"ec\":0,\"data\":{}}",
	     {xor_path, "/m/zubpage/connSuccess", "/m/zubpage/orderSlaveOut"}},
	};
	for (const Case &c : cases) {
		ASSERT_TRUE(service().reset());
		script("/m/zubpage/connSuccess", c.conn_reply);
		if (c.order_reply)
			script("/m/zubpage/orderSlaveOut", c.order_reply);
		call()->OnLinkUserJoined(kUid);
		EXPECT_EQ(paths(), c.paths) << c.conn_reply << " " << (c.order_reply ? c.order_reply : "");
		const std::vector<std::string> sent = targets();
		for (size_t i = 1; i < sent.size(); i++)
			EXPECT_EQ(query_value(sent[i], "remoteid"), kXorId) << sent[i];
		EXPECT_EQ(query_value(sent.at(1), "positionIndex"), "1");
		if (sent.size() == 4)
			EXPECT_EQ(query_value(sent[3], "reason"), "0");
	}
}

TEST_F(CoHostChains, QuietLinkModesSendNothing)
{
	for (int mode : {20, 11}) {
		call()->set_link_mode(mode);
		call()->OnLinkUserJoined(kUid);
		call()->OnLinkUserLeft(kUid);
		EXPECT_TRUE(journal().empty()) << mode;
	}
}

TEST_F(CoHostChains, RefusedLeaveShowsTheErrorOnTheInterfaceThread)
{
	script("/m/zubpage/close", "{\"ec\":9,\"em\":\"不能下麦\"}");
	std::string seen;
	bool answered = false;
	widgettest::answer_next_modal([&](QWidget *modal) {
		for (QLabel *label : modal->findChildren<QLabel *>())
			seen += label->text().remove('\n').toStdString() + "|";
		for (QPushButton *b : modal->findChildren<QPushButton *>())
			if (b->text() == QString::fromUtf8("确定"))
				b->click();
		answered = true;
	});
	/* The RTC thread's call returns before the host answers the box. */
	std::thread rtc([] { CUserVoiceCall::GetInstance()->OnLinkUserLeft(kUid); });
	rtc.join();
	EXPECT_FALSE(answered);
	QElapsedTimer waited;
	waited.start();
	while (!answered && waited.elapsed() < 15000)
		QApplication::processEvents(QEventLoop::AllEvents, 50);
	ASSERT_TRUE(answered);
	EXPECT_NE(seen.find("错误"), std::string::npos) << seen;
	EXPECT_NE(seen.find("不能下麦"), std::string::npos) << seen;
	const std::vector<std::string> sent = targets();
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_EQ(path_of(sent[0]), "/m/zubpage/close");
	/* The leave report names the RTC user, not the XOR id. */
	EXPECT_EQ(query_value(sent[0], "remoteid"), std::to_string(kUid));
}

TEST_F(CoHostChains, ChainsRunOnTheFallbackHostWhenTheMainHostIsDropped)
{
	/* Half of the join chain's requests lose the main host. */
	script("/ext/report/getXorTaviid", "", "api", true);
	script("/m/zubpage/orderSlaveOut", "", "api", true);
	StandInScript refuse;
	refuse.listener = "fallback";
	refuse.method = "POST";
	refuse.path = "/m/zubpage/orderSlaveOut";
	refuse.body = "{\"ec\":60102,\"em\":\"gone\"}";
	ASSERT_TRUE(service().script(refuse));
	script("/m/zubpage/connSuccess", "{\"ec\":3,\"em\":\"full\"}");
	call()->OnLinkUserJoined(kUid);

	std::vector<std::string> route;
	for (const StandInRequest &r : journal())
		route.push_back(r.listener + " " + path_of(r.target));
	EXPECT_EQ(route, (std::vector<std::string>{
			     "api /ext/report/getXorTaviid", "fallback /ext/report/getXorTaviid",
			     "api /m/zubpage/connSuccess", "api /m/zubpage/orderSlaveOut",
			     "fallback /m/zubpage/orderSlaveOut", "api /m/zubpage/close"}));
	/* The fallback host checked the sign and answered the XOR id. */
	EXPECT_EQ(query_value(targets().back(), "remoteid"), kXorId);

	ASSERT_TRUE(service().reset());
	script("/m/zubpage/close", "", "api", true);
	call()->OnLinkUserLeft(kUid);
	route.clear();
	for (const StandInRequest &r : journal())
		route.push_back(r.listener + " " + path_of(r.target));
	EXPECT_EQ(route, (std::vector<std::string>{"api /m/zubpage/close",
						   "fallback /m/zubpage/close"}));
}
