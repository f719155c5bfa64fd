/* The "window" lists of the window and game types under Xvfb: xclock windows by title,
 * values that find a restarted window again, other programs' long titles cut. */
#include "x11-capture-test.h"

#include "x11-windows.h"

// Checks how xclock windows show up in the lists of the two types, then tests the encoding and
// cutting of their texts directly, without a server. A list value is class, title and window id
// joined by colons, with special characters in the first two percent-encoded so that the
// separators stay unambiguous.
TEST_F(X11CaptureTest, ClocksAppearInBothListsAndAThirdAfterARefresh)
{
	StartClock("clock-one", 10, 10);
	StartClock("clock-two", 300, 10);
	for (const char *type : {"window_capture", "game_capture"}) {
		SCOPED_TRACE(type);
		const ListEntry one = WaitForEntry(type, "clock-one");
		const ListEntry two = WaitForEntry(type, "clock-two");
		EXPECT_EQ(one.value.rfind("XClock:clock-one:", 0), 0u) << one.value;
		EXPECT_EQ(two.value.rfind("XClock:clock-two:", 0), 0u) << two.value;
		EXPECT_NE(IdOfValue(one.value), IdOfValue(two.value));
	}
	// Started after both lists were read once, so it is found only if a later query looks at the
	// windows anew.
	StartClock("clock-three", 600, 10);
	for (const char *type : {"window_capture", "game_capture"})
		EXPECT_FALSE(WaitForEntry(type, "clock-three").value.empty()) << type;
}

TEST_F(X11CaptureTest, LongAndOddTitlesAreCutAndEncoded)
{
	const std::string odd = "a:b%c d/" + std::string(600, 'x');
	StartClock(odd, 10, 10);
	const std::string shown = odd.substr(0, kMaxWindowText);
	const ListEntry entry = WaitForEntry("window_capture", shown);
	ASSERT_FALSE(entry.value.empty());
	// The encoded title must start at offset 7, right behind the class and its colon.
	EXPECT_EQ(entry.value.find("a%3Ab%25c%20d%2F"), std::string("XClock:").size());
	X11Window decoded;
	ASSERT_TRUE(DecodeWindowValue(entry.value, decoded));
	// The limit applies to the plain title: escapes such as %3A, three bytes for one, do not use
	// it up.
	EXPECT_EQ(decoded.title, shown);
	EXPECT_EQ(decoded.win_class, "XClock");
}

TEST(X11WindowNames, ValuesRoundTripAndBadOnesAreRefused)
{
	// Empty names keep their separators ("::1"), and text outside ASCII is escaped byte by byte,
	// three escapes for each of the two Chinese characters.
	struct Case {
		X11Window window;
		std::string value;
	} cases[] = {
	    {{42, "clock", "XClock"}, "XClock:clock:42"},
	    {{7, "a:b", "C%D"}, "C%25D:a%3Ab:7"},
	    {{1, "", ""}, "::1"},
	    {{9, "标题", "Qt"}, "Qt:%E6%A0%87%E9%A2%98:9"},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(EncodeWindowValue(c.window), c.value);
		X11Window back;
		ASSERT_TRUE(DecodeWindowValue(c.value, back)) << c.value;
		EXPECT_EQ(back.id, c.window.id);
		EXPECT_EQ(back.title, c.window.title);
		EXPECT_EQ(back.win_class, c.window.win_class);
	}
	X11Window none;
	// Missing fields, an empty id, a letter after the digits, a cut-off escape, a non-hex escape,
	// and an id of 21 digits, more than 64 bits hold.
	for (const char *bad : {"", "XClock", "XClock:clock", "XClock:clock:", "X:t:12a",
				"X%4:t:1", "X:t%G1:1", "X:t:123456789012345678901"})
		EXPECT_FALSE(DecodeWindowValue(bad, none)) << bad;
}

TEST(X11WindowNames, TextIsCutOnACharacterBoundary)
{
	// The limit falls inside the last, three-byte character, which must go whole.
	const std::string wide = std::string(510, 'a') + "标"; // 513 bytes
	EXPECT_EQ(CutText(wide, kMaxWindowText), std::string(510, 'a'));
	EXPECT_EQ(CutText("short", kMaxWindowText), "short");
	EXPECT_EQ(CutText(std::string(600, 'b'), kMaxWindowText).size(), kMaxWindowText);
}
