/* The chat lines' rich text: golden lines of each kind, the emoji and wealth-level
 * pictures, colours, hidden kinds, hostile fields shown literally, and the gift line's
 * picture from the stand-in's image host. */
#include "chat-delegate.h"
#include "chat-test-service.h"
#include "chat-tools.h"
#include "config-dirs.h"

#include <QFile>
#include <QImage>
#include <QTextDocument>

using Chat::ChatTools;
using Chat::IMMessage;

namespace
{

// The golden comparisons are exact, so the space before the name and the one after the colon
// count, as do the two semicolon-separated blanks of each style string.
const QString kNick = QStringLiteral(
    "<span style=\" font-family:'Microsoft YaHei'; font-size:10pt; font-weight:400; "
    "color:rgba(255, 255, 255, 0.6);\"> Ann: </span>");
// Left open on purpose: a case appends the message text, or pictures, and then closes both the
// span and the div.
const QString kTextHead = QStringLiteral(
    "<span style=\" font-family:'Microsoft YaHei'; font-size:10pt; font-weight:400; "
    "color:rgba(255,255,255,0.9); background-color:transparent;  vertical-align:middle;\">");
const QString kEmoji1 = QStringLiteral("<img src=\":/emoji/tavi/images/emoji/tavi/tvem1.png\" "
				       "width=\"25\" height=\"25\" style=\"vertical-align: middle;\" />");

// Fields not set here keep the defaults of IMMessage; the tests then change only what their case
// is about.
IMMessage Item(const char *type, const char *style, const QString &text = "hi")
{
	IMMessage item;
	item.taviid = "1001";
	item.nick = "Ann";
	item.roomid = "77";
	item.type = type;
	item.style = style;
	item.text = text;
	return item;
}

// The item is taken by value because the build writes html and item_size into it, so a caller can
// pass the same item again unchanged. Each build, even of a hidden line, must report the given
// width 240 and height 0.
QString Html(IMMessage item, int target = 1)
{
	ChatTools::get_instance().BuildMessageHtml(target, item, 240, 10);
	EXPECT_EQ(item.item_size, QSize(240, 0));
	return item.html;
}

// Parsing the line the way a rich-text view would turns entities back into characters: a field
// that was escaped properly comes out exactly as it was typed.
QString Plain(const QString &html)
{
	QTextDocument document;
	document.setHtml(html);
	return document.toPlainText();
}

/* A gift line whose picture is on the stand-in's image host. */
IMMessage GiftItem(const QString &productId)
{
	IMMessage item = Item("Message", "PAY_MSG", "");
	item.gift_id = productId;
	item.gift_name = QStringLiteral("玫瑰");
	item.gift_count = 3;
	item.gift_image_url =
	    QString::fromStdString(chattest::service().image_url("/gift/G1.png"));
	return item;
}

} // namespace

