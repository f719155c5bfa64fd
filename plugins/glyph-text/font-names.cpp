/* Text of SFNT name records: the code page that each platform, encoding and language uses,
 * and its conversion to UTF-8 (UTF-16 big-endian by hand, the rest through iconv). */
#include "font-index.h"

#include "util/bmem.h"
#include "util/platform.h"

#include <iconv.h>

#include <cstring>
#include <string>

// Finds the encoding of an SFNT name record from its three ids and converts its bytes to UTF-8.
// font_name_to_utf8 leads the way: font_name_code_page gives a code page number, which selects
// either the UTF-16 decoder or, through iconv_name, an iconv conversion. A name that cannot be
// converted ends as null, and font_index_add_face drops it. A code page added to the tables also
// needs a case in iconv_name, or its names are skipped.
#define CP_NONE 0
#define CP_UTF16BE 1201

namespace
{

struct mac_row {
	uint16_t encoding;
	int language; /* -1: the encoding's fallback row */
	uint32_t code_page;
};

const mac_row mac_rows[] = {
    {0, 0, 10000},    {0, 15, 10079},   {0, 17, 10081},   {0, 25, 10029},    {0, 37, 10010},
    {0, 38, 10029},   {0, 39, 10029},   {0, -1, 10000},   {1, 11, 932},      {1, -1, 932},
    {2, 33, 950},     {2, -1, 950},     {3, 23, 51949},   {3, -1, 51949},    {4, 12, 10004},
    {4, 20, CP_NONE}, {4, 31, CP_NONE}, {4, -1, 10004},   {5, 10, 10005},    {5, -1, 10005},
    {6, -1, 10006},   {7, -1, 10007},   {9, -1, CP_NONE}, {10, -1, CP_NONE}, {11, -1, CP_NONE},
    {25, 33, 936},    {25, -1, 936},
};

uint32_t mac_code_page(uint16_t encoding, uint16_t language)
{
	// A row for the exact language wins unless its page is CP_NONE; then the encoding's -1 row
	// decides. Encoding 0 with language 15 gives 10079, encoding 4 with language 20 falls back to
	// 10004, and encoding 8, which has no row, gives CP_NONE.
	for (const mac_row &row : mac_rows)
		if (row.encoding == encoding && row.language == (int)language &&
		    row.code_page != CP_NONE)
			return row.code_page;
	for (const mac_row &row : mac_rows)
		if (row.encoding == encoding && row.language == -1)
			return row.code_page;
	return CP_NONE;
}

/* The iconv name of a code page; null when iconv has none. */
const char *iconv_name(uint32_t code_page)
{
	switch (code_page) {
	case 20127:
		return "ASCII";
	case 28591:
		return "ISO-8859-1";
	case 932:
		return "CP932";
	case 936:
		return "GBK";
	case 950:
		return "BIG5";
	case 51949:
		return "EUC-KR";
	case 10000:
		return "MACINTOSH";
	case 10006:
		return "MAC-GREEK";
	case 10007:
		return "MAC-CYRILLIC";
	case 10029:
		return "MAC-CENTRALEUROPE";
	case 10079:
		return "MAC-IS";
	case 10081:
		return "MAC-TURKISH";
	// Pages 10004, 10005 and 10010 from the table end here, so names in them are skipped.
	default:
		return nullptr;
	}
}

char *utf16be_to_utf8(const uint8_t *bytes, size_t len)
{
	// An odd last byte is ignored.
	size_t units = len / 2;
	std::wstring wide;
	for (size_t i = 0; i < units; i++) {
		uint32_t c = (uint32_t)bytes[2 * i] << 8 | bytes[2 * i + 1];
		if (c >= 0xD800 && c < 0xDC00 && i + 1 < units) {
			uint32_t low = (uint32_t)bytes[2 * i + 2] << 8 | bytes[2 * i + 3];
			if (low >= 0xDC00 && low < 0xE000) {
				// Joins a surrogate pair: D83D DE00 becomes 0x10000 + 0xF400 + 0x200 = 0x1F600. A
				// half without its partner is passed on as it is.
				c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
				i++;
			}
		}
		wide.push_back((wchar_t)c);
	}
	char *out = nullptr;
	if (!wide.empty())
		os_wcs_to_utf8_ptr(wide.c_str(), wide.size(), &out);
	return out;
}

char *iconv_to_utf8(const char *from, const uint8_t *bytes, size_t len)
{
	iconv_t cd = iconv_open("UTF-8", from);
	if (cd == (iconv_t)-1)
		return nullptr;
	// Leaves four bytes, the longest UTF-8 form, for each input byte. Should that run short, iconv
	// fails and the name is dropped.
	std::string out(len * 4 + 4, '\0');
	char *in = (char *)bytes;
	size_t in_left = len;
	char *dst = &out[0];
	size_t dst_left = out.size() - 1;
	size_t r = iconv(cd, &in, &in_left, &dst, &dst_left);
	iconv_close(cd);
	// Invalid or cut-off input also ends here, so a partly converted name is never returned.
	if (r == (size_t)-1)
		return nullptr;
	size_t n = (size_t)(dst - out.data());
	return n ? bstrdup_n(out.data(), n) : nullptr;
}

} // namespace

uint32_t font_name_code_page(uint16_t platform_id, uint16_t encoding_id, uint16_t language_id)
{
	// Both tables are indexed by encoding id, so their lengths must match the bounds 3 and 11
	// tested below.
	static const uint32_t iso[] = {20127, CP_NONE, 28591};
	static const uint32_t microsoft[] = {CP_UTF16BE, CP_UTF16BE, 932,       CP_NONE,
					     950,        CP_NONE,    CP_NONE,   CP_NONE,
					     CP_NONE,    CP_NONE,    CP_UTF16BE};
	switch (platform_id) {
	case 0:
		return CP_UTF16BE;
	case 1:
		return mac_code_page(encoding_id, language_id);
	case 2:
		return encoding_id < 3 ? iso[encoding_id] : CP_NONE;
	case 3:
		return encoding_id < 11 ? microsoft[encoding_id] : CP_NONE;
	default:
		return CP_NONE;
	}
}

char *font_name_to_utf8(uint16_t platform_id, uint16_t encoding_id, uint16_t language_id,
			const uint8_t *bytes, size_t len)
{
	uint32_t code_page = font_name_code_page(platform_id, encoding_id, language_id);
	if (code_page == CP_NONE || !bytes || !len)
		return nullptr;
	if (code_page == CP_UTF16BE)
		return utf16be_to_utf8(bytes, len);
	const char *name = iconv_name(code_page);
	return name ? iconv_to_utf8(name, bytes, len) : nullptr;
}
