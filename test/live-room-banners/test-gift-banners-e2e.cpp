/* Gift banners end to end on the program's own Xvfb: gift units sent through the
 * live-service stand-in's IM WebSocket pass the IM client and the adaptor's banner task
 * (pictures stored from the stand-in's image host) and reach the manager the room panels
 * install, through the seam as the main window hands them on; they show in the order of
 * the rules: a combo only counts up on its row, a large gift takes row 2 beside a small
 * one, a small gift takes row 3 while a large one waits, and the waiting large one takes
 * row 1 once the large banner before it fades. */
#include "gift-banner-test.h"
#include "gift-tray-item.h"
#include "gift-tray-manager.h"
#include "live-room-gifts/gift-test-service.h"

#include "chat-room-manager.h"
#include "config-dirs.h"
#include "im-settings.h"
#include "im-tavi.h"
#include "room-panels.h"
#include "tavi-media-link-adaptor.h"

#include <QBuffer>
#include <QLabel>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

using namespace bannertest;

namespace
{

constexpr const char *kRoom = "9101";
constexpr const char *kToken = "banner-token";

/* The main window's part: an entry from the adaptor's worker goes to the manager it got
 * from the seam, on that thread. */
class Forwarder : public QObject
{
	Q_OBJECT

      public:
	QObject *manager = nullptr;

      public slots:
	void onNewGiftTray(std::shared_ptr<GiftTray> pGiftTray)
	{
		RoomPanelsSeamSlot::Get().OnNewGiftTray(manager, pGiftTray);
	}
};

QByteArray Encoded(const QColor &colour, const char *format)
{
	QImage image(60, 60, QImage::Format_RGB32);
	image.fill(colour);
	QByteArray bytes;
	QBuffer buffer(&bytes);
	buffer.open(QIODevice::WriteOnly);
	image.save(&buffer, format);
	return bytes;
}

class GiftBannersEndToEnd : public ::testing::Test
{
      protected:
	static LiveServiceRunner &ls()
	{
		static QTemporaryDir root;
		setenv("TAVI_CONFIG_ROOT", root.path().toUtf8().constData(), 1);
		return gifttest::service();
	}

	void SetUp() override
	{
		ASSERT_TRUE(ls().reset());
		InstallRoomPanels();
		for (const char *user : {"user01", "user02", "user03", "user04", "user05"})
			ASSERT_TRUE(ls().put_file(std::string("album/us/er/") + user + "_S.jpg",
						  Encoded(QColor(200, 40, 40), "JPG").toStdString()));
		for (const char *gift : {"GIFT01", "GIFT02", "GIFT03"})
			ASSERT_TRUE(ls().put_file(std::string("live/GI/FT/") + gift + "_S.png",
						  Encoded(QColor(40, 40, 200), "PNG").toStdString()));
		SetGiftCatalogue({});

		StandInAccount account;
		account.taviid = "host01";
		account.room_id = kRoom;
		account.token = kToken;
		account.session_id = "banner-session";
		ASSERT_TRUE(ls().add_account(account));
		chatRoomManager &session = chatRoomManager::get_instance();
		session.SetTaviid("host01");
		session.SetRoomId(kRoom);
		session.SetSessionId("banner-session");
		session.SetToken(kToken);
		ImSettings settings;
		settings.host = "127.0.0.1:" + std::to_string(ls().port());
		settings.ca_bundle = ls().ca_path();
		settings.plug_port = 0;
		SetImSettings(settings);

		host = std::make_unique<QWidget>();
		forwarder.manager = RoomPanelsSeamSlot::Get().CreateGiftTrayManager(host.get());
		banners = qobject_cast<GiftTrayManager *>(forwarder.manager);
		ASSERT_TRUE(banners);
		ASSERT_EQ(RoomPanelsSeamSlot::Get().GiftBannerWindow(forwarder.manager), banners);
		banners->show();
		adaptor().SetReceiver(&forwarder);
		adaptor().SetGiftTrayEnabled(true);

		im = std::make_unique<CIMtavi>(nullptr);
		im->Start();
		ASSERT_TRUE(WaitFor([&] { return im->IsConnected(); }, 15000));
		/* A room message reaches only a signed-in link. */
		ASSERT_TRUE(WaitFor([&] { return RoomConnections() == 1; }, 15000));
	}

	void TearDown() override
	{
		im.reset();
		adaptor().SetGiftTrayEnabled(false);
		adaptor().SetReceiver(nullptr);
		host.reset();
		RoomPanelsSeamSlot::Install(nullptr);
	}

	static TaviMediaLinkAdaptor &adaptor() { return TaviMediaLinkAdaptor::get_instance(); }

	int RoomConnections()
	{
		const std::string reply =
		    ls().control_get(std::string("/im/connections?roomid=") + kRoom);
		const size_t at = reply.find("\"connections\"");
		const size_t colon = at == std::string::npos ? at : reply.find(':', at);
		return colon == std::string::npos ? -1 : atoi(reply.c_str() + colon + 1);
	}