// Each line is compared as a whole string, for target 1 and for target 2, which must give the same
// HTML. An empty expected string means the line is not shown.
TEST(ChatHtml, GoldenLinesOfTheKinds)
{
	IMMessage fortune = Item("Message", "NORMAL_MSG", "x");
	fortune.fortune = 12;
	IMMessage coloured = Item("Message", "VIDEVEDE_MSG");
	coloured.is_show_colon = true;
	// Copied with its colon, so is_sys_msg is the only difference: nickname, colon and text all
	// turn white instead of grey and yellow.
	IMMessage system = coloured;
	system.is_sys_msg = true;
	// is_show_colon keeps its default here. The colours come without "#", which the build puts in
	// front: "abc" becomes "#abc".
	IMMessage noColon = Item("Message", "VIDEVEDE_MSG");
	noColon.nick_color = "00ff00";
	noColon.text_color = "abc";
	// The text already holds the name, so nick, though set to Ann, must not appear a second time.
	IMMessage enter = Item("EnterRoom", "", QStringLiteral("Ann 来了"));
	enter.text_color = "ff0000";
	// Stops before the colour, since nickname, colon and text are separate spans in these lines
	// and each case adds its own colour.
	const QString span = QStringLiteral(
	    "<span style=\" font-family:'Microsoft YaHei'; font-size:10pt; font-weight:400; ");
	struct Case {
		const char *what;
		IMMessage item;
		QString html;
	} cases[] = {
	    {"two emoji codes after the grey nickname",
	     Item("Message", "NORMAL_MSG", QStringLiteral("hi[/哈哈][/哈哈]")),
	     "<div>" + kNick + kTextHead + "hi" + kEmoji1 + kEmoji1 + "</span></div>"},
	    {"\"[]\" is kept as typed", Item("Message", "NORMAL_MSG", "a[]b"),
	     "<div>" + kNick + kTextHead + "a[]b</span></div>"},
	    {"fortune 12 leads with its badge", fortune,
	     "<div><img src=\":/rich_level/images/rich-level/12.png\" width=\"28\" height=\"14\" />" +
		 kNick + kTextHead + "x</span></div>"},
	    {"a viewer's coloured message with empty colours", coloured,
	     "<div>" + span + "color:rgba(255, 255, 255, 0.6);\"> Ann</span>" + span +
		 "color:rgba(255, 255, 255, 0.6);\">: </span>" + span +
		 "color:rgba(255, 255, 0, 1.0);\">hi</span></div>"},
	    {"a system message is white", system,
	     "<div>" + span + "color:rgba(255, 255, 255, 1.0);\"> Ann</span>" + span +
		 "color:rgba(255, 255, 255, 1.0);\">: </span>" + span +
		 "color:rgba(255, 255, 255, 1.0);\">hi</span></div>"},
	    {"no colon: two spaces; its own colours", noColon,
	     "<div>" + span + "color:#00ff00;\"> Ann</span>" +
		 "<span style=\" font-family:'Microsoft YaHei'; font-size:10pt; font-weight:400;\">  </span>" +
		 span + "color:#abc;\">hi</span></div>"},
	    {"an entry in its colour, without the nickname", enter,
	     "<div>" + span + "color:#ff0000;\">  Ann 来了</span></div>"},
	    {"type GiftV3", Item("GiftV3", "NORMAL_MSG"), QString()},
	    {"an empty style", Item("Message", ""), QString()},
	    {"an unlisted style", Item("Message", "normal_msg"), QString()},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(Html(c.item).toStdString(), c.html.toStdString()) << c.what;
		EXPECT_EQ(Html(c.item, 2), c.html) << c.what << " (floating chat)";
	}
}

TEST(ChatHtml, TheEmojiTableAndThePicturesAreComplete)
{
	const QStringList &codes = ChatTools::EmojiCodes();
	// The index of a code is also the number of its picture. Index 50 is the bare "[]", which has
	// no picture and therefore stays text.
	ASSERT_EQ(codes.size(), 93);
	EXPECT_EQ(codes[0], QStringLiteral("[/哭笑]"));
	EXPECT_EQ(codes[50], QStringLiteral("[]"));
	EXPECT_EQ(codes[92], QStringLiteral("[/喵]"));
	Chat::InitChatResources();
	// A QImage of a path that does not exist is null, so this requires every picture but number 50
	// and also that 50 is absent.
	for (int i = 0; i < 93; ++i)
		EXPECT_EQ(QImage(QStringLiteral(":/emoji/tavi/images/emoji/tavi/tvem%1.png").arg(i)).isNull(),
			  i == 50)
		    << i;
	// Levels 0 to 60 have a badge; 61 is tried to pin the upper end.
	for (int level = 0; level <= 61; ++level)
		EXPECT_EQ(QImage(QStringLiteral(":/rich_level/images/rich-level/%1.png").arg(level))
			      .isNull(),
			  level == 61)
		    << level;
	EXPECT_FALSE(QImage(":/res/images/UI/danmu.png").isNull());

	/* Every code becomes its own picture; the text between stays. */
	IMMessage all = Item("Message", "NORMAL_MSG", codes.join('|'));
	const QString html = Html(all);
	for (int i = 0; i < 93; ++i)
		EXPECT_EQ(html.contains(QStringLiteral("/tvem%1.png\"").arg(i)), i != 50) << i;
	// 93 joined codes have 92 separators, so none was swallowed by a replacement and the markup
	// adds none.
	EXPECT_EQ(html.count('|'), 92);
	EXPECT_TRUE(html.contains("|[]|"));
}

