/* CEA-608 code words: the character sets, parity, channels, commands and preambles. */
#include "caption/caption-expect.h"
#include "caption/cc608.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

/* Splits UTF-8 text into its characters. */
std::vector<std::string> chars_of(const std::string &text)
{
	std::vector<std::string> out;
	for (size_t i = 0; i < text.size();) {
		unsigned char c = static_cast<unsigned char>(text[i]);
		// The lead byte gives the length: 0xC2 of "½" means two bytes, 0xE2 of "♪" three. The text
		// must be valid UTF-8, as continuation bytes are not checked.
		size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
		out.push_back(text.substr(i, len));
		i += len;
	}
	return out;
}

// The count includes the parity bit itself, so 0xC1 passes with three set bits and 0x41 fails with
// two.
bool odd_parity(uint8_t b)
{
	return __builtin_popcount(b) % 2 == 1;
}

} // namespace

TEST(Cc608Chars, CodesOfSingleCharacters)
{
	struct {
		const char *ch;
		// The code before parity and channel are applied. A basic character sits in the high byte
		// with a zero low byte, the others use both bytes, and 0 means that there is no code. The
		// last entries are malformed UTF-8, such as a lead byte with nothing after it.
		uint16_t code;
	} cases[] = {
	    {"A", 0x4100},
	    {" ", 0x2000},
	    {"z", 0x7A00},
	    {"!", 0x2100},
	    /* ASCII bytes that CEA-608 gives to other characters */
	    {"'", 0x1229},
	    {"*", 0x1228},
	    {"\\", 0x132B},
	    {"^", 0x132C},
	    {"_", 0x132D},
	    {"`", 0x1226},
	    {"{", 0x1329},
	    {"|", 0x132E},
	    {"}", 0x132A},
	    {"~", 0x132F},
	    /* the basic set's own characters in those places */
	    {"á", 0x2A00},
	    {"é", 0x5C00},
	    {"í", 0x5E00},
	    {"ó", 0x5F00},
	    {"ú", 0x6000},
	    {"ç", 0x7B00},
	    {"÷", 0x7C00},
	    {"Ñ", 0x7D00},
	    {"ñ", 0x7E00},
	    {"█", 0x7F00},
	    {"’", 0x2700},
	    /* nothing in CEA-608 */
	    {"\t", 0},
	    {"\x7F", 0},
	    {"€", 0},
	    {"中", 0},
	    {"😀", 0},
	    {"", 0},
	    {"\x80", 0},
	    {"\xC3", 0},
	    {"\xFF", 0},
	};
	for (const auto &c : cases)
		EXPECT_EQ(c.code, cc608_code_of_char(c.ch)) << "'" << c.ch << "'";
	EXPECT_EQ(0, cc608_code_of_char(nullptr));
}

TEST(Cc608Chars, SpecialAndExtendedSetsInCodeOrder)
{
	/* Each set from its first code; "" marks places taken by ASCII characters. */
	struct {
		uint16_t first;
		const char *chars;
	} sets[] = {
	    {0x1130, "®°½¿™¢£♪à\u00A0èâêîôû"},  {0x1220, "ÁÉÓÚÜü‘¡"},
	    {0x122A, "—©℠•“”ÀÂÇÈÊËëÎÏïÔÙùÛ«»"}, {0x1320, "ÃãÍÌìÒòÕõ"},
	    {0x1330, "ÄäÖöß¥¤¦ÅåØø┌┐└┘"},
	};
	for (const auto &set : sets) {
		std::vector<std::string> chars = chars_of(set.chars);
		// The position in the string gives the code: "½" is third in the first set, so 0x1132. A
		// set is split where ASCII characters hold the codes between; 0x1228 and 0x1229 belong to
		// * and ', so the next list resumes at 0x122A.
		for (size_t i = 0; i < chars.size(); i++) {
			uint16_t code = cc608_code_of_char(chars[i].c_str());
			EXPECT_EQ(set.first + i, code) << chars[i];
			if (set.first == 0x1130)
				EXPECT_TRUE(cc608_is_special(code)) << chars[i];
			else
				EXPECT_TRUE(cc608_is_extended(code)) << chars[i];
		}
	}
}

