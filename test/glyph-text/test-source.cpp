/* The text source through the core: the module's registration and texts, the settings
 * form, the layout rules of line feeds and fixed widths, text files and chat logs, and
 * missing files. */
#include "glyph-text-test.h"
#include "fifo-guard.h"

#include "util/platform.h"

#include <chrono>
#include <fstream>
#include <thread>

namespace
{

// Drives the text source inside a running core: a test writes settings as JSON, makes a source
// from them and checks its size, text, glyph atlas or the log. The source's own state belongs to
// the graphics thread and is read there through on_graphics, text_of or layout_of. Updates also
// land on that thread, so a test that changes a live source calls settle() or polls before it
// relies on the result.
const char *kDejaVu = "{\"font\": {\"face\": \"DejaVu Sans\", \"style\": \"Book\", \"size\": 32, "
		      "\"flags\": 0}";

// kDejaVu closes the font object but leaves the outer one open, and the brace is added here. The
// argument is therefore a bare list of members, such as "\"text\": \"x\"", and an empty one adds
// no comma.
std::string with_dejavu(const std::string &rest)
{
	return std::string(kDejaVu) + (rest.empty() ? "" : ", " + rest) + "}";
}

} // namespace

TEST_F(GlyphTextTest, ModuleRegistersBothVersions)
{
	EXPECT_STREQ(zub_get_module_description(module), "FreeType2 text source");
	EXPECT_EQ(zub_get_module_lib(module) != nullptr, true);

	struct Case {
		const char *id;
		uint32_t flags;
		long long size;
	};
	const Case cases[] = {{"text_ft2_source", 0x409, 32}, {"text_ft2_source_v2", 0x109, 256}};
	// Outlives the loop to carry the form of the last case, text_ft2_source_v2, to the checks
	// below.
	zub_properties_t *(*form)(void *) = nullptr;
	for (const Case &c : cases) {
		SCOPED_TRACE(c.id);
		const zub_source_info *info = nullptr;
		for (size_t i = 0; i < zub->input_types.num; i++)
			if (strcmp(zub->input_types.array[i].id, c.id) == 0)
				info = &zub->input_types.array[i];
		ASSERT_NE(info, nullptr);
		EXPECT_EQ(info->output_flags, c.flags);
		EXPECT_EQ(info->icon_type, 10u);
		EXPECT_STREQ(zub_source_get_display_name(c.id), "Text (FreeType 2)");
		EXPECT_EQ(info->missing_files != nullptr, strcmp(c.id, "text_ft2_source_v2") == 0);

		zub_data_t *defaults = zub_get_source_defaults(c.id);
		// This reference is separate from the one on the defaults, so both are released.
		zub_data_t *font = zub_data_get_obj(defaults, "font");
		EXPECT_STREQ(zub_data_get_string(font, "face"), "Arial");
		EXPECT_EQ(zub_data_get_int(font, "size"), c.size);
		EXPECT_EQ(zub_data_get_int(defaults, "log_lines"), 6);
		// The cast keeps the low 32 bits, so opaque white matches whether it was stored as a
		// signed or an unsigned number.
		EXPECT_EQ((uint32_t)zub_data_get_int(defaults, "color1"), 0xFFFFFFFFu);
		EXPECT_TRUE(zub_data_get_bool(defaults, "antialiasing"));
		zub_data_release(font);
		zub_data_release(defaults);
		form = info->get_properties;
	}

	ASSERT_NE(form, nullptr);
	// Built without a source, so the form must cope with null data.
	zub_properties_t *props = form(nullptr);
	std::vector<std::string> names;
	for (zub_property_t *p = zub_properties_first(props); p; zub_property_next(&p))
		names.push_back(zub_property_name(p));
	// The names were copied into strings, so they survive the form.
	zub_properties_destroy(props);
	// The order of the fields is checked along with their presence.
	EXPECT_EQ(names,
		  (std::vector<std::string>{"font", "text", "from_file", "antialiasing", "log_mode",
					    "log_lines", "text_file", "color1", "color2", "outline",
					    "drop_shadow", "custom_width", "word_wrap"}));
}