TEST(ChatHtml, HostileFieldsShowLiterallyInEveryKind)
{
	// A tag, an entity that must not be decoded, both quotes, and a "%1" that a later QString::arg
	// would fill in.
	const QString hostile = QStringLiteral("<img src=x>&amp;\"'%1");
	IMMessage normal = Item("Message", "NORMAL_MSG", hostile);
	IMMessage coloured = Item("Message", "VIDEVEDE_MSG", hostile);
	IMMessage enter = Item("EnterRoom", "", hostile);
	for (IMMessage *item : {&normal, &coloured, &enter})
		item->nick = hostile;
	IMMessage gift = GiftItem("G1");
	// A gift line without its picture comes out empty, which the check for an empty line below
	// would report.
	ASSERT_TRUE(chattest::service().put_file("gift/G1.png", "png"));
	gift.nick = hostile;
	gift.gift_name = hostile;

	for (const IMMessage *item : {&normal, &coloured, &enter, &gift}) {
		const QString html = Html(*item);
		// An empty line would pass the two negative checks that follow without proving anything.
		ASSERT_FALSE(html.isEmpty()) << item->style.toStdString();
		EXPECT_FALSE(html.contains("<img src=x>")) << html.toStdString();
		EXPECT_FALSE(html.contains("\"'%1")) << html.toStdString();
		const QString plain = Plain(html);
		// The nickname and the text, or the gift's name, each show the string once, making 2; an
		// entry leaves the nickname out, making 1.
		EXPECT_EQ(plain.count(hostile), item == &enter ? 1 : 2) << plain.toStdString();
	}

	/* A colour that is not 3, 6 or 8 hex digits falls back to the kind's default. */
	IMMessage badColour = Item("Message", "VIDEVEDE_MSG");
	// The quote in this value would end the style attribute if it were copied in; the text colour
	// fails by its length of five digits.
	badColour.nick_color = QStringLiteral("fff;\" x=\"");
	badColour.text_color = QStringLiteral("12345");
	const QString html = Html(badColour);
	EXPECT_FALSE(html.contains("x=")) << html.toStdString();
	// One grey span only, the nickname's: without a colon the two spaces carry no colour.
	EXPECT_EQ(html.count("color:rgba(255, 255, 255, 0.6);"), 1);
	EXPECT_EQ(html.count("color:rgba(255, 255, 0, 1.0);"), 1);
	for (const char *ok : {"fff", "A0b1C2", "ff00ff80"}) {
		badColour.nick_color = ok;
		EXPECT_TRUE(Html(badColour).contains(QStringLiteral("color:#%1;").arg(ok))) << ok;
	}
}

TEST(ChatHtml, AGiftLineShowsThePictureOfItsOneFilePerProduct)
{
	ASSERT_TRUE(chattest::service().put_file("gift/G1.png", "png-bytes"));
	const QString file = QString::fromStdString(GetGiftImageDir() + "G1.png");
	// The test above uses the same product id with other bytes, so a file left from it would hide
	// whether this picture is fetched.
	QFile::remove(file);

	IMMessage gift = GiftItem("G1");
	const QString grey = QStringLiteral(
	    "<span style=\" font-family:'Microsoft YaHei'; font-size:10pt; font-weight:300; color:#e9e9ea;\">");
	EXPECT_EQ(Html(gift).toStdString(),
		  ("<div><span style=\" font-family:'Microsoft YaHei'; font-size:10pt; font-weight:400; "
		   "color:rgba(255, 255, 255, 0.6);\"> Ann </span>" +
		   grey + " 赠送 </span>" + grey + " 3 </span>" + grey + "个</span>" +
		   "<span style=\" font-family:'Microsoft YaHei'; font-size:10pt; font-weight:300; "
		   "color:yellow;\">玫瑰  </span><img src=\"" + file +
		   "\" width=\"25\" height=\"25\" /></div>")
		      .toStdString());
	// Opened right after the build with no waiting: the picture has to be on disk by the time the
	// HTML is returned.
	QFile saved(file);
	ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
	EXPECT_EQ(saved.readAll(), QByteArray("png-bytes"));

	/* The adaptor's local copy names the same file; an id is reduced to a safe name. */
	IMMessage local = GiftItem("G1");
	local.gift_image_url = file;
	EXPECT_TRUE(Html(local).contains("<img src=\"" + file + "\""));
	// "../G1" is reduced to "G1", so the id cannot lead out of the picture folder and ends at the
	// same file.
	IMMessage climbing = GiftItem("../G1");
	EXPECT_TRUE(Html(climbing).contains("<img src=\"" + file + "\""));

	// Without a usable picture the whole gift line is left out, not just the image.
	struct Case {
		const char *what;
		QString productId, url;
	} hidden[] = {
	    {"a URL without \".\"", "G2", "https://img/gift"},
	    {"a picture outside the image host", "G3", "https://elsewhere.test/g.png"},
	    {"a picture the image host does not have", "G4",
	     QString::fromStdString(chattest::service().image_url("/gift/none.png"))},
	    {"nothing of the id left", "/../", "https://img/gift.png"},
	};
	for (const Case &c : hidden) {
		IMMessage item = GiftItem(c.productId);
		item.gift_image_url = c.url;
		EXPECT_TRUE(Html(item).isEmpty()) << c.what;
	}
	// A failed download must not leave a file behind under the product's name.
	EXPECT_FALSE(QFile::exists(QString::fromStdString(GetGiftImageDir() + "G4.png")));
}
