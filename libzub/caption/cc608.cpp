/* CEA-608 code words: the character tables, parity, control and preamble codes. */
#include "caption/cc608.h"
#include "caption/utf8-char.h"

namespace
{

struct char_code {
	uint32_t code_point;
	uint16_t code;
};

/* Characters outside plain ASCII, and the ASCII characters whose byte CEA-608 gives to
 * another character. */
constexpr char_code char_table[] = {
    /* ASCII moved to the extended sets */
    {'\'', 0x1229},
    {'*', 0x1228},
    {'\\', 0x132B},
    {'^', 0x132C},
    {'_', 0x132D},
    {'`', 0x1226},
    {'{', 0x1329},
    {'|', 0x132E},
    {'}', 0x132A},
    {'~', 0x132F},
    /* basic set */
    {0x00E1, 0x2A00},
    {0x00E9, 0x5C00},
    {0x00ED, 0x5E00},
    {0x00F3, 0x5F00},
    {0x00FA, 0x6000},
    {0x00E7, 0x7B00},
    {0x00F7, 0x7C00},
    {0x00D1, 0x7D00},
    {0x00F1, 0x7E00},
    {0x2588, 0x7F00},
    {0x2019, 0x2700},
    /* special North American set */
    {0x00AE, 0x1130},
    {0x00B0, 0x1131},
    {0x00BD, 0x1132},
    {0x00BF, 0x1133},
    {0x2122, 0x1134},
    {0x00A2, 0x1135},
    {0x00A3, 0x1136},
    {0x266A, 0x1137},
    {0x00E0, 0x1138},
    {0x00A0, 0x1139},
    {0x00E8, 0x113A},
    {0x00E2, 0x113B},
    {0x00EA, 0x113C},
    {0x00EE, 0x113D},
    {0x00F4, 0x113E},
    {0x00FB, 0x113F},
    /* extended Western European set, Spanish, French and miscellaneous */
    {0x00C1, 0x1220},
    {0x00C9, 0x1221},
    {0x00D3, 0x1222},
    {0x00DA, 0x1223},
    {0x00DC, 0x1224},
    {0x00FC, 0x1225},
    {0x2018, 0x1226},
    {0x00A1, 0x1227},
    {0x2014, 0x122A},
    {0x00A9, 0x122B},
    {0x2120, 0x122C},
    {0x2022, 0x122D},
    {0x201C, 0x122E},
    {0x201D, 0x122F},
    {0x00C0, 0x1230},
    {0x00C2, 0x1231},
    {0x00C7, 0x1232},
    {0x00C8, 0x1233},
    {0x00CA, 0x1234},
    {0x00CB, 0x1235},
    {0x00EB, 0x1236},
    {0x00CE, 0x1237},
    {0x00CF, 0x1238},
    {0x00EF, 0x1239},
    {0x00D4, 0x123A},
    {0x00D9, 0x123B},
    {0x00F9, 0x123C},
    {0x00DB, 0x123D},
    {0x00AB, 0x123E},
    {0x00BB, 0x123F},
    /* extended set, Portuguese, German and Danish */
    {0x00C3, 0x1320},
    {0x00E3, 0x1321},
    {0x00CD, 0x1322},
    {0x00CC, 0x1323},
    {0x00EC, 0x1324},
    {0x00D2, 0x1325},
    {0x00F2, 0x1326},
    {0x00D5, 0x1327},
    {0x00F5, 0x1328},
    {0x00C4, 0x1330},
    {0x00E4, 0x1331},
    {0x00D6, 0x1332},
    {0x00F6, 0x1333},
    {0x00DF, 0x1334},
    {0x00A5, 0x1335},
    {0x00A4, 0x1336},
    {0x00A6, 0x1337},
    {0x00C5, 0x1338},
    {0x00E5, 0x1339},
    {0x00D8, 0x133A},
    {0x00F8, 0x133B},
    {0x250C, 0x133C},
    {0x2510, 0x133D},
    {0x2514, 0x133E},
    {0x2518, 0x133F},
};

/* CEA-608 row code of screen rows 0-14 (CEA-608 rows 1-15); 15 gives row 1's other code. */
constexpr uint8_t row_codes[16] = {2, 3, 4, 5, 10, 11, 12, 13, 14, 15, 0, 6, 7, 8, 9, 1};

/* Sets bit 7 so that the byte has an odd number of set bits. */
uint8_t odd_parity(uint8_t byte)
{
	byte &= 0x7F;
	return __builtin_parity(byte) ? byte : static_cast<uint8_t>(byte | 0x80);
}

uint16_t word(uint8_t first, uint8_t second)
{
	return static_cast<uint16_t>(odd_parity(first) << 8 | odd_parity(second));
}

/* The preamble's two bytes; the second byte's low five bits (attribute or indent, and
 * underline) are given whole so parity covers them. */
uint16_t preamble(int row, int channel, uint8_t low_bits)
{
	uint8_t r = row_codes[row];
	uint8_t first = static_cast<uint8_t>(0x10 | (channel ? 0x08 : 0) | (r >> 1));
	uint8_t second = static_cast<uint8_t>(0x40 | (r & 1) << 5 | low_bits);
	return word(first, second);
}

} // namespace

uint16_t cc608_code_of_char(const char *utf8)
{
	if (!utf8)
		return 0;
	uint32_t cp = utf8_char_code_point(utf8);
	for (const char_code &entry : char_table) {
		if (entry.code_point == cp)
			return entry.code;
	}
	if (cp >= 0x20 && cp <= 0x7E)
		return static_cast<uint16_t>(cp << 8);
	return 0;
}

uint16_t cc608_from_char(const char *utf8, int channel)
{
	uint16_t code = cc608_code_of_char(utf8);
	if (!code)
		return 0;
	if (channel != 0 && !cc608_is_basic(code))
		code |= 0x0800;
	return word(static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code));
}

uint16_t cc608_control(uint16_t command, int channel)
{
	uint8_t first = static_cast<uint8_t>(command >> 8);
	if (channel & 1)
		first |= 0x08;
	if (channel & 2)
		first |= 0x01;
	return word(first, static_cast<uint8_t>(command));
}

uint16_t cc608_pac_column(int row, int column, int channel, bool underline)
{
	if (row < 0 || row > 15 || column < 0 || column > 31)
		return 0;
	/* Indent codes carry 0x10; columns 0-3 take the white attribute, which also starts at
	 * column 0. */
	uint8_t indent = column >= 4 ? static_cast<uint8_t>(0x10 | (column / 4) << 1) : 0;
	return preamble(row, channel, static_cast<uint8_t>(indent | (underline ? 1 : 0)));
}

uint16_t cc608_pac_style(int row, int channel, int style, bool underline)
{
	if (row < 0 || row > 15)
		return 0;
	return preamble(row, channel, static_cast<uint8_t>((style & 7) << 1 | (underline ? 1 : 0)));
}

uint16_t cc608_midrow(int channel, int style, bool underline)
{
	return word(static_cast<uint8_t>(0x11 | (channel ? 0x08 : 0)),
		    static_cast<uint8_t>(0x20 | (style & 7) << 1 | (underline ? 1 : 0)));
}

uint16_t cc608_pair_basic(uint16_t first, uint16_t second)
{
	if (!cc608_is_basic(first) || !cc608_is_basic(second))
		return 0;
	return word(static_cast<uint8_t>(first >> 8), static_cast<uint8_t>(second >> 8));
}
