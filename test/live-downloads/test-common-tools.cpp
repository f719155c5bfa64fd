/* The common tools against the stand-in: cached images answered at once, downloads retried
 * up to six attempts with exactly one answer, bodies that are no image failing without a
 * file, file names from outside data kept inside their folder, the head-image lookup, and
 * the rounded and round pictures. */
#include "downloads-fixture.h"

#include "common-tools.h"
#include "image-file-names.h"
#include "live-session-hook.h"
#include "md5.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

namespace
{

using CommonToolsTest = DownloadsTest;

// One emission of the download signal, its arguments in the signal's order.
struct Answer {
	bool ok;
	E_DownloadType type;
	QString key, file;
};

/* The answers of the singleton's signal, as they come (on this thread). */
class Answers
{
      public:
	Answers()
	{
		// Without a receiver object the lambda runs directly on the emitting thread. The list has
		// no lock, so this relies on the signal being emitted on the test's thread.
		connection_ = QObject::connect(
		    &CommonTools::API::get_instance(), &CommonTools::API::signal_download_result,
		    [this](bool ok, E_DownloadType type, QString key, QString file) {
			    list.push_back({ok, type, key, file});
		    });
	}
	// The singleton outlives this object, and the lambda holds its address: without the disconnect
	// the next answer would be written into a destroyed list.
	~Answers() { QObject::disconnect(connection_); }
	bool wait(size_t n, int timeout_ms = 15000)
	{
		// The wait runs the event loop, which the downloads need to make progress. It ends as soon
		// as n answers are there, so a test that rules out further ones must wait once more and
		// count again.
		return QTest::qWaitFor([&] { return list.size() >= n; }, timeout_ms);
	}
	std::vector<Answer> list;

      private:
	QMetaObject::Connection connection_;
};

// The folder the API derives from TAVI_CONFIG_ROOT for head images; tests plant files here and
// look for results here.
QString head_dir()
{
	return QString::fromStdString(DownloadsTest::config_root()) + "/tavi/head/";
}

QString card_dir()
{
	return QString::fromStdString(DownloadsTest::config_root()) + "/tavi/temp/usercardbk/";
}

TEST_F(CommonToolsTest, CachedImageIsAnsweredBeforeDownloadImageReturns)
{
	CommonTools::API &api = CommonTools::API::get_instance();
	QDir().mkpath(head_dir());
	write_file(head_dir() + "cached.jpg", jpeg());
	Answers answers;
	EXPECT_EQ(api.DownloadImage(EDT_HEAD_IMAGE, "cached", url("/a.jpg")), 0);
	// No event loop has run since the call, so the answer must have been emitted inside
	// DownloadImage itself.
	ASSERT_EQ(answers.list.size(), 1u);
	EXPECT_TRUE(answers.list[0].ok);
	EXPECT_EQ(answers.list[0].type, EDT_HEAD_IMAGE);
	EXPECT_EQ(answers.list[0].key, "cached");
	EXPECT_EQ(answers.list[0].file, head_dir() + "cached.jpg");
	// Time for a second answer or a needless request to show up before both are ruled out.
	QTest::qWait(100);
	EXPECT_EQ(answers.list.size(), 1u);
	EXPECT_TRUE(ls().journal().empty());
}

TEST_F(CommonToolsTest, SameKeyTwiceIsAnsweredTwice)
{
	ASSERT_TRUE(ls().script(reply("/card/bg.png", 200, jpeg())));
	CommonTools::API &api = CommonTools::API::get_instance();
	Answers answers;
	EXPECT_EQ(api.DownloadImage(EDT_USERCARD_BACKGROUND, "1001", url("/card/bg.png")), 0);
	// The event loop has not run yet, so the first download cannot have been answered when the
	// same key is asked for again.
	EXPECT_EQ(api.DownloadImage(EDT_USERCARD_BACKGROUND, "1001", url("/card/bg.png")), 0);
	ASSERT_TRUE(answers.wait(2));
	for (const Answer &a : answers.list) {
		EXPECT_TRUE(a.ok);
		EXPECT_EQ(a.type, EDT_USERCARD_BACKGROUND);
		EXPECT_EQ(a.key, "1001");
		EXPECT_EQ(a.file, card_dir() + "1001.png");
	}
	// The body is a JPEG under a .png name: the extension follows the URL, and Qt still recognises
	// the picture by its content.
	EXPECT_FALSE(QImage(card_dir() + "1001.png").isNull());
	QTest::qWait(100);
	EXPECT_EQ(answers.list.size(), 2u);
}

/* The number of attempts a reply pattern costs and its one answer. */
TEST_F(CommonToolsTest, FailuresAreRetriedUpToSixAttemptsWithOneAnswer)
{
	struct Case {
		const char *name;
		int failures;        /* answers of the failing script */
		std::string failure; /* "404" or "text" (a body that is no image) */
		bool ok;
		// The first attempt counts too: two failures and then the image make 3 requests, and six
		// failures use up all 6.
		size_t requests;
	};
	const Case cases[] = {
	    {"six errors", 6, "404", false, 6},
	    {"two errors then an image", 2, "404", true, 3},
	    {"a body that is no image", 6, "text", false, 6},
	    {"five non-images then an image", 5, "text", true, 6},
	};
	CommonTools::API &api = CommonTools::API::get_instance();
	int n = 0;
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_TRUE(ls().reset());
		const std::string path = "/retry/" + std::to_string(n) + ".jpg";
		// Each case gets its own key, since a file left by an earlier success would be answered
		// from the cache. The path above uses n before it is raised here, so path and key carry
		// the same number.
		const QString key = QString("retry%1").arg(n++);
		// The good reply is scripted first and the failing one after it. The later script answers
		// until its count is used up, then the earlier one takes over: with a count of 2 the third
		// request gets the image.
		ASSERT_TRUE(ls().script(reply(path, 200, jpeg())));
		StandInScript failing = c.failure == "404" ? reply(path, 404, "not here")
							   : reply(path, 200, "plain text");
		failing.count = c.failures;
		ASSERT_TRUE(ls().script(failing));

		Answers answers;
		ASSERT_EQ(api.DownloadImage(EDT_HEAD_IMAGE, key, url(path)), 0);
		ASSERT_TRUE(answers.wait(1));
		// A retry or second answer that comes after the first one would show up in this time.
		QTest::qWait(150);
		ASSERT_EQ(answers.list.size(), 1u);
		EXPECT_EQ(answers.list[0].ok, c.ok);
		EXPECT_EQ(ls().journal().size(), c.requests);
		EXPECT_EQ(QFileInfo::exists(head_dir() + key + ".jpg"), c.ok);
	}
	// Hidden files are listed too, so a temporary file left by a failed attempt is found whatever
	// its suffix.
	for (const QString &name : QDir(head_dir()).entryList(QDir::Files | QDir::Hidden))
		EXPECT_FALSE(name.startsWith("retry") && !name.endsWith(".jpg"))
		    << name.toStdString();
}

