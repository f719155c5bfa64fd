/* The battle dialogs' widget-free rules: the random pictures' order, the host row's state
 * table and second line, the refuse box's width and the star page's URLs. */
#include "pk-invite-rules.h"
#include "pk-random-pictures.h"
#include "pk-star-urls.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace
{

// One byte is enough, since pictures are chosen by file name and never decoded here.
void Touch(const QString &dir, const QString &name)
{
	QFile file(dir + "/" + name);
	ASSERT_TRUE(file.open(QIODevice::WriteOnly));
	file.write("x");
}

} // namespace

TEST(PkRandomPictures, NamesAreDigitsBeforeTheFirstDot)
{
	// Only the part before the first dot counts, so "12.3.jpg" passes on "12" and ".png" passes on
	// an empty part. A name without a dot fails, and a digit must be an ASCII one.
	const struct {
		const char *name;
		bool picture;
	} cases[] = {{"1.jpg", true},     {"0042.png", true}, {".png", true},
		     {"12.3.jpg", true},  {"x.jpg", false},   {"1a.png", false},
		     {"12", false},       {"", false},        {"-1.jpg", false},
		     {"１.jpg", false} /* a full-width digit */};
	for (const auto &c : cases)
		EXPECT_EQ(IsRandomImageName(QString::fromUtf8(c.name)), c.picture) << c.name;
}

TEST(PkRandomPictures, ShownFromTheEndOfTheSortedFolderThenReadAgain)
{
	QTemporaryDir dir;
	for (const char *name : {"1.jpg", "2.png", "x.jpg", "3.gif"})
		Touch(dir.path(), name);
	// The list is the caller's state between calls: each call takes from its end, and an empty
	// list makes the next call read the folder.
	QStringList files;
	const QString path = dir.path() + "/";
	// "3.gif" has a numeric name but is not offered, so the extension is filtered when the folder
	// is read. That leaves 1.jpg and 2.png, last one first.
	EXPECT_EQ(TakeNextRandomPicture(files, path, "7001"), "2.png");
	EXPECT_EQ(TakeNextRandomPicture(files, path, "7001"), "1.jpg");
	EXPECT_TRUE(files.isEmpty());
	/* The folder is read again; a picture added meanwhile takes part. */
	Touch(dir.path(), "5.jpg");
	// After the new read the list is 1.jpg, 2.png, 5.jpg, so the new file comes first and 2.png
	// follows.
	EXPECT_EQ(TakeNextRandomPicture(files, path, "7001"), "5.jpg");
	EXPECT_EQ(TakeNextRandomPicture(files, path, "7001"), "2.png");
}

TEST(PkRandomPictures, TheHostsOwnPictureIsNeverShown)
{
	QTemporaryDir dir;
	for (const char *name : {"1.jpg", "7001.jpg", "7001.png"})
		Touch(dir.path(), name);
	QStringList files;
	const QString path = dir.path() + "/";
	QStringList shown;
	// Six calls on a folder of three files force at least one new read, so the own picture must be
	// left out after a refill too.
	for (int i = 0; i < 6; i++)
		shown << TakeNextRandomPicture(files, path, "7001");
	EXPECT_FALSE(shown.contains("7001.jpg"));
	/* Only "<id>.jpg" is the host's own picture. */
	EXPECT_TRUE(shown.contains("7001.png"));

	QTemporaryDir only;
	Touch(only.path(), "7001.jpg");
	// A leftover name from the first folder would be returned without looking at the second one.
	files.clear();
	// With nothing but the own picture the result is an empty name; the call must give up and not
	// read the folder again and again.
	EXPECT_EQ(TakeNextRandomPicture(files, only.path() + "/", "7001"), "");
	EXPECT_EQ(TakeNextRandomPicture(files, "/nonexistent/folder/", "7001"), "");
}

