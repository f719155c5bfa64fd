/* The unread badge's geometry and text, the conversation script (page values never become
 * script text) and the URL rule of the private-message views. */
#include "personal-message-rules.h"

#include <gtest/gtest.h>

// The width is 40 plus 7 for each digit after the first: 10 gives 40 + 7 = 47 and 100 gives 40 +
// 14 = 54. Both 100 and 250 read 99+, so three digits is the widest case here. Zero keeps the
// one-digit width with no text, and -3 counts as one digit.
TEST(PersonalMessageRules, BadgeWidthsSlotsAndTexts)
{
	struct Case {
		int count, digits, width;
		const char *text;
	} cases[] = {{0, 0, 40, ""},    {1, 1, 40, "1"},       {9, 1, 40, "9"},
		     {10, 2, 47, "10"}, {99, 2, 47, "99"},     {100, 3, 54, "99+"},
		     {250, 3, 54, "99+"}, {-3, 1, 40, "-3"}};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.count);
		const UnreadBadge badge = UnreadBadgeFor(c.count);
		EXPECT_EQ(badge.digits, c.digits);
		EXPECT_EQ(badge.width, c.width);
		EXPECT_EQ(badge.text, QString(c.text));
	}
}

TEST(PersonalMessageRules, PillIsOneShapeFromX24)
{
	const UnreadBadge one = UnreadBadgeFor(5);
	EXPECT_EQ(one.leftCap, QRect(24, 2, 16, 16));
	EXPECT_TRUE(one.middle.isEmpty());
	EXPECT_EQ(one.rightCap, QRect(24, 2, 16, 16));
	EXPECT_EQ(one.textRect, QRect(28, 2, 7, 16));
	const UnreadBadge three = UnreadBadgeFor(100);
	// The middle runs between the centres of the caps: from 24 + 8 = 32 to 38 + 8 = 46, hence 14
	// wide. The text is three slots of 7 wide.
	EXPECT_EQ(three.middle, QRect(32, 2, 14, 16));
	EXPECT_EQ(three.rightCap, QRect(38, 2, 16, 16));
	EXPECT_EQ(three.textRect, QRect(28, 2, 21, 16));
	/* The right cap ends where the button does. */
	EXPECT_EQ(three.rightCap.right() + 1, 54);
}

TEST(PersonalMessageRules, ConversationScriptKeepsPageValuesAsValues)
{
	// Only plain ASCII digits go in bare; a sign, an exponent, a hex prefix, full-width digits or
	// an empty value make a quoted, escaped string. The %2 and %1 row fails if the values are
	// filled in by chained arg() calls, which would replace markers inside a value.
	struct Case {
		const char *taviid, *gid, *script;
	} cases[] = {
	    {"123", "456", "startChatTo(123,456)"},
	    {"123", "a'b);x(", "startChatTo(123,\"a'b);x(\")"},
	    {"1e3", "", "startChatTo(\"1e3\",\"\")"},
	    {"-1", "0x10", "startChatTo(\"-1\",\"0x10\")"},
	    {"\");alert(1);//", "9", "startChatTo(\"\\\");alert(1);//\",9)"},
	    {"a\nb", "\\", "startChatTo(\"a\\nb\",\"\\\\\")"},
	    {"%2", "%1", "startChatTo(\"%2\",\"%1\")"},
	    {"１２", "7", "startChatTo(\"１２\",7)"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.taviid);
		EXPECT_EQ(StartChatScript(QString::fromUtf8(c.taviid), QString::fromUtf8(c.gid)),
			  QString::fromUtf8(c.script));
	}
}

TEST(PersonalMessageRules, OnlyTheServiceOriginMayLoad)
{
	const QString origin = "https://127.0.0.2:8443";
	EXPECT_EQ(PersonalMessagePageUrl(origin).toString(),
		  "https://127.0.0.2:8443/fep/tavi/fe-live-projects/live-web-im/im.html");
	// Scheme, host and port must all match, and a URL with credentials is refused. Without a port
	// https means 443, which is not 8443.
	struct Case {
		const char *url;
		bool allowed;
	} cases[] = {
	    {"https://127.0.0.2:8443/fep/x.html?a=1", true},
	    {"http://127.0.0.2:8443/fep/x.html", false},
	    {"https://127.0.0.1:8443/fep/x.html", false},
	    {"https://127.0.0.2:9443/fep/x.html", false},
	    {"https://127.0.0.2/fep/x.html", false},
	    {"https://u:p@127.0.0.2:8443/fep/x.html", false},
	    {"javascript:alert(1)", false},
	    {"file:///etc/passwd", false},
	    {"", false},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.url);
		EXPECT_EQ(IsPersonalMessageUrl(QUrl(c.url), origin), c.allowed);
	}
	// An empty origin matches nothing, even a well-formed https URL.
	EXPECT_FALSE(IsPersonalMessageUrl(QUrl("https://127.0.0.2:8443/"), QString()));
}