TEST_F(CommonToolsTest, LocalFilesOtherSchemesAndHugePicturesNeverBecomeImages)
{
	const std::string local = ls().dir() + "/local.png";
	// The local file holds a valid picture, so its refusal must come from the scheme and not from
	// the content.
	write_file(QString::fromStdString(local), jpeg());
	// 30000 x 30000 is 900 million pixels, about 3.6 GB at four bytes each, claimed by a file of a
	// few dozen bytes.
	ASSERT_TRUE(ls().script(reply("/huge.png", 200, png_header(30000, 30000))));
	StandInScript endless = reply("/endless.png", 200, jpeg());
	endless.endless = true;
	ASSERT_TRUE(ls().script(endless));
	struct Case {
		const char *key;
		QString url;
		size_t requests; /* one per attempt that reached the stand-in */
	};
	const Case cases[] = {
	    {"local", QString::fromStdString("file://" + local), 0},
	    {"plain", QString("http://127.0.0.1:%1/huge.png").arg(ls().port()), 0},
	    {"huge", url("/huge.png"), 6},
	    {"endless", url("/endless.png"), 6},
	};
	CommonTools::API &api = CommonTools::API::get_instance();
	for (const Case &c : cases) {
		SCOPED_TRACE(c.key);
		// Only the journal is emptied; the scripts set up above must last for the later cases.
		ASSERT_TRUE(ls().clear_journal());
		Answers answers;
		ASSERT_EQ(api.DownloadImage(EDT_HEAD_IMAGE, c.key, c.url), 0);
		// The limit is long because the endless body is fetched six times before the one answer
		// comes.
		ASSERT_TRUE(answers.wait(1, 60000));
		EXPECT_FALSE(answers.list[0].ok);
		EXPECT_FALSE(QFileInfo::exists(answers.list[0].file));
		EXPECT_EQ(ls().journal().size(), c.requests);
	}
}