TEST_F(GlyphTextTest, FirstSourceWritesTheFontCache)
{
	char *cache = zub_module_get_config_path(module, "font_data.bin");
	std::string path = cache;
	bfree(cache);
	// Holds only while no source has been made in this core, since the first one writes the file.
	EXPECT_FALSE(fs::exists(path));
	zub_source_t *source = make(with_dejavu("\"text\": \"x\"").c_str());
	EXPECT_TRUE(fs::exists(path));
	// 12 bytes are the header alone (version, checksum, count), so a larger file holds at least
	// one entry.
	EXPECT_GT(fs::file_size(path), 12u);
	zub_source_release(source);
}

/* A source still held when the core shuts down is destroyed after the module's unload
 * (with the rest of what was left), and its face must still have its library then; the
 * restarted core's module draws text again. */
TEST_F(GlyphTextTest, SourceLeftAtShutdownOutlivesTheModuleAndTheRestartDraws)
{
	// Deliberately never released here; after TearDown the pointer must not be used.
	zub_source_t *left = make(with_dejavu("\"text\": \"left\"").c_str());
	ASSERT_GT(zub_source_get_width(left), 0u);
	// The fixture's steps are run by hand to restart the core within one test. The test framework
	// calls TearDown once more at the end, for the second core.
	TearDown();
	SetUp();
	zub_source_t *again = make(with_dejavu("\"text\": \"again\"").c_str());
	EXPECT_GT(zub_source_get_width(again), 0u);
	zub_source_release(again);
}

TEST_F(GlyphTextTest, FontNothingStandsInForIsReportedAndDrawsNothing)
{
	/* The font-mapper stand-in switched off: the family is in no index and nothing
	 * resolves it. */
	setenv("TAVI_WIN_FONTS", "off", 1);
	zub_source_t *source =
	    make("{\"font\": {\"face\": \"No Such Family\", \"size\": 20}, \"text\": \"x\"}");
	unsetenv("TAVI_WIN_FONTS");
	EXPECT_TRUE(log.has(LOG_WARNING, "FT2-text: Failed to load font No Such Family"));
	EXPECT_EQ(zub_source_get_width(source), 0u);
	zub_source_release(source);
}

TEST_F(GlyphTextTest, LinesAndFixedWidthsFollowTheLayoutRules)
{
	zub_source_t *one = make(with_dejavu("\"text\": \"ab\"").c_str());
	// Holds cx, cy and max_h of a single line, in that order, as do the vectors passed to the
	// checks.
	std::vector<uint32_t> base = layout_of(one);
	uint32_t max_h = base[2];
	ASSERT_GT(max_h, 0u);
	zub_source_release(one);

	struct Case {
		const char *what;
		std::string settings;
		std::function<void(const std::vector<uint32_t> &, const std::wstring &)> check;
	};
	const Case cases[] = {
	    {"two line feeds put two line advances between the letters", "\"text\": \"a\\n\\nb\"",
	     [&](const std::vector<uint32_t> &l, const std::wstring &) {
		     // Each line feed advances by max_h + 4. With a max_h of 30, the two feeds give 30 +
		     // 34 + 34 = 98.
		     EXPECT_EQ(l[1], 3 * max_h + 8);
	     }},
	    {"a trailing line feed leaves the height", "\"text\": \"ab\\n\"",
	     [&](const std::vector<uint32_t> &l, const std::wstring &) {
		     // A feed with nothing after it adds no line, so the height equals that of "ab" alone.
		     EXPECT_EQ(l[1], base[1]);
	     }},
	    {"a fixed width below 100 is none", "\"text\": \"ab\", \"custom_width\": 50",
	     [&](const std::vector<uint32_t> &l, const std::wstring &) {
		     // The width is that of the text itself, neither 50 nor 100.
		     EXPECT_EQ(l[0], base[0]);
	     }},
	    {"100 is the smallest fixed width", "\"text\": \"ab\", \"custom_width\": 100",
	     [&](const std::vector<uint32_t> &l, const std::wstring &) { EXPECT_EQ(l[0], 100u); }},
	    {"a long word breaks between characters",
	     "\"text\": \"WWWWWWWWWWWW\", \"custom_width\": 100",
	     [&](const std::vector<uint32_t> &l, const std::wstring &t) {
		     EXPECT_GE(l[1], 2 * max_h + 4);
		     // Breaking a long word changes the layout only; the stored text gains no line feed.
		     EXPECT_EQ(t, L"WWWWWWWWWWWW");
	     }},
	    {"word wrap turns blanks into line feeds",
	     "\"text\": \"aaa bbb ccc ddd\", \"custom_width\": 100, \"word_wrap\": true",
	     [&](const std::vector<uint32_t> &l, const std::wstring &t) {
		     EXPECT_NE(t.find(L'\n'), std::wstring::npos);
		     // The first character that is not a letter must be the line feed. That puts the break
		     // at the first blank, index 3, and shows that the blank was replaced and not kept
		     // beside the feed.
		     EXPECT_EQ(t.find(L'\n'), t.find_first_not_of(L"abcd"));
		     EXPECT_GE(l[1], 2 * max_h + 4);
	     }},
	    {"without word wrap the blanks stay",
	     "\"text\": \"aaa bbb ccc ddd\", \"custom_width\": 100",
	     [&](const std::vector<uint32_t> &, const std::wstring &t) {
		     EXPECT_EQ(t, L"aaa bbb ccc ddd");
	     }},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		zub_source_t *source = make(with_dejavu(c.settings).c_str());
		c.check(layout_of(source), text_of(source));
		zub_source_release(source);
	}
}

