/* Text files of the text source: whole files in UTF-8 and UTF-16 and the last lines of a
 * chat log, from files the tests write. */
#include "text-ft2.h"

#include "unique-temp-dir.h"
#include "util/bmem.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace
{

/* A temporary file holding bytes, open for reading. */
struct TempFile {
	FILE *file;
	explicit TempFile(const std::string &bytes)
	{
		file = tmpfile();
		fwrite(bytes.data(), 1, bytes.size(), file);
		fflush(file);
		rewind(file);
	}
	~TempFile() { fclose(file); }
};

std::wstring take(wchar_t *text)
{
	if (!text)
		return L"<null>";
	std::wstring s = text;
	bfree(text);
	return s;
}

/* UTF-16 little-endian bytes of a text, with the mark when asked. */
std::string utf16(const std::u16string &text, bool mark = true)
{
	std::string out = mark ? std::string("\xFF\xFE", 2) : std::string();
	for (char16_t c : text) {
		out.push_back((char)(c & 0xFF));
		out.push_back((char)(c >> 8));
	}
	return out;
}

} // namespace

TEST(TextFile, WholeFileIsReadInItsEncoding)
{
	struct Case {
		const char *what;
		std::string bytes;
		std::wstring text;
	};
	const Case cases[] = {
	    {"utf-8 without carriage returns", "one\r\ntwo\r\n", L"one\ntwo\n"},
	    {"utf-8 beyond ascii", "\xE4\xBD\xA0\xE5\xA5\xBD", L"\u4F60\u597D"},
	    {"empty", "", L""},
	    {"utf-16 without its mark, carriage returns kept", utf16(u"Hi\r\n"), L"Hi\r\n"},
	    {"utf-16 surrogate pair", utf16(u"a\U0001F600"), L"a\U0001F600"},
	    {"utf-16 of odd size", utf16(u"Hi") + "\x41", L"Hi"},
	    {"utf-16 mark alone", utf16(u""), L""},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		TempFile f(c.bytes);
		EXPECT_EQ(take(text_file_read_whole(f.file)), c.text);
	}
}

TEST(TextFile, ChatLogShowsTheLastLines)
{
	struct Case {
		const char *what;
		std::string bytes;
		uint32_t lines;
		std::wstring text;
	};
	const Case cases[] = {
	    {"final line feed", "one\ntwo\nthree\n", 2, L"two\nthree\n"},
	    {"no final line feed shows one more", "one\ntwo\nthree", 2, L"one\ntwo\nthree"},
	    {"fewer lines than asked", "one\ntwo\n", 6, L"one\ntwo\n"},
	    {"one line", "one\ntwo\nthree\n", 1, L"three\n"},
	    {"carriage returns removed", "one\r\ntwo\r\nthree\r\n", 2, L"two\nthree\n"},
	    {"empty file", "", 3, L""},
	    {"long log", std::string(10000, 'x') + "\nlast\n", 1, L"last\n"},
	    {"utf-16", utf16(u"one\ntwo\nthree\n"), 2, L"two\nthree\n"},
	    {"utf-16 whole keeps its mark", utf16(u"one\n"), 5, L"\uFEFFone\n"},
	    {"utf-16 odd size", utf16(u"a\nb\n") + "\x0A", 1, L"b\n"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		TempFile f(c.bytes);
		EXPECT_EQ(take(text_file_read_log(f.file, c.lines)), c.text);
	}
}

/* A text file of gigabytes (sparse, so the test writes little) is read no further than
 * the bound: the whole-file reading keeps its start, the chat-log reading its end, also
 * when no line feed stops the walk back; a character that straddles a cut is dropped. */
TEST(TextFile, HugeFileIsReadOnlyUpToTheBound)
{
	const size_t bound = FT2_TEXT_FILE_MAX_BYTES;
	const std::string hao = "\xE5\xA5\xBD"; /* three bytes */
	/* The start: the second character's first byte is the bound's last. */
	const std::string head = hao + std::string(bound - 4, 'x') + hao + "yyy";
	/* The end: the character's last two bytes are the bound's first. */
	const std::string tail = hao + std::string(bound - 8, 'x') + "\nlast\n";
	std::string path = unique_temp_dir() + "huge.txt";
	FILE *f = fopen(path.c_str(), "wb");
	ASSERT_NE(f, nullptr);
	const off_t size = (off_t)3 << 30;
	ASSERT_EQ(fwrite(head.data(), 1, head.size(), f), head.size());
	ASSERT_EQ(fseeko(f, size - (off_t)tail.size(), SEEK_SET), 0);
	ASSERT_EQ(fwrite(tail.data(), 1, tail.size(), f), tail.size());
	ASSERT_EQ(fclose(f), 0);

	FILE *file = fopen(path.c_str(), "rb");
	ASSERT_NE(file, nullptr);
	/* Compared whole but not printed: a failure would print a quarter of a million
	 * characters. */
	const std::wstring whole = take(text_file_read_whole(file));
	EXPECT_EQ(whole.size(), 1 + (bound - 4));
	EXPECT_TRUE(whole == L"\u597D" + std::wstring(bound - 4, L'x'));
	const std::wstring log = take(text_file_read_log(file, 6));
	EXPECT_EQ(log.size(), bound - 2);
	EXPECT_TRUE(log == std::wstring(bound - 8, L'x') + L"\nlast\n");
	fclose(file);
	std::remove(path.c_str());
}
