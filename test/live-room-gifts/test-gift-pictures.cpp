/* The gift page's pictures: a picture whose header claims a gigapixel is never decoded by
 * a paint (the memory stays flat and a fine picture beside it still shows, at its row's
 * size), and the decoded-picture cache holds at most its bytes. */
#include "gift-tools.h"
#include "gift-wgt.h"
#include "huge-png.h"
#include "picture-cache.h"

#include <QFile>
#include <QImage>
#include <QListView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/resource.h>

using UsersInfosWgtChild::GiftData;
using UsersInfosWgtChild::GiftTools;
using UsersInfosWgtChild::GiftWgt;

namespace
{

long PeakRssKiB()
{
	struct rusage usage;
	getrusage(RUSAGE_SELF, &usage);
	return usage.ru_maxrss;
}

QString Write(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
	QFile file(dir.filePath(name));
	file.open(QIODevice::WriteOnly);
	file.write(bytes);
	return file.fileName();
}

QString Square(const QTemporaryDir &dir, const QString &name, int side, QColor colour)
{
	QImage image(side, side, QImage::Format_RGB32);
	image.fill(colour);
	image.save(dir.filePath(name));
	return dir.filePath(name);
}

GiftData Record(const QString &nick, const QString &picture)
{
	GiftData gift;
	gift.nick = nick;
	gift.product_id = "P1";
	gift.giftName = "玫瑰";
	gift.buy_count = 1;
	gift.unitPrice = 1;
	gift.timeText = "20:15";
	gift.giftFilePath = picture;
	GiftTools::get_instance().BuildGiftHtml(gift, 10);
	return gift;
}

} // namespace

TEST(GiftPictures, AGigapixelPictureIsNeverDecodedInAPaint)
{
	QTemporaryDir dir;
	const std::string huge = huge_png::Make(16384);
	const QString hugeFile = Write(dir, "HUGE.png", QByteArray::fromStdString(huge));
	const QColor green(0, 255, 0);
	const QString fine = Square(dir, "FINE.png", 600, green);
	const long peakBefore = PeakRssKiB();

	GiftWgt page;
	page.Add(Record("Huge", hugeFile));
	page.Add(Record("Fine", fine));
	page.show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
	QListView *view = page.findChild<QListView *>("list_view");
	/* The fine picture arrives decoded at its place's size and is painted then. */
	QTRY_VERIFY_WITH_TIMEOUT(!PictureCache::Instance().Find(fine, QSize(30, 30)).isNull(),
				 20000);
	EXPECT_EQ(PictureCache::Instance().Find(fine, QSize(30, 30)).size(), QSize(30, 30));
	EXPECT_TRUE(PictureCache::Instance().Find(hugeFile, QSize(30, 30)).isNull());
	const QRect second = view->visualRect(view->model()->index(1, 0));
	QImage shot;
	QTRY_VERIFY_WITH_TIMEOUT((shot = view->viewport()->grab().toImage())
					 .pixelColor(second.topLeft() + QPoint(215, 15)) == green,
				 5000);
	EXPECT_LT(PeakRssKiB() - peakBefore, 100 * 1024);
}

TEST(GiftPictures, TheCacheHoldsAtMostItsBytes)
{
	QTemporaryDir dir;
	const qint64 one = 40 * 40 * 4;
	PictureCache cache(2 * one + one / 2);
	QSignalSpy ready(&cache, &PictureCache::pictureReady);
	QStringList files;
	for (int i = 0; i < 5; ++i)
		files << Square(dir, QString("s%1.png").arg(i), 40, QColor(10 * i, 0, 0));
	for (const QString &file : files)
		EXPECT_TRUE(cache.Find(file, QSize(40, 40)).isNull());
	QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 5, 20000);
	EXPECT_LE(cache.Bytes(), 2 * one + one / 2);
	/* The last two are held; the first went and is decoded again when asked for. */
	EXPECT_FALSE(cache.Find(files[4], QSize(40, 40)).isNull());
	EXPECT_FALSE(cache.Find(files[3], QSize(40, 40)).isNull());
	EXPECT_TRUE(cache.Find(files[0], QSize(40, 40)).isNull());
	QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 6, 20000);
	EXPECT_FALSE(cache.Find(files[0], QSize(40, 40)).isNull());
}
