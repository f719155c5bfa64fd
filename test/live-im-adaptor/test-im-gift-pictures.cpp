/* What a hostile room can make the adaptor do with gift pictures and banners: a picture
 * whose header claims a gigapixel is neither stored nor handed on (as a gift picture, an
 * avatar or a paid chat line's gift), banners and chat lines get their pictures decoded at
 * the size they are shown, unknown gift ids cost a bounded number of fetches (misses are
 * remembered, at most three fetches run at once), and a banner flood stays current and
 * leaves no backlog for the close. */
#include "im-adaptor-fixture.h"

#include "huge-png.h"
#include "time-scale.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace
{

const std::string &HugePng()
{
	static const std::string png = huge_png::Make(16384);
	return png;
}

std::string Png(int width, int height)
{
	QImage image(width, height, QImage::Format_RGB32);
	image.fill(qRgb(20, 180, 60));
	QByteArray bytes;
	QBuffer buffer(&bytes);
	buffer.open(QIODevice::WriteOnly);
	image.save(&buffer, "PNG");
	return bytes.toStdString();
}

long PeakRssKiB()
{
	struct rusage usage;
	getrusage(RUSAGE_SELF, &usage);
	return usage.ru_maxrss;
}

bool Exists(const std::string &path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0;
}

QSize PictureSize(const std::string &path)
{
	return QImageReader(QString::fromStdString(path)).size();
}

std::string NewsUnit(const std::string &productId)
{
	return R"({"type":"Gift","Pay.Gift.data":{"product_id":")" + productId +
	       R"(","text":"t","buyCount":1}})";
}

std::string BannerUnit(const std::string &productId, const std::string &avatar, int weight = 10)
{
	return R"({"type":"GiftV3","GiftV3.giftV3":{"productId":")" + productId +
	       R"(","avatar":")" + avatar + R"(","buyTime":1,"weight":)" + std::to_string(weight) +
	       "}}";
}

std::string PaidLine(const std::string &productId)
{
	return R"([{"type":"GiftV3","GiftV3.giftV3":{"productId":")" + productId +
	       R"(","buyCount":2}}])";
}

int64_t SteadyMs()
{
	return std::chrono::duration_cast<std::chrono::milliseconds>(
		   std::chrono::steady_clock::now().time_since_epoch())
	    .count();
}

} // namespace

class ImGiftPicturesTest : public ImAdaptorTest
{
      protected:
	/* Runs events until the adaptor has nothing waiting or running (bounded). */
	bool waitIdle(int timeout_ms)
	{
		const int64_t end = SteadyMs() + scaled_ms(timeout_ms);
		while (adaptor().PendingTasks() > 0) {
			if (SteadyMs() > end)
				return false;
			QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
		}
		settle();
		return true;
	}
	void TearDown() override
	{
		adaptor().DropQueuedTasks();
		waitIdle(10000);
		ImAdaptorTest::TearDown();
	}
};

