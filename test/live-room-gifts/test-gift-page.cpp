/* The audience panel's gift page: the line of a record (golden at 10 and 14 points,
 * escaping, the total, an unknown product), the row painter's size, the 201-row cap,
 * scrolling, a screenshot of the rows with their pictures, and the room panels' seam. */
#include "gift-catalogue.h"
#include "gift-delegate.h"
#include "gift-test-service.h"
#include "gift-tools.h"
#include "gift-wgt.h"
#include "picture-cache.h"
#include "room-panels.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

using UsersInfosWgtChild::GiftData;
using UsersInfosWgtChild::GiftTools;
using UsersInfosWgtChild::GiftWgt;

namespace
{

// The role under which a row carries its whole GiftData; it must match the one the page stores
// with.
constexpr int kRecordRole = Qt::UserRole + 1;

// A unitPrice of -1 stands for an unknown product. The html and picture fields stay unset, so a
// test that needs them sets the path and calls BuildGiftHtml itself.
GiftData Record(const QString &nick, int count, int unitPrice, const QString &name = "玫瑰")
{
	GiftData gift;
	gift.taviid = "1001";
	gift.nick = nick;
	gift.product_id = "P1";
	gift.giftName = name;
	gift.buy_count = count;
	gift.unitPrice = unitPrice;
	gift.timeText = "20:15";
	return gift;
}

// A file that can't be opened gives an empty string, which then fails the comparison with the
// built line. Trimming drops the newline at the file's end, which the built line doesn't have.
QString Golden(const char *name)
{
	QFile file(QString(GIFT_GOLDEN_DIR "/") + name);
	if (!file.open(QIODevice::ReadOnly))
		return QString();
	return QString::fromUtf8(file.readAll()).trimmed();
}

// Rendering through a text document resolves tags and entities, so a literal "<b>" appears in the
// result only if the line had escaped it.
QString PlainText(const QString &html)
{
	QTextDocument document;
	document.setHtml(html);
	return document.toPlainText();
}

// Finds the view by its object name, so renaming it in the form breaks these tests. The result is
// null when the model is of another class.
QStandardItemModel *ModelOf(GiftWgt &page)
{
	return qobject_cast<QStandardItemModel *>(
	    page.findChild<QListView *>("list_view")->model());
}

} // namespace

TEST(GiftLine, MatchesTheGoldenLinesAt10And14Points)
{
	const GiftData gift = Record("Alice", 3, 10);
	const QString at10 = GiftTools::get_instance().FormatGiftHtml(gift, 10);
	const QString at14 = GiftTools::get_instance().FormatGiftHtml(gift, 14);
	EXPECT_EQ(at10, Golden("gift-line-10.html"));
	EXPECT_EQ(at14, Golden("gift-line-14.html"));
	// Each styled piece repeats the point size, so the count catches a piece left at another size.
	EXPECT_EQ(at14.count("font-size:14pt"), 9);
	EXPECT_EQ(PlainText(at10), "20:15 Alice 赠送 3 个玫瑰共30星光");
}

TEST(GiftLine, EveryFieldIsShownAsTextAndAnUnknownProductHasNoTotal)
{
	struct Case {
		GiftData gift;
		QString plain;
	};
	// The "%4 %5" nickname guards against building the line with chained arg() calls, which would
	// replace markers inside text already inserted. A price of 0 is a known price and still gives
	// a total of 0, whereas -1 drops the total; otherwise the total is count times price, as in 2
	// x 7 = 14.
	const Case cases[] = {
	    {Record("<b>Bob</b>", 1, 10), "20:15 <b>Bob</b> 赠送 1 个玫瑰共10星光"},
	    {Record("a & \"b\" 'c'", 2, 7, "<i>x</i>"),
	     "20:15 a & \"b\" 'c' 赠送 2 个<i>x</i>共14星光"},
	    {Record("%4 %5", 3, 10), "20:15 %4 %5 赠送 3 个玫瑰共30星光"},
	    {Record("Carol", 3, -1, ""), "20:15 Carol 赠送 3 个"},
	    {Record("Dan", 2, 0), "20:15 Dan 赠送 2 个玫瑰共0星光"},
	};
	for (const Case &c : cases) {
		const QString html = GiftTools::get_instance().FormatGiftHtml(c.gift, 10);
		EXPECT_EQ(PlainText(html), c.plain) << html.toStdString();
		// The line's own markup uses neither tag, so finding one here means that a field went in
		// unescaped.
		EXPECT_FALSE(html.contains("<b>") || html.contains("<i>")) << html.toStdString();
	}
	/* The sender's span (the second, red) holds the escaped nickname. */
	const QString html = GiftTools::get_instance().FormatGiftHtml(Record("<x>", 1, 1), 10);
	EXPECT_TRUE(html.contains("color:#ff0000;\">&lt;x&gt;</span>")) << html.toStdString();
	// Unescaped quotes would look the same once rendered, so only the raw HTML can show that they
	// were turned into entities.
	const QString quoted =
	    GiftTools::get_instance().FormatGiftHtml(Record("a & \"b\" 'c'", 1, 1, "'g'"), 10);
	EXPECT_TRUE(quoted.contains(">a &amp; &quot;b&quot; &#39;c&#39;<")) << quoted.toStdString();
	EXPECT_TRUE(quoted.contains(">&#39;g&#39;<")) << quoted.toStdString();
	// The product name is present here, so only the missing total accounts for the lower span
	// count.
	EXPECT_EQ(GiftTools::get_instance().FormatGiftHtml(Record("e", 3, -1), 10).count("<span"),
		  6);
}