TEST(PkInviteRules, EachStateShowsItsControls)
{
	struct Row {
		int state, nick;
		bool invite, pking, accept, refuse, cannot, notLive;
		QRect inviteRect;
		const char *image;
	};
	// States 0 and 2 share one button with different looks. Both rectangles end at the same right
	// edge, 198 + 40 = 182 + 56 = 238, so the wider "withdraw" grows to the left and leaves the
	// nickname less room, 130 against 150.
	const Row rows[] = {
	    {-1, 140, false, false, false, false, true, false, QRect(), nullptr},
	    {0, 150, true, false, false, false, false, false, QRect(198, 6, 40, 20), "invite"},
	    {1, 100, false, false, true, true, false, false, QRect(), nullptr},
	    {2, 130, true, false, false, false, false, false, QRect(182, 6, 56, 20), "withdraw"},
	    {3, 160, false, true, false, false, false, false, QRect(), nullptr},
	    {4, 140, false, false, false, false, false, true, QRect(), nullptr},
	};
	for (const Row &r : rows) {
		PkRowLook look;
		ASSERT_TRUE(PkRowLookOf(r.state, look)) << r.state;
		EXPECT_EQ(look.nickWidth, r.nick) << r.state;
		EXPECT_EQ(look.invite, r.invite) << r.state;
		EXPECT_EQ(look.pking, r.pking) << r.state;
		EXPECT_EQ(look.accept, r.accept) << r.state;
		EXPECT_EQ(look.refuse, r.refuse) << r.state;
		EXPECT_EQ(look.cannotInvite, r.cannot) << r.state;
		EXPECT_EQ(look.notLive, r.notLive) << r.state;
		// Rectangle and look mean something only where the button is shown; the other rows hold
		// placeholders.
		if (r.invite) {
			EXPECT_EQ(look.inviteRect, r.inviteRect);
			EXPECT_STREQ(look.inviteLook, r.image);
		}
	}
	PkRowLook look;
	// Outside -1 to 4 the function returns false, and the look must not be used.
	for (int other : {-2, 5, 100})
		EXPECT_FALSE(PkRowLookOf(other, look)) << other;
}

TEST(PkInviteRules, SecondLineByListKind)
{
	PK_UserItem host;
	host.desc = "a friend";
	host.subtitle = "same city";
	host.pkTime = 1700000000;
	EXPECT_EQ(PkRowSecondLine(host, kPkListFriends), "a friend");
	// The expected text is formatted by the same local-time call, so the test does not depend on
	// the machine's time zone.
	EXPECT_EQ(PkRowSecondLine(host, kPkListRecent),
		  QDateTime::fromSecsSinceEpoch(1700000000).toString("yyyy-MM-dd hh:mm:ss"));
	EXPECT_EQ(PkRowSecondLine(host, kPkListSameCity), "same city");
	EXPECT_EQ(PkRowSecondLine(host, kPkListSearch), "");
	// The width has a floor of 200: 120 is raised to it, 260 stays.
	EXPECT_EQ(PkRefuseBoxButtonWidth(120), 200);
	EXPECT_EQ(PkRefuseBoxButtonWidth(260), 260);
}

TEST(PkStarUrls, SessionAppendedOrEncodedAfterARedirect)
{
	// The suffix starts with '&', so the page URL needs a query already. In the encoded case
	// below, "%262" is "%26" followed by the session's own 2. In the redirect case the encoded
	// suffix becomes part of the redirect_uri value, so it travels on to the target page.
	EXPECT_EQ(StarActivityPageUrl("https://w.test/a.html?x=1", "s1"),
		  "https://w.test/a.html?x=1&zub=1&sessionid=s1");
	/* The session is a query value: encoded. */
	EXPECT_EQ(StarActivityPageUrl("https://w.test/a.html?x=1", "s/1&2"),
		  "https://w.test/a.html?x=1&zub=1&sessionid=s%2F1%262");
	/* After "redirect_uri" the whole suffix is encoded, the url itself is not. */
	EXPECT_EQ(StarActivityPageUrl("https://w.test/login?redirect_uri=https%3A%2F%2Fw.test%2Fp%3Fa%3D1",
				      "s1"),
		  "https://w.test/login?redirect_uri=https%3A%2F%2Fw.test%2Fp%3Fa%3D1%26zub%3D1%"
		  "26sessionid%3Ds1");
	EXPECT_TRUE(StarUrlLacksSession("https://w.test/next.html?from=a"));
	EXPECT_FALSE(StarUrlLacksSession("https://w.test/next.html?sessionid=x"));
	// A plain search for the word: "sessionid" in the path counts as well, not only as a query
	// key.
	EXPECT_FALSE(StarUrlLacksSession("https://w.test/sessionid/page.html"));
	EXPECT_EQ(StarSessionSuffix("s1"), "&zub=1&sessionid=s1");
}