TEST(Cc608Chars, ParityAndChannelOnEveryEncodableAsciiCharacter)
{
	for (int c = 0x20; c <= 0x7E; c++) {
		char s[2] = {static_cast<char>(c), 0};
		uint16_t code = cc608_code_of_char(s);
		uint16_t w1 = cc608_from_char(s, 0);
		// The channel argument counts from 0, so 1 is channel 2.
		uint16_t w2 = cc608_from_char(s, 1);
		SCOPED_TRACE(std::string("'") + s + "'");
		EXPECT_EQ(expect::word(code >> 8, code & 0xFF), w1);
		EXPECT_TRUE(odd_parity(w1 >> 8) && odd_parity(w1 & 0xFF));
		if (cc608_is_basic(code)) {
			EXPECT_EQ(w1, w2); /* basic characters have no channel */
		} else {
			// Channel 2 sets bit 3 of the first byte, and parity is worked out after that. For '
			// the code 0x1229 gives 0x9229 on channel 1 and 0x1A29 on channel 2.
			EXPECT_EQ(expect::word((code | 0x0800) >> 8, code & 0xFF), w2);
		}
	}
	// A character without a code must give plain 0, not a zero code with parity added, which would
	// be 0x8080.
	EXPECT_EQ(0, cc608_from_char("€", 0));
	EXPECT_EQ(0, cc608_from_char("", 1));
	/* Special and extended codes on channel 2 keep their class. */
	EXPECT_TRUE(cc608_is_special(cc608_from_char("®", 1)));
	EXPECT_TRUE(cc608_is_extended(cc608_from_char("Ä", 1)));
	EXPECT_FALSE(cc608_is_basic(cc608_from_char("Ä", 1)));
}

TEST(Cc608Codes, CommandsOnEachChannel)
{
	// Without parity, end of caption is 0x142F, 0x1C2F, 0x152F and 0x1D2F on channels 0 to 3: bit
	// 0 of the channel sets 0x08 in the first byte and bit 1 sets 0x01. The top bit then varies
	// with the parity of the result.
	struct {
		uint16_t command;
		int channel;
		uint16_t word;
	} cases[] = {
	    {CC608_ERASE_NON_DISPLAYED, 0, 0x94AE}, {CC608_RESUME_CAPTION_LOADING, 0, 0x9420},
	    {CC608_END_OF_CAPTION, 0, 0x942F},      {CC608_TAB_OFFSET_1, 0, 0x97A1},
	    {CC608_TAB_OFFSET_2, 0, 0x97A2},        {CC608_TAB_OFFSET_3, 0, 0x9723},
	    {CC608_END_OF_CAPTION, 1, 0x1C2F},      {CC608_END_OF_CAPTION, 2, 0x152F},
	    {CC608_END_OF_CAPTION, 3, 0x9D2F},
	};
	for (const auto &c : cases)
		EXPECT_EQ(c.word, cc608_control(c.command, c.channel))
		    << std::hex << c.command << " channel " << c.channel;
}

TEST(Cc608Codes, PreamblesFollowTheRowTable)
{
	for (int row = 0; row < 15; row++) {
		SCOPED_TRACE("row " + std::to_string(row));
		for (bool ul : {false, true}) {
			EXPECT_EQ(expect::preamble(row, ul ? 1 : 0),
				  cc608_pac_column(row, 0, 0, ul));
			// The style goes in bits 1-3 and underline in bit 0, so style 3 underlined has low
			// bits 7.
			for (int style = 0; style < 8; style++)
				EXPECT_EQ(expect::preamble(row, uint8_t(style << 1 | ul)),
					  cc608_pac_style(row, 0, style, ul));
		}
		/* Channel 2 sets 0x08 in the first byte. */
		uint16_t ch2 = cc608_pac_column(row, 0, 1, false);
		// Parity is masked off on both sides because setting 0x08 flips it: row 0 goes from 0x11
		// to 0x19.
		EXPECT_EQ((expect::preamble(row, 0) >> 8 & 0x7F) | 0x08, ch2 >> 8 & 0x7F);
	}
}