TEST_F(CommonToolsTest, FileNamesFromOutsideDataStayInTheFolder)
{
	struct Case {
		QString key, url, file;
	};
	const QString md5_dots = QString::fromStdString(MD5HexString("../../escape"));
	// Extensions are lowered, and unknown ones become png: "b.jpg?x=1" ends in "jpg?x=1", which is
	// not a known one. A key of letters, digits, "_" and "-" is kept, while an empty key or one
	// with "/" is replaced by its MD5.
	const Case cases[] = {
	    {"2001", "https://h/a/b.JPG", "2001.jpg"},
	    {"2002", "https://h/a/b.webp", "2002.webp"},
	    {"2003", "https://h/a/b.jpg?x=1", "2003.png"},
	    {"2004", "https://h/a/b.", "2004.png"},
	    {"2005", "nodot", "2005.png"},
	    {"2006", "https://h/a/b.exe", "2006.png"},
	    {"../../escape", "https://h/a.jpg", md5_dots + ".jpg"},
	    {"a/b", "https://h/a.jpg", QString::fromStdString(MD5HexString("a/b")) + ".jpg"},
	    {"", "https://h/a.jpg", QString::fromStdString(MD5HexString("")) + ".jpg"},
	    {"user_01-x", "https://h/a.gif", "user_01-x.gif"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.key.toStdString() + " " + c.url.toStdString());
		EXPECT_EQ(CachedImagePath(head_dir(), c.key, ImageExtensionOfUrl(c.url)),
			  head_dir() + c.file);
	}
	// An empty folder gives an empty path rather than a file in the current directory, and a
	// missing "/" after the folder is added.
	EXPECT_EQ(CachedImagePath(QString(), "k", "png"), QString());
	EXPECT_EQ(CachedImagePath("/tmp/x", "k", "png"), "/tmp/x/k.png");

	/* A download under an unsafe key lands inside the folder under its hashed name. */
	ASSERT_TRUE(ls().script(reply("/x.jpg", 200, jpeg())));
	Answers answers;
	ASSERT_EQ(CommonTools::API::get_instance().DownloadImage(EDT_HEAD_IMAGE, "../../escape",
								 url("/x.jpg")),
		  0);
	ASSERT_TRUE(answers.wait(1));
	EXPECT_TRUE(answers.list[0].ok);
	// The answer carries the key as it was passed in, not the hashed name, so the caller can match
	// it to its request.
	EXPECT_EQ(answers.list[0].key, "../../escape");
	EXPECT_EQ(answers.list[0].file, head_dir() + md5_dots + ".jpg");
	// From tavi/head/ the two ".." steps would lead to the configuration root, so that is where an
	// escaped file would lie.
	EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(config_root()) + "/escape.jpg"));
}

TEST_F(CommonToolsTest, OtherTypesAndMissingFoldersAnswerNothing)
{
	CommonTools::API &api = CommonTools::API::get_instance();
	Answers answers;
	// An unknown type returns 0 like an accepted one, yet no answer follows.
	EXPECT_EQ(api.DownloadImage(E_DownloadType(3), "k", url("/a.jpg")), 0);
	/* A root below a plain file cannot be made. */
	write_file(QString::fromStdString(ls().dir()) + "/plain-file", "x");
	const std::string saved = config_root();
	// The root is read from the environment at the time of the call, so the change takes effect
	// although the API has been used before.
	setenv("TAVI_CONFIG_ROOT", (ls().dir() + "/plain-file/root").c_str(), 1);
	EXPECT_EQ(api.DownloadImage(EDT_USERCARD_BACKGROUND, "k", url("/a.jpg")), -1);
	QString found;
	EXPECT_FALSE(api.FindCachedImage("k", found));
	// The variable belongs to the whole process and must be put back for later tests. The checks
	// above are EXPECT, since a failed ASSERT would leave the function before this line.
	setenv("TAVI_CONFIG_ROOT", saved.c_str(), 1);
	QTest::qWait(100);
	EXPECT_TRUE(answers.list.empty());
	EXPECT_TRUE(ls().journal().empty());
}

TEST_F(CommonToolsTest, FindCachedImagePrefersJpg)
{
	CommonTools::API &api = CommonTools::API::get_instance();
	QDir().mkpath(head_dir());
	// The contents are no pictures: the lookup goes by file name alone and does not decode.
	write_file(head_dir() + "both.png", "png");
	write_file(head_dir() + "both.jpg", "jpg");
	write_file(head_dir() + "pngonly.png", "png");
	struct Case {
		QString name;
		bool found;
		QString file;
	} cases[] = {
	    {"both", true, "both.jpg"},
	    {"pngonly", true, "pngonly.png"},
	    {"none", false, ""},
	};
	for (const Case &c : cases) {
		// On a miss the output must stay as it was, which the marker text makes visible.
		QString path = "untouched";
		EXPECT_EQ(api.FindCachedImage(c.name, path), c.found) << c.name.toStdString();
		EXPECT_EQ(path, c.found ? head_dir() + c.file : QString("untouched"));
	}
}