TEST_F(GlyphTextTest, OutlineAndShadowGrowTheSize)
{
	struct Case {
		const char *settings;
		uint32_t extra;
	};
	// The margins do not add up: outline and shadow take 4 pixels each but 6 together, so a 40
	// pixel wide text becomes 46 wide with both. The height grows by the same amount.
	const Case cases[] = {{"\"outline\": false", 0},
			      {"\"outline\": true", 4},
			      {"\"drop_shadow\": true", 4},
			      {"\"outline\": true, \"drop_shadow\": true", 6}};
	zub_source_t *plain = make(with_dejavu("\"text\": \"Hi\"").c_str());
	uint32_t w = zub_source_get_width(plain), h = zub_source_get_height(plain);
	zub_source_release(plain);
	for (const Case &c : cases) {
		SCOPED_TRACE(c.settings);
		zub_source_t *source =
		    make(with_dejavu(std::string("\"text\": \"Hi\", ") + c.settings).c_str());
		EXPECT_EQ(zub_source_get_width(source), w + c.extra);
		EXPECT_EQ(zub_source_get_height(source), h + c.extra);
		zub_source_release(source);
	}
}

TEST_F(GlyphTextTest, TextFilesAndMissingFiles)
{
	fs::path file = root / "text.txt";
	// A UTF-16 little-endian file with its byte order mark. The explicit length 4 keeps the zero
	// bytes, at which a plain literal would end. The temporary stream closes at the end of the
	// statement, so the file is complete before the source reads it.
	std::ofstream(file, std::ios::binary) << "\xFF\xFE" << std::string("H\0i\0", 4);
	zub_source_t *source = make(
	    with_dejavu("\"from_file\": true, \"text_file\": \"" + file.string() + "\"").c_str());
	EXPECT_EQ(text_of(source), L"Hi");
	zub_missing_files_t *files = zub_source_get_missing_files(source);
	EXPECT_EQ(zub_missing_files_count(files), 0u);
	zub_missing_files_destroy(files);
	zub_source_release(source);

	std::string missing = (root / "gone.txt").string();
	source =
	    make(with_dejavu("\"from_file\": true, \"text_file\": \"" + missing + "\"").c_str());
	EXPECT_TRUE(log.has(LOG_WARNING, "FT2-text: Failed to open " + missing + " for reading"));
	// A file that cannot be opened shows as one blank, not as empty text.
	EXPECT_EQ(text_of(source), L" ");
	files = zub_source_get_missing_files(source);
	ASSERT_EQ(zub_missing_files_count(files), 1u);
	zub_missing_file_t *entry = zub_missing_files_get_file(files, 0);
	EXPECT_EQ(std::string(zub_missing_file_get_path(entry)), missing);
	// Offers the existing file as the replacement. The entry was taken from the list, so this
	// comes before the list is destroyed.
	zub_missing_file_issue_callback(entry, file.c_str());
	zub_missing_files_destroy(files);
	// The new path is applied by an update, so the text is read only once that has gone through.
	settle();
	EXPECT_EQ(text_of(source), L"Hi");
	zub_source_release(source);
}