/* A column of 4 or more is an indent code (0x10 with the column / 4 in bits 1-3), so the
 * row starts where it should and stays white. */
TEST(Cc608Codes, PreambleColumnsUseIndentCodes)
{
	for (int column = 0; column < 32; column++) {
		SCOPED_TRACE("column " + std::to_string(column));
		for (bool ul : {false, true}) {
			// Columns are rounded down to a multiple of four: 4 to 7 all give 0x12, and 31 gives
			// 0x1E. The preamble alone does not carry the remaining one to three columns.
			uint8_t low = column < 4 ? 0 : uint8_t(0x10 | (column / 4) << 1);
			EXPECT_EQ(expect::preamble(5, low | (ul ? 1 : 0)),
				  cc608_pac_column(5, column, 0, ul));
		}
	}
}

/* Every byte the encoder makes carries odd parity, underline and indent bits included. */
TEST(Cc608Codes, EveryPreambleAndMidRowByteHasOddParity)
{
	// The bytes are tested separately because two odd counts add up to an even one, so a count
	// over the whole word could not tell good from bad.
	auto check = [](uint16_t w) { return odd_parity(w >> 8) && odd_parity(w & 0xFF); };
	for (int row = 0; row < 15; row++) {
		for (int column = 0; column < 32; column++)
			for (bool ul : {false, true})
				EXPECT_TRUE(check(cc608_pac_column(row, column, 0, ul)))
				    << row << "," << column << "," << ul;
		for (int style = 0; style < 8; style++)
			for (bool ul : {false, true})
				EXPECT_TRUE(check(cc608_pac_style(row, 1, style, ul)));
	}
	for (int style = 0; style < 8; style++) {
		for (bool ul : {false, true}) {
			uint16_t w = cc608_midrow(0, style, ul);
			// The first byte is 0x11 on channel 1 and 0x19 on channel 2. The second runs from 0x20
			// to 0x2F, which is style 7 underlined.
			EXPECT_EQ(expect::word(0x11, uint8_t(0x20 | style << 1 | ul)), w);
			EXPECT_EQ(expect::word(0x19, uint8_t(0x20 | style << 1 | ul)),
				  cc608_midrow(1, style, ul));
		}
	}
}

// 0 can stand for failure because it is never a valid word: a zero byte has no set bits and so
// cannot have odd parity.
TEST(Cc608Codes, OutOfRangePlacesGiveNoCode)
{
	EXPECT_EQ(0, cc608_pac_column(-1, 0, 0, false));
	EXPECT_EQ(0, cc608_pac_column(16, 0, 0, false));
	// Columns run from 0 to 31, so 32 is the first one past the row.
	EXPECT_EQ(0, cc608_pac_column(0, 32, 0, false));
	EXPECT_EQ(0, cc608_pac_column(0, -1, 0, false));
	EXPECT_EQ(0, cc608_pac_style(16, 0, 0, false));
	EXPECT_EQ(0, cc608_pac_style(-1, 0, 0, false));
}

TEST(Cc608Codes, PairsOnlyJoinBasicCharacters)
{
	uint16_t h = cc608_from_char("H", 0), e = cc608_from_char("E", 0);
	// Both inputs already carry parity, 0xC880 for H and 0x4580 for E, and the pair is made of
	// their two first bytes.
	EXPECT_EQ(0xC845, cc608_pair_basic(h, e));
	EXPECT_EQ(expect::pair('a', ' '),
		  cc608_pair_basic(cc608_from_char("a", 0), cc608_from_char(" ", 0)));
	// A special or extended character fills both bytes of its word, which leaves no room for a
	// partner, whichever side it is on.
	EXPECT_EQ(0, cc608_pair_basic(h, cc608_from_char("®", 0)));
	EXPECT_EQ(0, cc608_pair_basic(cc608_from_char("Ä", 0), e));
	EXPECT_EQ(0, cc608_pair_basic(h, 0));
}
