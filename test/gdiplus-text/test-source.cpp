/* The GDI+-design text source through the core: its registration, the texture sizes of
 * typed, empty and fixed-size texts, the line feeds it adds, chat logs, missing files and
 * what it draws on Mesa. */
#include "fifo-guard.h"
#include "text-source-fixture.h"
#include "text-source.h"

#include <QCoreApplication>

#include <fstream>

namespace
{

// Points the shared fixture at the GDI+ module and its data, and adds the two steps the tests
// repeat: making a source from JSON settings and reading back the text it holds after its own
// processing.
class GdiplusTextTest : public TextSourceTest
{
      protected:
	const char *module_path() const override { return GDIPLUS_TEXT_MODULE; }
	const char *module_data() const override { return GDIPLUS_TEXT_DATA; }

	// The caller owns the returned source and must release it. The id is that of version 2, so
	// settings left out of the JSON take that version's defaults.
	static zub_source_t *make(const std::string &json)
	{
		return make_source("text_gdiplus_v2", json.c_str());
	}

	// Casts the source's private data to TextSource, so it may only be given sources of this
	// module. The callback writes to a local by reference and the string is copied there, so the
	// result stays usable after the source is released.
	static std::wstring text_of(zub_source_t *source)
	{
		std::wstring out;
		on_graphics([&] { out = static_cast<TextSource *>(source->context.data)->text; });
		return out;
	}
};

const char *kFont = "\"font\": {\"face\": \"DejaVu Sans\", \"size\": 40}";

// Takes JSON members without the outer braces. The comma is added only when there are some, since
// a trailing comma is not valid JSON.
std::string with_font(const std::string &rest)
{
	return std::string("{") + kFont + (rest.empty() ? "" : ", " + rest) + "}";
}

} // namespace

// Both ids share the display name and the other defaults checked here, but differ in their flags
// and in the default font size, 36 against 256.
TEST_F(GdiplusTextTest, ModuleRegistersBothVersions)
{
	EXPECT_STREQ(zub_get_module_description(module), "Windows GDI+ text source");
	struct Case {
		const char *id;
		uint32_t flags;
		long long size;
	};
	const Case cases[] = {{"text_gdiplus", 0x8409, 36}, {"text_gdiplus_v2", 0x8009, 256}};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.id);
		const zub_source_info *info = nullptr;
		for (size_t i = 0; i < zub->input_types.num; i++)
			if (strcmp(zub->input_types.array[i].id, c.id) == 0)
				info = &zub->input_types.array[i];
		// Stops here if the id was not registered, because the checks below read through the
		// pointer.
		ASSERT_NE(info, nullptr);
		EXPECT_EQ(info->output_flags, c.flags);
		EXPECT_EQ(info->icon_type, 10u);
		EXPECT_NE(info->missing_files, nullptr);
		EXPECT_STREQ(zub_source_get_display_name(c.id), "Text (GDI+)");
		// The defaults and the font object taken from them are two separate references, and both
		// are released at the end of the round.
		zub_data_t *defaults = zub_get_source_defaults(c.id);
		zub_data_t *font = zub_data_get_obj(defaults, "font");
		EXPECT_EQ(zub_data_get_int(font, "size"), c.size);
		EXPECT_DOUBLE_EQ(zub_data_get_double(defaults, "gradient_dir"), 90.0);
		EXPECT_TRUE(zub_data_get_bool(defaults, "extents_wrap"));
		zub_data_release(font);
		zub_data_release(defaults);
	}
}

TEST_F(GdiplusTextTest, QtApplicationComesWithTheFirstText)
{
	/* Loading the module leaves the process without Qt: a studio whose scenes hold no
	 * text of this kind does not pay for Qt's platform layer and font database. */
	if (::testing::UnitTest::GetInstance()->test_to_run_count() > 1)
		GTEST_SKIP() << "needs a process of its own (ctest runs each test alone)";
	// The application object is one per process, so a text source made by an earlier test would
	// already have created it. That is why the test needs to run alone.
	EXPECT_EQ(QCoreApplication::instance(), nullptr);
	zub_source_t *source = make(with_font("\"text\": \"Hi\""));
	ASSERT_NE(source, nullptr);
	EXPECT_NE(QCoreApplication::instance(), nullptr);
	// An empty text is exactly 2 wide, so a greater width shows that the letters were laid out.
	EXPECT_GT(zub_source_get_width(source), 2u);
	EXPECT_GE(zub_source_get_height(source), 40u);
	zub_source_release(source);
}