TEST_F(ImGiftPicturesTest, GigapixelPicturesAreNeitherStoredNorHandedOn)
{
	ASSERT_TRUE(ls().put_file("live/HU/GE/HUGE01_S.png", HugePng()));
	ASSERT_TRUE(ls().put_file("album/hu/ge/huge_S.jpg", HugePng()));
	ASSERT_TRUE(ls().put_file("live/OK/GI/OKGIFT_S.png", Png(300, 200)));
	ASSERT_TRUE(ls().put_file("album/fi/ne/fine_S.jpg", Png(640, 640)));
	const long peakBefore = PeakRssKiB();

	adaptor().SetGiftTrayEnabled(true);
	const int64_t time = 0;
	for (const char *id : {"HUGE01", "OKGIFT"}) {
		Json unit(NewsUnit(id));
		adaptor().ParsePayGift("Gift", "t", "n", "r", &time, unit.get());
	}
	adaptor().ParseGiftV3(1, "t", "n", "r", BannerUnit("OKGIFT", "huge"));
	adaptor().ParseGiftV3(2, "t", "n", "r", BannerUnit("HUGE01", "fine"));
	adaptor().ParseGiftV3(3, "t", "n", "r", BannerUnit("OKGIFT", "fine"));
	for (const char *id : {"HUGE01", "OKGIFT"}) {
		Json line(PaidLine(id));
		adaptor().ParseChatMessage("Message-PAY_MSG", "t", "n", "r", line.get());
	}
	ASSERT_TRUE(waitIdle(20000));

	std::lock_guard<std::mutex> lock(receiver->mutex);
	/* Only the fine gift's news and the banner with both fine pictures. */
	ASSERT_EQ(receiver->gifts.size(), 1u);
	EXPECT_EQ(receiver->gifts[0].productId, "OKGIFT");
	ASSERT_EQ(receiver->trays.size(), 1u);
	EXPECT_EQ(receiver->trays[0]->time, 3);
	/* The paid line of the huge gift carries no picture; the fine one's is ready at the
	 * chat's size. */
	ASSERT_EQ(receiver->chats.size(), 2u);
	EXPECT_TRUE(receiver->chats[0].gift_image_url.isEmpty());
	EXPECT_EQ(receiver->chats[1].gift_image_url.toStdString(),
		  GetGiftImageDir() + "OKGIFT.png");
	const QSize chatSize = PictureSize(ShownPictureFile(
	    GetGiftImageDir() + "OKGIFT.png", kChatGiftPictureSide, kChatGiftPictureSide));
	EXPECT_EQ(chatSize, QSize(25, 16));

	/* The banner's pictures are copies at the banner's size. */
	const GiftTray &tray = *receiver->trays[0];
	EXPECT_EQ(PictureSize(tray.avatar), QSize(44, 44)) << tray.avatar;
	EXPECT_EQ(PictureSize(tray.giftUrl), QSize(44, 29)) << tray.giftUrl;

	EXPECT_FALSE(Exists(GetGiftImageDir() + "HUGE01.png"));
	EXPECT_FALSE(Exists(GetHeadImageDir() + "huge.jpg"));
	EXPECT_LT(PeakRssKiB() - peakBefore, 100 * 1024);
}

/* 20,000 gifts of ids the image host does not know: the queue keeps the newest, so the
 * room's flood costs a bounded number of requests and is over within seconds (one fetch
 * each made a backlog of minutes). */
TEST_F(ImGiftPicturesTest, UnknownGiftIdsCostABoundedNumberOfFetches)
{
	const int units = 20000;
	const int64_t time = 0;
	for (int i = 0; i < units; ++i) {
		Json unit(NewsUnit("UNKN" + std::to_string(i)));
		adaptor().ParsePayGift("Gift", "t", "n", "r", &time, unit.get());
	}
	ASSERT_TRUE(waitIdle(30000)) << adaptor().PendingTasks() << " tasks left";
	const size_t requests = CountRequests(ls().journal(), "/live/UN/KN/");
	/* The queue's bound and what the worker fetched while the units were fed. */
	EXPECT_GT(requests, 0u);
	EXPECT_LT(requests, (size_t)units / 4);
	EXPECT_EQ(receiver->count(), 0u);

	/* One id again and again is asked for once while its miss is remembered. */
	ASSERT_TRUE(ls().clear_journal());
	for (int i = 0; i < 100; ++i)
		EXPECT_EQ(TaviMediaLinkAdaptor::FetchGiftImage("AGAIN1"), "");
	EXPECT_EQ(CountRequests(ls().journal(), "/live/AG/AI/"), 1u);
	ASSERT_TRUE(ls().put_file("live/AG/AI/AGAIN1_S.png", Png(8, 8)));
	ForgetPictureMisses();
	EXPECT_EQ(TaviMediaLinkAdaptor::FetchGiftImage("AGAIN1"), GetGiftImageDir() + "AGAIN1.png");
}