TEST_F(CommonToolsTest, SessionAndBeautyCallsGoThroughTheirHooks)
{
	CommonTools::API &api = CommonTools::API::get_instance();
	// Without a session hook the user id is empty, and the beauty calls below only log a line.
	EXPECT_EQ(api.GetUserId(), QString());
	api.SaveBeautyConfig();
	api.LoadBeautyEngine();
	std::vector<std::string> lines = logged();
	EXPECT_NE(std::find(lines.begin(), lines.end(),
			    "CommonTools::API::SaveBeautyConfig: no beauty settings registered"),
		  lines.end());
	EXPECT_NE(std::find(lines.begin(), lines.end(),
			    "CommonTools::API::LoadBeautyEngine: no beauty settings registered"),
		  lines.end());

	// Static counters can be reached by lambdas without captures. They keep their values when the
	// test is repeated in one process, so they are set to 0 again.
	static int loads, saves;
	loads = saves = 0;
	SetBeautySettingHooks([] { ++loads; }, [] { ++saves; });
	LiveSessionHook hook;
	hook.get_tavi_id = [] { return std::string("880011"); };
	SetLiveSessionHook(hook);
	// Two saves around one load: unequal counts would show it if the two hooks were swapped.
	api.SaveBeautyConfig();
	api.LoadBeautyEngine();
	api.SaveBeautyConfig();
	EXPECT_EQ(loads, 1);
	EXPECT_EQ(saves, 2);
	EXPECT_EQ(api.GetUserId(), "880011");
	// The hooks are shared by the process; clearing them restores the state that the first half of
	// this test expects.
	SetBeautySettingHooks(nullptr, nullptr);
	SetLiveSessionHook(LiveSessionHook());
}

TEST_F(CommonToolsTest, RoundedAndRoundPictures)
{
	const QString file = scratch("pictures") + "red.png";
	QImage red(40, 40, QImage::Format_ARGB32);
	red.fill(Qt::red);
	ASSERT_TRUE(red.save(file));

	struct Case {
		const char *name;
		QPixmap pixmap;
		QSize size;
		bool painted;
	};
	const Case cases[] = {
	    {"rounded, missing file",
	     CommonTools::RoundedRectPixmap("/no/such.png", QSize(30, 20), 5), QSize(30, 20),
	     false},
	    {"round, missing file", CommonTools::CirclePixmap("/no/such.png", 28), QSize(28, 28),
	     false},
	    {"rounded", CommonTools::RoundedRectPixmap(file, QSize(30, 20), 5), QSize(30, 20),
	     true},
	    {"round", CommonTools::CirclePixmap(file, 28), QSize(28, 28), true},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		// A wrong size ends the test here, since the pixel reads below must stay inside the image.
		ASSERT_EQ(c.pixmap.size(), c.size);
		const QImage image = c.pixmap.toImage();
		const QPoint centre(c.size.width() / 2, c.size.height() / 2);
		EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "the corner is cut";
		// A missing file still gives a pixmap of the requested size, but a fully transparent one.
		// For 30 x 20 the point read is (15, 10).
		EXPECT_EQ(qAlpha(image.pixel(centre)), c.painted ? 255 : 0);
		if (c.painted) {
			EXPECT_EQ(qRed(image.pixel(centre)), 255);
		}
	}
	/* Radius 14 of 28: (2, 2) lies 16 px from the centre, (5, 5) 12 px. */
	const QImage round = CommonTools::CirclePixmap(file, 28).toImage();
	EXPECT_EQ(qAlpha(round.pixel(2, 2)), 0);
	EXPECT_EQ(qAlpha(round.pixel(5, 5)), 255);
	// Close to the top edge but on the vertical axis, about 12.5 px from the centre: the circle
	// reaches almost to the border there.
	EXPECT_EQ(qAlpha(round.pixel(14, 1)), 255);
	// A default QSize is invalid (-1 x -1), and together with a negative radius it must give a
	// null pixmap.
	EXPECT_TRUE(CommonTools::RoundedRectPixmap("/no/such.png", QSize(), -1).isNull());
}

} // namespace