TEST_F(GdiplusTextTest, TextureSizesFollowTheText)
{
	struct Case {
		const char *what;
		std::string settings;
		uint32_t cx, cy; /* 0: only checked against the face size */
	};
	const Case cases[] = {
	    {"empty text: 2 wide and the face size high", with_font("\"text\": \"\""), 2, 40},
	    {"fixed extents made even",
	     with_font("\"text\": \"Hi\", \"extents\": true, "
		       "\"extents_cx\": 101, \"extents_cy\": 33"),
	     102, 34},
	    {"one typed line is about one line high", with_font("\"text\": \"Hello\""), 0, 0},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		zub_source_t *source = make(c.settings);
		uint32_t w = zub_source_get_width(source), h = zub_source_get_height(source);
		if (c.cx) {
			EXPECT_EQ(w, c.cx);
			EXPECT_EQ(h, c.cy);
		} else {
			// The exact size depends on the font's metrics, so only a range is checked. The source
			// adds a line feed to typed text; a height below 80, twice the face size, shows that
			// it does not add a second line to the picture.
			EXPECT_GT(w, 40u);
			EXPECT_GE(h, 40u);
			EXPECT_LT(h, 80u);
			EXPECT_EQ(w % 2, 0u);
			EXPECT_EQ(h % 2, 0u);
		}
		zub_source_release(source);
	}
}