TEST_F(ImGiftPicturesTest, AtMostThreePictureFetchesRunAtOnce)
{
	const int fetchers = 8;
	for (int i = 0; i < fetchers; ++i) {
		StandInScript slow = reply("/slow/" + std::to_string(i) + ".png", 200, Png(4, 4));
		slow.delay_ms = 300;
		ASSERT_TRUE(ls().script(slow));
	}
	std::vector<std::thread> threads;
	std::atomic<int> fetched{0};
	for (int i = 0; i < fetchers; ++i)
		threads.emplace_back([&, i] {
			const std::string name = "slow" + std::to_string(i);
			fetched += FetchPictureFile(ImageHostBaseUrl() + "/slow/" +
							std::to_string(i) + ".png",
						    GetGiftImageDir() + name + ".png");
		});
	for (std::thread &t : threads)
		t.join();
	EXPECT_EQ(fetched.load(), fetchers);
	std::vector<StandInRequest> slow;
	for (const StandInRequest &r : ls().journal())
		if (r.target.compare(0, 6, "/slow/") == 0)
			slow.push_back(r);
	ASSERT_EQ(slow.size(), (size_t)fetchers);
	size_t most = 0;
	for (const StandInRequest &a : slow) {
		size_t atOnce = 0;
		for (const StandInRequest &b : slow)
			atOnce += b.time_ms <= a.time_ms && a.time_ms < b.done_ms;
		most = std::max(most, atOnce);
	}
	EXPECT_LE(most, 3u);
}

/* 50 banner units a second, each with an avatar of its own that the image host answers in
 * 0.2 s: the banners handed on stay a few seconds behind at most (the oldest ordinary ones
 * give way), and what still waits when the window closes is dropped. */
TEST_F(ImGiftPicturesTest, BannerFloodStaysCurrentAndTheCloseDropsTheBacklog)
{
	const int perSecond = 50, seconds = 10, units = perSecond * seconds;
	const std::string face = Png(48, 48);
	std::vector<std::string> avatars;
	for (int i = 0; i < units; ++i) {
		char id[16];
		snprintf(id, sizeof(id), "fl%04d", i);
		avatars.push_back(id);
		/* The avatar's URL: "/album/", its first two, next two, the id and "_S.jpg". */
		StandInScript slow =
		    reply("/album/fl/" + std::string(id + 2, 2) + "/" + id + "_S.jpg", 200, face);
		slow.delay_ms = 200;
		ASSERT_TRUE(ls().script(slow));
	}
	ASSERT_TRUE(ls().put_file("live/FL/OO/FLOOD1_S.png", Png(40, 40)));
	adaptor().SetGiftTrayEnabled(true);

	const int64_t start = SteadyMs();
	std::atomic<bool> fed{false};
	std::thread feeder([&] {
		for (int i = 0; i < units; ++i) {
			std::this_thread::sleep_until(std::chrono::steady_clock::time_point(
			    std::chrono::milliseconds(start + i * 1000 / perSecond)));
			adaptor().ParseGiftV3(SteadyMs() - start, "t" + std::to_string(i), "n", "r",
					      BannerUnit("FLOOD1", avatars[i]));
		}
		fed = true;
	});
	int64_t mostBehind = 0;
	size_t seen = 0;
	const auto look = [&] {
		std::lock_guard<std::mutex> lock(receiver->mutex);
		for (; seen < receiver->trays.size(); ++seen)
			mostBehind =
			    std::max(mostBehind, SteadyMs() - start - receiver->trays[seen]->time);
	};
	while (!fed) {
		look();
		QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	feeder.join();
	look();
	EXPECT_GT(seen, 10u);
	/* The wait bound (3 s) and one banner's two fetches, generously. */
	EXPECT_LE(mostBehind, scaled_ms(6000)) << seen << " banners";

	/* The close: what waits goes at once, the running banner ends on its own. */
	const size_t beforeClose = seen;
	adaptor().DropQueuedTasks();
	EXPECT_LE(adaptor().PendingTasks(), 1u);
	ASSERT_TRUE(waitIdle(5000));
	look();
	EXPECT_LE(seen - beforeClose, 1u);
}
