/* The adaptor with the program's gift catalogue behind its lookups, connected as the main
 * window connects it (through the room panels' seam): the names of paid chat lines and the
 * pictures of gift news come from "/zub/pay/lists" of the stand-in. */
#include "im-adaptor-fixture.h"

#include "room-panels.h"

#include <fstream>
#include <thread>

namespace
{

std::string FileText(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	return std::string((std::istreambuf_iterator<char>(in)), {});
}

size_t Requests(const std::vector<StandInRequest> &journal, const std::string &target)
{
	size_t n = 0;
	for (const StandInRequest &r : journal)
		n += r.target.rfind(target, 0) == 0;
	return n;
}

} // namespace

TEST_F(ImAdaptorTest, PaidLinesAndGiftNewsTakeNamesAndPicturesFromTheCatalogue)
{
	ASSERT_TRUE(ls().set_gift_list("both"));
	ASSERT_TRUE(ls().put_file("gift/P1.png", "p1-png"));
	ASSERT_TRUE(ls().put_file("gift/Q1.png", "q1-png"));
	InstallRoomPanels();
	SetGiftCatalogue(
	    {[](const std::string &id) { return RoomPanelsSeamSlot::Get().FindGift(id).name; },
	     [](const std::string &id) { return RoomPanelsSeamSlot::Get().FindGift(id).image; }});

	/* The IM client hands units over on its worker thread, where a first lookup loads. */
	Json paid(R"([{"type":"GiftV3","GiftV3.giftV3":{"productId":"P1","buyCount":2}},
		{"type":"Message","Msg.Message.data":{"text":"for you"}}])");
	Json news(
	    R"({"type":"Gift","Pay.Gift.data":{"product_id":"Q1","text":"sent","buyCount":3}})");
	const int64_t serverTime = 1765700000000LL;
	std::thread im([&] {
		adaptor().ParseChatMessage("Message-PAY_MSG", "t", "n", "r", paid.get());
		adaptor().ParsePayGift("Gift", "t", "n", "r", &serverTime, news.get());
	});
	im.join();
	ASSERT_TRUE(waitCalls(2));

	ASSERT_EQ(receiver->chats.size(), 1u);
	EXPECT_EQ(receiver->chats[0].gift_name, QString::fromUtf8("玫瑰"));
	EXPECT_EQ(receiver->chats[0].gift_image_url.toStdString(), GetGiftImageDir() + "P1.png");
	EXPECT_EQ(FileText(GetGiftImageDir() + "P1.png"), "p1-png");
	ASSERT_EQ(receiver->gifts.size(), 1u);
	EXPECT_EQ(receiver->gifts[0].path.toStdString(), GetGiftImageDir() + "Q1.png");
	EXPECT_EQ(FileText(GetGiftImageDir() + "Q1.png"), "q1-png");

	const std::vector<StandInRequest> journal = ls().journal();
	EXPECT_EQ(Requests(journal, "/zub/pay/lists"), 1u);
	EXPECT_EQ(Requests(journal, "/gift/P1.png"), 1u);
	EXPECT_EQ(Requests(journal, "/gift/Q1.png"), 1u);

	RoomPanelsSeamSlot::Install(nullptr);
}
