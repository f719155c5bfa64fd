/* The display driven by the room's battle messages as they arrive in a live room: through
 * the live-service stand-in's IM WebSocket and the IM client, from the link success to the
 * punishment, with the result stamps of each round's settling. */
#include "battle-room-messages.h"
#include "display-fixture.h"

#include "pk-battle-rules.h"
#include "pk-seat-widgets.h"
#include "pk-top-widgets.h"

#include <QLabel>
#include <QPushButton>

using namespace battletest;

namespace
{

class RoomMessageTest : public DisplayTest
{
      protected:
	void SetUp() override
	{
		/* On the real clock, set before the display takes its intervals, the link
		 * success's poll waits 2 s and no count-down runs out: time enough for each
		 * message to arrive on a loaded machine. */
		PKBattle::SetTimeScale(1.0);
		DisplayTest::SetUp();
		ASSERT_TRUE(room.SignIn(ls(), kOwnId, kOwnRoom, "battle-token"));
	}
	void TearDown() override
	{
		PKBattle::SetTimeScale(kTimeScale);
		DisplayTest::TearDown();
	}
	bool Phase(int phase) { return WaitFor([&] { return display->Phase() == phase; }); }
	QString CountDownText()
	{
		return ChildOf<PKTopCountDownWgt>()->findChild<QLabel *>("count_down_num_lb")->text();
	}
	RoomMessages room;
};

} // namespace

TEST_F(RoomMessageTest, PhasesFollowTheRoomsBattleMessages)
{
	ASSERT_TRUE(room.Send("9001", RoomMessages::LinkSuccess("9002", kOwnRoom, "Bea")));
	ASSERT_TRUE(room.Send("1", RoomMessages::Round(1, 1, 300, 1)));
	ASSERT_TRUE(WaitFor([&] { return display->Phase() == 2; }, 15000));
	EXPECT_EQ(display->OpponentId(), "9001");
	EXPECT_EQ(display->OpponentRoomId(), "9002");
	EXPECT_EQ(ChildOf<PKOpponentHeadToastWgt>()->Nick(), "Bea");
	EXPECT_EQ(static_cast<QLabel *>(Child("round_banner_text"))->text(),
		  QString::fromUtf8("三局两胜制，第一轮PK开始"));

	auto *own = static_cast<QLabel *>(Child("own_result_stamp"));
	auto *oppo = static_cast<QLabel *>(Child("opponent_result_stamp"));
	for (const ResultStamps &c : kResultStamps) {
		SCOPED_TRACE(c.ret);
		ASSERT_TRUE(room.Send("1", RoomMessages::Round(1, 1, 300, c.ret)));
		ASSERT_TRUE(Phase(2));
		EXPECT_TRUE(own->isHidden());
		ASSERT_TRUE(room.Send("1", RoomMessages::Round(1, 2, 30, c.ret, c.ret)));
		ASSERT_TRUE(Phase(3));
		EXPECT_EQ(CountDownText(), QString::fromUtf8("结算中"));
		EXPECT_FALSE(own->isHidden());
		EXPECT_TRUE(SamePicture(own, c.own));
		EXPECT_TRUE(SamePicture(oppo, c.oppo));
	}

	ASSERT_TRUE(room.Send("1", RoomMessages::Round(2, 3, 125, 3)));
	ASSERT_TRUE(Phase(4));
	EXPECT_EQ(CountDownText(), QString::fromUtf8("惩罚02:04"));
	auto *again = static_cast<QPushButton *>(Child("one_more_pk_btn"));
	EXPECT_FALSE(again->isHidden());
	EXPECT_EQ(again->text(), QString::fromUtf8("再来一局"));
	EXPECT_TRUE(Posts("/zub/arena/quit").empty()) << "no end was sent";
}