TEST(GiftLine, BuildGiftHtmlSetsTheLineAndThePicture)
{
	GiftData gift = Record("Alice", 3, 10);
	gift.giftFilePath = "/tmp/gift/P1.png";
	GiftTools::get_instance().BuildGiftHtml(gift, 14);
	EXPECT_EQ(gift.html, Golden("gift-line-14.html"));
	// The picture's path is copied from giftFilePath, so that field has to be set before
	// BuildGiftHtml is called.
	EXPECT_EQ(gift.iconPath, "/tmp/gift/P1.png");
}

TEST(GiftPage, KeepsAtMost201RowsDroppingTheOldest)
{
	GiftWgt page;
	QStandardItemModel *model = ModelOf(page);
	ASSERT_NE(model, nullptr);
	for (int i = 0; i < 201; i++)
		page.Add(Record(QString::number(i), 1, 1));
	EXPECT_EQ(model->rowCount(), 201);
	// The rows hold "0" to "200" at this point. Adding "201" pushes out "0", which leaves "1" at
	// the top and "201" at index 200.
	page.Add(Record("201", 1, 1));
	ASSERT_EQ(model->rowCount(), 201);
	EXPECT_EQ(model->index(0, 0).data(kRecordRole).value<GiftData>().nick, "1");
	EXPECT_EQ(model->index(200, 0).data(kRecordRole).value<GiftData>().nick, "201");
	// The display text stays empty because the row's content travels in the record role.
	EXPECT_EQ(model->index(0, 0).data(Qt::DisplayRole).toString(), "");
	page.Clear();
	EXPECT_EQ(model->rowCount(), 0);
}

TEST(GiftPage, ScrollToBottomSelectsTheLastRowAndNothingOnAnEmptyPage)
{
	GiftWgt page;
	QListView *view = page.findChild<QListView *>("list_view");
	// With no rows there is no last index to select, so the call must leave the current index
	// invalid.
	page.ScrollToBottom();
	EXPECT_FALSE(view->currentIndex().isValid());
	for (int i = 0; i < 3; i++)
		page.Add(Record("n", 1, 1));
	page.ScrollToBottom();
	EXPECT_EQ(view->currentIndex().row(), 2);
}