// Typed text gains a line feed whatever it ends with, while file text gains one only if it lacks
// it. With a chat log of two lines, a, b and c become b and c, and the result still ends with a
// single line feed.
TEST_F(GdiplusTextTest, LineFeedsAddedToTypedAndFileTexts)
{
	fs::path file = root / "text.txt";
	std::ofstream(file, std::ios::binary) << "one\ntwo\nthree\n";
	struct Case {
		const char *what;
		std::string settings;
		std::wstring text;
	};
	const Case cases[] = {
	    {"typed text gets a line feed", with_font("\"text\": \"Hi\""), L"Hi\n"},
	    {"typed text ending with one gets a second", with_font("\"text\": \"Hi\\n\""),
	     L"Hi\n\n"},
	    {"empty typed text stays empty", with_font("\"text\": \"\""), L""},
	    {"file text ending with one gets none",
	     with_font("\"read_from_file\": true, \"file\": \"" + file.string() + "\""),
	     L"one\ntwo\nthree\n"},
	    {"chat log of a file",
	     with_font("\"read_from_file\": true, \"chatlog\": true, \"chatlog_lines\": 2, "
		       "\"file\": \"" +
		       file.string() + "\""),
	     L"two\nthree\n"},
	    {"chat log of typed text",
	     with_font("\"text\": \"a\\nb\\nc\", \"chatlog\": true, "
		       "\"chatlog_lines\": 2"),
	     L"b\nc\n"},
	    {"start case", with_font("\"text\": \"hello wORLD-x\", \"transform\": 3"),
	     L"Hello World-x\n"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		zub_source_t *source = make(c.settings);
		EXPECT_EQ(text_of(source), c.text);
		zub_source_release(source);
	}
}

TEST_F(GdiplusTextTest, MissingFileIsReportedAndReplaced)
{
	fs::path file = root / "text.txt";
	// Written without a line feed at the end, so the text read after the replacement shows the
	// added one.
	std::ofstream(file, std::ios::binary) << "found";
	std::string missing = (root / "gone.txt").string();
	zub_source_t *source =
	    make(with_font("\"read_from_file\": true, \"file\": \"" + missing + "\""));
	EXPECT_EQ(text_of(source), L"");
	zub_missing_files_t *files = zub_source_get_missing_files(source);
	// Must hold before entry 0 is fetched below.
	ASSERT_EQ(zub_missing_files_count(files), 1u);
	zub_missing_file_t *entry = zub_missing_files_get_file(files, 0);
	EXPECT_EQ(std::string(zub_missing_file_get_path(entry)), missing);
	// Plays the part of a user choosing another file: the callback hands the source the path to
	// use instead of the missing one.
	zub_missing_file_issue_callback(entry, file.c_str());
	zub_missing_files_destroy(files);
	// The text is read only after this, so the check does not rely on the update being complete
	// when the callback returns.
	settle();
	EXPECT_EQ(text_of(source), L"found\n");
	zub_source_release(source);
}

/* A file that is a FIFO is refused at once with one line naming it, and a file of
 * gigabytes (sparse) is read no further than the bound: its start as a whole text, its
 * end as a chat log. */
TEST_F(GdiplusTextTest, SpecialAndHugeFilesDoNotHoldTheGraphicsThread)
{
	for (bool chatlog : {false, true}) {
		SCOPED_TRACE(chatlog ? "chat log" : "whole file");
		TestFifo fifo("text.fifo");
		ASSERT_FALSE(fifo.path.empty());
		// Keeps the first round's warning out of the second round's count, which must be exactly
		// one.
		log.clear();
		const std::string json =
		    with_font(std::string("\"read_from_file\": true, \"chatlog\": ") +
			      (chatlog ? "true" : "false") + ", \"file\": \"" + fifo.path + "\"");
		zub_source_t *source = nullptr;
		// Opening a FIFO for reading normally blocks until a writer appears, so the source is made
		// under a time limit instead of being called directly.
		EXPECT_TRUE(returns_within(fifo, 10000, [&] { source = make(json); }));
		ASSERT_NE(source, nullptr);
		EXPECT_EQ(text_of(source), L"");
		EXPECT_EQ(log.count(LOG_WARNING, "[text] " + fifo.path + " is not a regular file"),
			  1)
		    << log.dump();
		zub_source_release(source);
	}

	const size_t bound = TEXT_FILE_MAX_BYTES;
	const std::string path = (root / "huge.txt").string();
	{
		// The inner block closes the stream, so all the data is written before a source opens the
		// file.
		std::ofstream out(path, std::ios::binary);
		out << std::string(bound + 10, 'a');
		// The cast comes before the shift because 3 << 30 does not fit in a 32-bit int. The tail
		// starts bound + 20 bytes before 3 GiB and holds bound + 10 letters and 13 bytes of lines,
		// so the file ends 3 bytes past 3 GiB. The last bound bytes therefore lie wholly within
		// the tail, clear of the gap.
		out.seekp(((std::streamoff)3 << 30) - (std::streamoff)(bound + 20));
		out << std::string(bound + 10, 'x') << "\nline1\nline2\n";
	}
	struct Case {
		const char *what;
		std::string settings;
		std::wstring text;
	} cases[] = {
	    {"whole", with_font("\"read_from_file\": true, \"file\": \"" + path + "\""),
	     std::wstring(bound, L'a') + L"\n"},
	    {"chat log",
	     with_font("\"read_from_file\": true, \"chatlog\": true, \"chatlog_lines\": 2, "
		       "\"file\": \"" +
		       path + "\""),
	     L"line1\nline2\n"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		zub_source_t *source = make(c.settings);
		const std::wstring text = text_of(source);
		EXPECT_EQ(text.size(), c.text.size());
		// Compared as a plain condition, because EXPECT_EQ would print both huge strings on
		// failure.
		EXPECT_TRUE(text == c.text);
		zub_source_release(source);
	}
}

TEST_F(GdiplusTextTest, DrawsTheTextInItsColours)
{
	struct Case {
		const char *what;
		std::string settings;
		bool background;
	};
	// No case sets a text colour, so the white comes from the defaults. The colour value 255 has
	// red in its low byte, which is why that background counts as red below.
	const Case cases[] = {
	    {"white text on transparent", with_font("\"text\": \"Hello\""), false},
	    {"red background behind the text",
	     with_font("\"text\": \"Hello\", \"bk_color\": 255, \"bk_opacity\": 100"), true},
	    {"outlined text",
	     with_font("\"text\": \"Hello\", \"outline\": true, \"outline_size\": "
		       "4, \"outline_color\": 0"),
	     false},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		zub_source_t *source = make(c.settings);
		Picture p = render(source);
		ASSERT_GT(p.w, 0u);
		size_t white = 0, red = 0;
		for (size_t i = 0; i < p.rgba.size(); i += 4) {
			const uint8_t *px = &p.rgba[i];
			// Each comparison adds 0 or 1. The high thresholds leave out the blended pixels at the
			// edges of the letters.
			white += px[3] > 200 && px[0] > 200 && px[1] > 200 && px[2] > 200;
			red += px[3] > 200 && px[0] > 200 && px[1] < 60 && px[2] < 60;
		}
		EXPECT_GT(white, 30u);
		// Dividing by 4 gives the number of pixels and by 2 half of them: the background must fill
		// most of the picture, while without one not a single red pixel may appear.
		if (c.background)
			EXPECT_GT(red, p.rgba.size() / 4 / 2);
		else
			EXPECT_EQ(red, 0u);
		zub_source_release(source);
	}
}

TEST_F(GdiplusTextTest, FamiliesMissingHereDrawWithTheFontStandingIn)
{
	struct Case {
		const char *face;
		const wchar_t *family; /* family drawn with; null: any installed one */
		bool stood_in;
	};
	/* A stand-in for Arial only where no font of that family is installed (the core fonts
	 * install one). */
	const Case cases[] = {
	    {"Arial", nullptr, !family_installed("Arial")},
	    {"Microsoft YaHei", L"Noto Sans CJK SC", true},
	    {"微软雅黑", L"Noto Sans CJK SC", true},
	    {"DejaVu Sans", L"DejaVu Sans", false},
	    {"Qzxv Wrokle Nonsense", nullptr, true},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.face);
		log.clear();
		/* The version-2 defaults, with the face of the case at a size that keeps the
		 * bitmap small. */
		zub_source_t *source = make(std::string("{\"font\": {\"face\": \"") + c.face +
					    "\", \"size\": 40}, \"text\": \"Hello 你好\"}");
		std::wstring family;
		on_graphics([&] {
			TextSource *ts = static_cast<TextSource *>(source->context.data);
			// Without a font the name stays empty and the assertion below ends the test.
			if (ts->font)
				family = ts->font->family();
		});
		ASSERT_FALSE(family.empty());
		if (c.family)
			EXPECT_EQ(family, c.family);
		// Works both ways: the message must appear for a face that was replaced and must be absent
		// for one that is installed.
		EXPECT_EQ(log.has_prefix(LOG_INFO, std::string("gdiplus: Font ") + c.face +
						       " is not installed; /"),
			  c.stood_in)
		    << log.dump();
		Picture p = render(source);
		EXPECT_GT(p.covered(), 200u);
		zub_source_release(source);
	}
}