/* A text file that is a FIFO is refused at once, with one line naming it, in both
 * reading modes: the graphics thread never waits for a writer, so frames go on. */
TEST_F(GlyphTextTest, FifoAsTextFileIsRefusedWithoutWaiting)
{
	for (bool log_mode : {false, true}) {
		SCOPED_TRACE(log_mode ? "chat log" : "whole file");
		TestFifo fifo(log_mode ? "chat.fifo" : "text.fifo");
		ASSERT_FALSE(fifo.path.empty());
		// The warning must appear exactly once for this mode, so lines from the previous round are
		// dropped first.
		log.clear();
		const std::string json = with_dejavu(
		    std::string("\"from_file\": true, \"log_mode\": ") +
		    (log_mode ? "true" : "false") + ", \"text_file\": \"" + fifo.path + "\"");
		// Starts as null so that the check after the timed call can tell whether a source was made
		// at all.
		zub_source_t *source = nullptr;
		EXPECT_TRUE(returns_within(fifo, 10000, [&] { source = make(json.c_str()); }));
		ASSERT_NE(source, nullptr);
		// A refused FIFO leaves the text empty, unlike a missing file, which gives a blank.
		EXPECT_EQ(text_of(source), L"");
		EXPECT_EQ(
		    log.count(LOG_WARNING, "FT2-text: " + fifo.path + " is not a regular file"), 1)
		    << log.dump();
		zub_source_release(source);
	}
}

TEST_F(GlyphTextTest, ChatLogFollowsAGrowingFile)
{
	fs::path file = root / "chat.log";
	std::ofstream(file, std::ios::binary) << "one\ntwo\nthree\n";
	zub_source_t *source =
	    make(with_dejavu("\"from_file\": true, \"log_mode\": true, \"log_lines\": 2, "
			     "\"text_file\": \"" +
			     file.string() + "\"")
		     .c_str());
	// The last feed ends a line and does not start another, so two lines means "two" and "three".
	EXPECT_EQ(text_of(source), L"two\nthree\n");

	/* A later modification time than the one the first check sees. */
	std::this_thread::sleep_for(std::chrono::milliseconds(1100));
	// Opened for appending, as a chat program would; the default mode would truncate the lines
	// already there.
	std::ofstream(file, std::ios::binary | std::ios::app) << "four\n";
	std::wstring text;
	// Waits up to 100 times 100 ms, about ten seconds, and stops at the first match, because the
	// source notices the change in its own time.
	for (int i = 0; i < 100 && text != L"three\nfour\n"; i++) {
		std::this_thread::sleep_for(std::chrono::milliseconds(100));
		text = text_of(source);
	}
	// On a timeout this reports the last text seen.
	EXPECT_EQ(text, L"three\nfour\n");
	zub_source_release(source);
}