TEST(GiftPage, TheFormHasItsNamesAndTheRecordTypeIsRegistered)
{
	GiftWgt page;
	EXPECT_EQ(page.objectName(), "GiftWgt");
	EXPECT_EQ(page.windowTitle(), "Form");
	// The lookup goes by text, so the name must be fully qualified exactly as it was registered;
	// an unregistered name gives UnknownType.
	EXPECT_NE(QMetaType::type("UsersInfosWgtChild::GiftData"), (int)QMetaType::UnknownType);
	QListView *view = page.findChild<QListView *>("list_view");
	ASSERT_NE(view, nullptr);
	EXPECT_EQ(view->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
	EXPECT_EQ(view->editTriggers(), QAbstractItemView::NoEditTriggers);
	EXPECT_NE(view->itemDelegateForColumn(0), nullptr);
}

TEST(GiftRows, SizeHintIsTheLineBesideThePicture)
{
	GiftWgt page;
	page.Add(Record("Alice", 3, 10));
	QListView *view = page.findChild<QListView *>("list_view");
	QAbstractItemDelegate *delegate = view->itemDelegateForColumn(0);
	QStyleOptionViewItem option;
	// An odd size that no real row would have, so the fallback is recognisable: an invalid index
	// gets 77 x 11 back, while a real row ignores it and reports 230, the 200 of the line plus the
	// 30 of the picture.
	option.rect = QRect(0, 0, 77, 11);
	const QSize hint = delegate->sizeHint(option, view->model()->index(0, 0));
	EXPECT_EQ(hint.width(), 230);
	EXPECT_GT(hint.height(), 0);
	EXPECT_LT(hint.height(), 100);
	EXPECT_EQ(delegate->sizeHint(option, QModelIndex()), QSize(77, 11));
}

TEST(GiftRows, AScreenshotShowsEachLineWithItsPictureAtItsRight)
{
	QTemporaryDir dir;
	const QString picture = dir.filePath("P1.png");
	const QColor green(0, 255, 0); /* no colour of the line */
	QImage square(30, 30, QImage::Format_RGB32);
	square.fill(green);
	ASSERT_TRUE(square.save(picture));

	GiftWgt page;
	// The dark background lets the text be found later by its lightness alone.
	QPalette dark = page.palette();
	dark.setColor(QPalette::Window, QColor(32, 32, 32));
	page.setPalette(dark);
	page.setAutoFillBackground(true);
	GiftData withPicture = Record("Alice", 3, 10);
	withPicture.giftFilePath = picture;
	// This comes after the path is set and before Add, since the row shows the html and icon path
	// the record carries at that time.
	GiftTools::get_instance().BuildGiftHtml(withPicture, 10);
	GiftData lineOnly = Record("Bob", 1, 5);
	GiftTools::get_instance().BuildGiftHtml(lineOnly, 10);
	page.Add(withPicture);
	page.Add(lineOnly);
	page.show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));

	QListView *view = page.findChild<QListView *>("list_view");
	const QRect second = view->visualRect(view->model()->index(1, 0));
	// Guards the checks below: if the rows had not been laid out one under the other, the second
	// row's area would overlap the picture's.
	ASSERT_GT(second.top(), 0);
	/* The picture is decoded off the interface thread and painted once it is ready. */
	QTRY_VERIFY_WITH_TIMEOUT(!PictureCache::Instance().Find(picture, QSize(30, 30)).isNull(),
				 20000);
	// Grabbing renders the page anew, so with the picture already in the cache this paint can draw
	// it.
	const QImage page_shot = page.grab().toImage();
	page_shot.save(QStringLiteral("gift-page.png"));
	// The viewport's place inside the page is cut out so that pixel positions in the shot match
	// visualRect, which counts from the viewport's corner. This holds at a device pixel ratio of
	// 1, since copy works in image pixels.
	const QRect viewport(view->viewport()->mapTo(&page, QPoint(0, 0)),
			     view->viewport()->size());
	const QImage shot = page_shot.copy(viewport);

	/* The picture covers exactly (200, 0, 30 x 30) of the first row and nothing else. */
	QRect pictureArea;
	// Joins each green pixel into one bounding box. A stray green pixel anywhere else would
	// stretch the box beyond 30 x 30 and fail the comparison.
	for (int y = 0; y < shot.height(); y++)
		for (int x = 0; x < shot.width(); x++)
			if (shot.pixelColor(x, y) == green)
				pictureArea |= QRect(x, y, 1, 1);
	EXPECT_EQ(pictureArea, QRect(200, 0, 30, 30));
	/* The second row has no picture, yet its line is drawn (light text on dark). */
	int lightInSecondLine = 0;
	// Only the first 200 columns are scanned, the part that belongs to the line; the picture's
	// place starts at 200.
	for (int y = second.top(); y < second.bottom(); y++)
		for (int x = 0; x < 200; x++)
			lightInSecondLine += shot.pixelColor(x, y).lightness() > 128;
	EXPECT_GT(lightInSecondLine, 20);
}

TEST(RoomPanelsSeam, TheGiftOperationsAnswerThroughTheCatalogueAndTheLine)
{
	ASSERT_TRUE(gifttest::service().reset());
	ASSERT_TRUE(gifttest::service().set_gift_list("both"));
	InstallRoomPanels();
	RoomPanelsSeam &seam = RoomPanelsSeamSlot::Get();
	// The load runs on a worker, and the lookups below rely on it being finished when on_worker
	// returns.
	gifttest::on_worker([&] { seam.LoadGiftList(); });
	RoomPanelsSeam::GiftInfo rose = seam.FindGift("P1");
	EXPECT_EQ(rose.name, "玫瑰");
	EXPECT_EQ(rose.price, 50);
	EXPECT_EQ(rose.image, gifttest::service().image_url("/gift/P1.png"));
	// An unknown id answers with -1, the same price for which the line leaves out its total.
	EXPECT_EQ(seam.FindGift("NONE").price, -1);
	EXPECT_EQ(GlobalGiftData::GiftData::get_instance().GiftName("Q1"), "Private");

	// The price found in the catalogue feeds the line: 3 x 50 = 150.
	GiftData gift = Record("Alice", 3, rose.price);
	seam.BuildGiftHtml(gift, 10);
	EXPECT_EQ(PlainText(gift.html), "20:15 Alice 赠送 3 个玫瑰共150星光");
	// The slot is reached through static calls and outlives this test, so it is emptied again
	// here.
	RoomPanelsSeamSlot::Install(nullptr);
}