	/* One gift unit in a room message of its own, through the IM WebSocket. */
	void Gift(const std::string &sender, const std::string &product, int weight, int buyTime)
	{
		static int msgid = 1;
		const std::string unit =
		    "{\"type\":\"GiftV3\",\"GiftV3.giftV3\":{\"productId\":\"" + product +
		    "\",\"avatar\":\"" + sender + "\",\"buyTime\":" + std::to_string(buyTime) +
		    ",\"text\":\"送出礼物\",\"trayEffect\":" +
		    std::to_string(weight >= 99 ? 1 : 3) + ",\"weight\":" + std::to_string(weight) +
		    "}}";
		const std::string text =
		    "{\"type\":\"group\",\"server_time\":" + std::to_string(msgid) +
		    ",\"groups\":[{\"msgid\":\"b" + std::to_string(msgid) + "\",\"taviid\":\"" +
		    sender + "\",\"roomid\":\"" + kRoom + "\",\"nick\":\"nick-" + sender +
		    "\",\"units\":[" + unit + "]}]}";
		++msgid;
		std::string escaped;
		for (char c : text) {
			if (c == '"' || c == '\\')
				escaped += '\\';
			escaped += c;
		}
		ASSERT_EQ(ls().control("POST", "/im/send",
				       std::string("{\"roomid\":\"") + kRoom + "\",\"texts\":[\"" +
					   escaped + "\"]}",
				       ls().token()),
			  200);
	}

	/* Runs events until row shows sender's entry with that count, recording every entry
	 * each row takes on the way. */
	bool Shows(int row, const std::string &sender, int buyTime)
	{
		return WaitFor(
		    [&] {
			    Record();
			    const auto tray = banners->Row(row)->ShownTray();
			    return tray && tray->taviid == sender && tray->buyTime == buyTime &&
				   banners->Row(row)->AnimationStateValue() != GiftTrayItem::kFadedOut;
		    },
		    15000);
	}
	void Record()
	{
		for (int row = 1; row <= 3; ++row) {
			const auto tray = banners->Row(row)->ShownTray();
			if (tray && tray != last[row]) {
				taken.push_back(std::to_string(row) + ":" + tray->taviid + "x" +
						std::to_string(tray->buyTime));
				last[row] = tray;
			}
		}
	}
	QString Label(int row, const char *name)
	{
		return banners->Row(row)->findChild<QLabel *>(name)->text();
	}

	Forwarder forwarder;
	std::unique_ptr<QWidget> host;
	GiftTrayManager *banners = nullptr;
	std::unique_ptr<CIMtavi> im;
	std::map<int, std::shared_ptr<GiftTray>> last;
	std::vector<std::string> taken;
};

} // namespace

TEST_F(GiftBannersEndToEnd, GiftsFromTheRoomShowInTheOrderOfTheRules)
{
	/* A small gift on idle rows takes row 1; its combo only counts up there. */
	Gift("user01", "GIFT01", 20, 1);
	ASSERT_TRUE(Shows(1, "user01", 1));
	ASSERT_TRUE(WaitFor([&] { return banners->Row(1)->AnimationStateValue() == GiftTrayItem::kCountShown; }));
	EXPECT_EQ(Label(1, "label_Name"), "nick-user01");
	EXPECT_EQ(Label(1, "label_Send"), QString::fromUtf8("送出礼物"));
	const auto first = banners->Row(1)->ShownTray();
	/* The rows get copies decoded at their pictures' size. */
	EXPECT_EQ(first->avatar, GetHeadImageDir() + "user01.44x44.png");
	EXPECT_EQ(first->giftUrl.rfind(GetGiftImageDir(), 0), 0u) << first->giftUrl;
	Gift("user01", "GIFT01", 20, 2);
	ASSERT_TRUE(Shows(1, "user01", 2));
	EXPECT_TRUE(WaitFor([&] { return Label(1, "label_Count") == "x2"; }));

	/* A large gift beside a small banner takes row 2. */
	Gift("user02", "GIFT02", 300, 1);
	ASSERT_TRUE(Shows(2, "user02", 1));
	ASSERT_TRUE(WaitFor([&] { return banners->Row(2)->AnimationStateValue() < GiftTrayItem::kFadingOut; }));
	/* Rows 1 and 2 busy: the next large gift waits... */
	Gift("user03", "GIFT02", 200, 1);
	ASSERT_TRUE(WaitFor([&] {
		Record();
		return banners->Queued().size() == 1;
	}));
	/* ...and a small one may only take row 3 meanwhile, ahead of it. */
	Gift("user04", "GIFT03", 30, 1);
	ASSERT_TRUE(Shows(3, "user04", 1));
	/* Row 1's small banner fades first, but row 1 takes the large one only once the
	 * large banner on row 2 fades too. */
	ASSERT_TRUE(Shows(1, "user03", 1));
	EXPECT_EQ(taken, (std::vector<std::string>{"1:user01x1", "1:user01x2", "2:user02x1",
						   "3:user04x1", "1:user03x1"}));
	WindowShot(banners, "end-to-end");
}

#include "test-gift-banners-e2e.moc"