TEST_F(GlyphTextTest, GlyphsThatDoNotFitStayOutOfTheAtlas)
{
	struct Case {
		const char *what;
		const char *text;
		uint16_t size;
		const char *log_prefix;
	};
	/* At 3000 pixels an em dash is wider than the atlas but only a few rows tall. */
	const Case cases[] = {
	    {"wider than the atlas", "\u2014", 3000, "FT2-text: glyph "},
	    {"atlas full", "ABCDEFGH", 700, "Out of space trying to render glyphs"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		log.clear();
		std::string json = "{\"font\": {\"face\": \"DejaVu Sans\", \"style\": \"Book\", "
				   "\"size\": " +
				   std::to_string(c.size) + "}, \"text\": \"" + c.text + "\"}";
		zub_source_t *source = make(json.c_str());
		EXPECT_TRUE(log.has_prefix(LOG_WARNING, c.log_prefix));
		// Counts the cached glyphs so that the bounds below cannot pass merely because the cache
		// is empty.
		size_t glyphs = 0;
		on_graphics([&] {
			struct ft2_source *s = state(source);
			for (uint32_t i = 0; i < GLYPH_SLOTS; i++) {
				// A null slot is a glyph that was not cached, which is expected for the ones that
				// did not fit.
				const ft2_glyph *g = s->cacheglyphs[i];
				if (!g)
					continue;
				glyphs++;
				// Texture coordinates run from 0 to 1, so a larger value would sample outside the
				// atlas.
				EXPECT_LE(g->u2, 1.0f);
				EXPECT_LE(g->v2, 1.0f);
				EXPECT_LE(g->w, (uint32_t)ATLAS_WIDTH);
			}
		});
		EXPECT_GT(glyphs, 0u);
		zub_source_release(source);
	}
}

TEST_F(GlyphTextTest, AtlasIsKeptOrRebuiltBySetting)
{
	struct Atlas {
		// Compared as an address only, to tell whether the texture is still the same one.
		gs_texture_t *tex;
		uint32_t pen_x, pen_y, max_h;
	};
	auto atlas_of = [](zub_source_t *source) {
		Atlas a = {};
		on_graphics([&] {
			struct ft2_source *s = state(source);
			a = {s->tex, s->texbuf_x, s->texbuf_y, s->max_h};
		});
		return a;
	};
	// Passes just the settings that change; the others keep their values, so a colour update
	// leaves the font as it was. Without settle() the next snapshot could still show the state
	// before the update.
	auto update = [](zub_source_t *source, const std::string &json) {
		Settings s(json.c_str());
		zub_source_update(source, s);
		settle();
	};

	zub_source_t *source = make(with_dejavu("\"text\": \"ab\"").c_str());
	zub_source_t *twin = make(with_dejavu("\"text\": \"ab\"").c_str());
	Atlas before = atlas_of(source);
	ASSERT_NE(before.tex, nullptr);
	// Equal settings do not make two sources share an atlas.
	EXPECT_NE(atlas_of(twin).tex, before.tex);

	update(source, "{\"color1\": 4278190335}");
	Atlas after_colour = atlas_of(source);
	EXPECT_EQ(after_colour.tex, before.tex);
	// An unmoved pen shows that no glyph was drawn into the atlas again for a new colour.
	EXPECT_EQ(after_colour.pen_x, before.pen_x);
	EXPECT_EQ(after_colour.pen_y, before.pen_y);

	update(source,
	       "{\"font\": {\"face\": \"DejaVu Sans\", \"style\": \"Book\", \"size\": 16}}");
	Atlas after_size = atlas_of(source);
	// Halving the size from 32 to 16 must lower the line height and move the pen. The texture
	// address is not compared, as a new texture may be given the address of a freed one.
	EXPECT_LT(after_size.max_h, before.max_h);
	EXPECT_NE(after_size.pen_x, before.pen_x);
	// The log is not cleared in this test, so this covers both updates as well as the creation.
	EXPECT_FALSE(log.has_prefix(LOG_WARNING, "FT2-text"));

	zub_source_release(twin);
	zub_source_release(source);
}

/* The core runs a video source's updates on the graphics thread, while the scene and the
 * interface ask the size on theirs: each read sees the old size or the new one.  Under
 * ThreadSanitizer (build-tsan) the unguarded fields were reported here. */
TEST_F(GlyphTextTest, SizeAskedWhileTheGraphicsThreadUpdates)
{
	zub_source_t *source = make(with_dejavu("\"text\": \"Hi\"").c_str());
	const uint32_t plain = zub_source_get_width(source);
	ASSERT_GT(plain, 0u);
	for (int round = 0; round < 10; round++) {
		// Even rounds switch the outline on and odd ones off, so every update changes the size.
		const bool outline = round % 2 == 0;
		Settings s(outline ? "{\"outline\": true}" : "{\"outline\": false}");
		zub_source_update(source, s);
		const uint32_t want = plain + (outline ? 4 : 0);
		// May still be the old size: with a plain width of 50, round 0 can read 50 here and 54
		// later.
		uint32_t seen = zub_source_get_width(source);
		// The limit on reads keeps a lost update from looping forever; the check after settle()
		// then fails instead.
		for (int reads = 0; seen != want && reads < 100000; reads++) {
			// No third value is allowed, since it would mean a half-finished layout had been read.
			EXPECT_TRUE(seen == plain || seen == plain + 4) << seen;
			seen = zub_source_get_width(source);
			std::this_thread::yield();
		}
		settle();
		EXPECT_EQ(zub_source_get_width(source), want);
	}
	zub_source_release(source);
}
