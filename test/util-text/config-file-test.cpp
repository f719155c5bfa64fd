// INI configuration files: reading rules, typed access, defaults, byte-identical round
// trips and the plain and safe saves.
#include "text-test-util.h"
#include "util/config-file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>

using texttest::LogCapture;
using texttest::ScratchDir;

namespace {

// Owns one config_t for the length of a test. The destructor closes it, so a test that leaves
// early through a failed ASSERT still releases the handle. Don't copy a Config: both copies would
// close the same handle.
struct Config {
	config_t *c = nullptr;
	// EXPECT is used because ASSERT_* returns from the function, which a constructor can't do. A
	// failed open is reported and the test goes on with whatever c holds.
	explicit Config(const std::string &text) { EXPECT_EQ(config_open_string(&c, text.c_str()), 0); }
	Config() = default;
	~Config() { config_close(c); }
	// Turns a null result into the text "<null>", so the tables can tell a missing key from a key
	// with an empty value. It also keeps a null pointer out of std::string, whose constructor
	// doesn't accept one.
	std::string get(const char *section, const char *key)
	{
		const char *v = config_get_string(c, section, key);
		return v ? v : "<null>";
	}
};

// The UTF-8 byte-order mark, U+FEFF. It is a std::string so that BOM + "..." builds the expected
// file contents.
const std::string BOM = "\xEF\xBB\xBF";

} // namespace

TEST(ConfigRead, LineRules)
{
	// Backslashes are doubled for C++. The row with a\\\\b\\r\\n\\q is the file text a\\b\r\n\q:
	// the pairs become one backslash, CR and LF, and the unknown \q keeps its backslash. The row
	// \\\\n shows that escapes are taken left to right: an escaped backslash followed by n is no
	// line break. Names match in any letter case and the first of two equal keys wins. A name
	// without "=" gives an empty value when the text ends right after it, but no key when a line
	// break follows.
	struct {
		std::string text;
		const char *section, *key, *expected;
	} cases[] = {
	    {"[General]\nName = x\n", "General", "Name ", " x"},
	    {"[General]\nName = x\n", "General", "Name", "<null>"},
	    {"[General]\nName = x\n", "general", "NAME ", " x"},
	    {"[S]\na=1\nA=2\n", "S", "a", "1"},
	    {"[S]\nv=a\\\\b\\r\\n\\q\n", "S", "v", "a\\b\r\n\\q"},
	    {"[S]\nv=\\\\n\n", "S", "v", "\\n"},
	    {"[S]\nv=\n", "S", "v", ""},
	    {"[S]\nv=a=b # c\n", "S", "v", "a=b # c"},
	    {"[S]\nnoequals\nb=2\nlast", "S", "noequals", "<null>"},
	    {"[S]\nnoequals\nb=2\nlast", "S", "b", "2"},
	    {"[S]\nnoequals\nb=2\nlast", "S", "last", ""},
	    {"[S]\nlast\n", "S", "last", "<null>"},
	    {"[S]\n#c=1\n  # x=2\nd=4", "S", "#c", "<null>"},
	    {"[S]\n#c=1\n  # x=2\nd=4", "S", "d", "4"},
	    {"x=1\n[S]\ny=2", "S", "x", "<null>"},
	    {"  \t[S] k=v\n", "S", "k", "v"},
	    {"[S]a=b", "S", "a", "b"},
	    {"[S]\n   indented=1\n", "S", "indented", "1"},
	    {"[Name With Space ]\nk=1\n", "Name With Space ", "k", "1"},
	    {"[S]\r\na=1\r\nb=2\n\rc=3\rd=4", "S", "a", "1"},
	    {"[S]\r\na=1\r\nb=2\n\rc=3\rd=4", "S", "d", "4"},
	    {"[S\na=1", "S", "a", "<null>"},
	    {"[S]\na=1\n[S]\na=2\nb=3", "S", "a", "1"},
	    {"[S]\na=1\n[S]\na=2\nb=3", "S", "b", "3"},
	    {"[S]\nutf=\xe4\xbd\xa0\xe5\xa5\xbd\n", "S", "utf", "\xe4\xbd\xa0\xe5\xa5\xbd"},
	};
	for (const auto &c : cases) {
		// A new configuration for each row, so repeated texts with different keys don't affect one
		// another.
		Config cfg(c.text);
		EXPECT_EQ(cfg.get(c.section, c.key), c.expected) << c.text;
	}
}

TEST(ConfigRead, EmptySectionNameIsSkippedAndReadingGoesOn)
{
	// The capture has to exist before the text is opened, because the warnings are logged while it
	// is being read.
	LogCapture log;
	Config cfg("[S]\na=1\n[]\nb=2\n[T]\nc=3\n[");
	EXPECT_EQ(cfg.get("S", "a"), "1");
	EXPECT_EQ(cfg.get("T", "c"), "3");
	// Lines under the skipped header belong to no section, like lines before the first.
	EXPECT_EQ(cfg.get("", "b"), "<null>");
	// The skipped header adds no section, so T follows S at index 1, and an index past the end
	// gives null.
	ASSERT_EQ(config_num_sections(cfg.c), 2u);
	EXPECT_STREQ(config_get_section(cfg.c, 0), "S");
	EXPECT_STREQ(config_get_section(cfg.c, 1), "T");
	EXPECT_EQ(config_get_section(cfg.c, 2), nullptr);

	// One warning for "[]" and one for the lone "[" that ends the text. The ASSERT also guards the
	// lines[0] accesses below. "[]" stands on the third line, which is the number the message has
	// to name.
	ASSERT_EQ(log.lines.size(), 2u);
	EXPECT_EQ(log.lines[0].first, LOG_WARNING);
	EXPECT_NE(log.lines[0].second.find("line 3"), std::string::npos) << log.lines[0].second;
}

TEST(ConfigRead, LinesThatCouldNotBeReadAreCounted)
{
	// A line counts as unread when its content is lost; blank lines and comments don't count. In
	// "[S] a=1 [] b=2 [T] c=3 [" the three are "[]", b=2 and the last "[". After "[Gene" the two
	// are the cut header and taviCode, while the blank line is left out. A final "last" without
	// "=" counts as read, since it becomes a key with an empty value.
	const struct {
		const char *what;
		std::string text;
		size_t unread;
	} cases[] = {
	    {"a file read whole",
	     "# note\n[General]\n# comment\nName=x\n\n  \n[Basic]\nProfile=Show\nlast", 0},
	    {"a comment before the first header", "# saved\n[General]\nName=x\n", 0},
	    {"a junk line swallowing the first header",
	     "\xE7\x9B\xB4\xE6\x92\xAD\xE9\x97\xB4\xE6\xA0\x87\xE9\xA2\x98[General]\ntaviCode=abc\n"
	     "RoomTitle=x\n[Basic]\nProfile=Show\n",
	     3},
	    {"a line without \"=\" inside a section", "[General]\nName=x\njunk\nOther=y\n", 1},
	    {"a header without a name and its keys", "[S]\na=1\n[]\nb=2\n[T]\nc=3\n[", 3},
	    {"a first header cut before its \"]\" and its keys",
	     "[Gene\ntaviCode=abc\n\n[Basic]\nProfile=Show\n", 2},
	    {"a header cut at the end of the file", "[General]\nName=x\n[Basi", 1},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		Config cfg(c.text);
		EXPECT_EQ(config_unread_lines(cfg.c), c.unread);
	}
	// Text ahead of the "[" makes the whole line junk, so General doesn't start and its key
	// belongs to no section. The next good header picks reading up again.
	Config junk("x[General]\ntaviCode=abc\n[Basic]\nProfile=Show\n");
	EXPECT_EQ(junk.get("Basic", "Profile"), "Show");
	EXPECT_EQ(junk.get("General", "taviCode"), "<null>");

	ScratchDir dir("ini-unread");
	// The mark comes before the junk and must not change the count: the junk line and Name=x make
	// 2.
	dir.write("s.ini", BOM + "junk[General]\nName=x\n[Basic]\nProfile=Show\n");
	config_t *file = nullptr;
	ASSERT_EQ(config_open(&file, dir.path("s.ini").c_str(), CONFIG_OPEN_EXISTING), CONFIG_OK);
	EXPECT_EQ(config_unread_lines(file), 2u);
	/* A defaults file does not count. */
	dir.write("d.ini", "junk\n[V]\nF=3\n");
	EXPECT_EQ(config_open_defaults(file, dir.path("d.ini").c_str()), CONFIG_OK);
	EXPECT_EQ(config_unread_lines(file), 2u);
	config_close(file);
	EXPECT_EQ(config_unread_lines(nullptr), 0u);
}

TEST(ConfigValues, TypedGetters)
{
	// A value is true when it is the word "true" in any letter case or starts with a number other
	// than zero. So "yes" is false, 0x10 is true and reads as 16, and "12abc" reads as 12 and is
	// true. TRUE has no digits, so as an integer it is 0.
	Config cfg("[S]\nt1=TRUE\nt2=0x10\nt3=1\nf1=yes\nf2=0\nf3=false\nf4=\n"
		   "h=0x1F\nn=-5\nm=12abc\nbig=18446744073709551615\nd=2.5\nde=1e3\n");
	struct {
		const char *key;
		bool b;
		int64_t i;
	} cases[] = {
		{"t1", true, 0},   {"t2", true, 16},   {"t3", true, 1},  {"f1", false, 0},
		{"f2", false, 0},  {"f3", false, 0},   {"f4", false, 0}, {"h", true, 31},
		{"n", true, -5},   {"m", true, 12},    {"missing", false, 0},
	};
	for (const auto &c : cases) {
		EXPECT_EQ(config_get_bool(cfg.c, "S", c.key), c.b) << c.key;
		EXPECT_EQ(config_get_int(cfg.c, "S", c.key), c.i) << c.key;
	}
	// This value doesn't fit in int64_t, so it shows that the unsigned getter parses the full
	// 64-bit range by itself.
	EXPECT_EQ(config_get_uint(cfg.c, "S", "big"), UINT64_MAX);
	EXPECT_EQ(config_get_uint(cfg.c, "S", "h"), 31u);
	EXPECT_DOUBLE_EQ(config_get_double(cfg.c, "S", "d"), 2.5);
	EXPECT_DOUBLE_EQ(config_get_double(cfg.c, "S", "de"), 1000.0);
	EXPECT_EQ(config_get_double(cfg.c, "S", "missing"), 0.0);
}

TEST(ConfigValues, SettersStoreTheirTexts)
{
	// Starts without any section, so the first setter also has to create S.
	Config cfg("");
	config_set_int(cfg.c, "S", "i", -7);
	config_set_uint(cfg.c, "S", "u", UINT64_MAX);
	config_set_bool(cfg.c, "S", "b", true);
	config_set_bool(cfg.c, "S", "nb", false);
	// Null is stored as an empty text: the key exists afterwards and reads as "", not as missing.
	config_set_string(cfg.c, "S", "null", nullptr);
	config_set_double(cfg.c, "S", "d", 0.1);
	config_set_default_double(cfg.c, "S", "dd", 0.1);
	config_set_default_double(cfg.c, "S", "third", 1.0 / 3.0);
	config_set_default_int(cfg.c, "S", "di", -3);
	config_set_default_uint(cfg.c, "S", "du", 42);
	config_set_default_bool(cfg.c, "S", "db", true);
	config_set_default_string(cfg.c, "S", "ds", nullptr);

	EXPECT_EQ(cfg.get("S", "i"), "-7");
	EXPECT_EQ(cfg.get("S", "u"), "18446744073709551615");
	EXPECT_EQ(cfg.get("S", "b"), "true");
	EXPECT_EQ(cfg.get("S", "nb"), "false");
	EXPECT_EQ(cfg.get("S", "null"), "");
	// Compared exactly and not with EXPECT_DOUBLE_EQ: the stored text must carry enough digits to
	// give back the same double.
	EXPECT_EQ(config_get_double(cfg.c, "S", "d"), 0.1);
	EXPECT_EQ(cfg.get("S", "dd"), "0.1");
	// A default double is stored in a shorter form: one third keeps six digits, so reading it back
	// doesn't give the exact number.
	EXPECT_EQ(cfg.get("S", "third"), "0.333333");
	EXPECT_EQ(cfg.get("S", "di"), "-3");
	EXPECT_EQ(cfg.get("S", "du"), "42");
	EXPECT_EQ(cfg.get("S", "db"), "true");
	EXPECT_EQ(cfg.get("S", "ds"), "");

	// Setting again replaces the value in place; a new key goes to the first section.
	config_set_int(cfg.c, "s", "I", 9);
	// The lower-case section and upper-case key found the stored S and i. If names were compared
	// by exact case, i would still be -7 and there would be two sections.
	EXPECT_EQ(cfg.get("S", "i"), "9");
	EXPECT_EQ(config_num_sections(cfg.c), 1u);
}

TEST(ConfigValues, DefaultsLayer)
{
	// Two layers are at work: values from the text are user values, and defaults show through
	// where a key has no user value.
	Config cfg("[Video]\nFPS=60\n");
	config_set_default_int(cfg.c, "Video", "FPS", 30);
	config_set_default_string(cfg.c, "Video", "Renderer", "OpenGL");

	// The user's 60 hides the default 30, while the _default_ getter reads the lower layer
	// directly.
	EXPECT_EQ(config_get_int(cfg.c, "Video", "FPS"), 60);
	EXPECT_EQ(config_get_default_int(cfg.c, "Video", "FPS"), 30);
	EXPECT_EQ(cfg.get("Video", "Renderer"), "OpenGL");
	EXPECT_STREQ(config_get_default_string(cfg.c, "video", "renderer"), "OpenGL");
	EXPECT_TRUE(config_has_user_value(cfg.c, "Video", "FPS"));
	EXPECT_FALSE(config_has_user_value(cfg.c, "Video", "Renderer"));
	EXPECT_TRUE(config_has_default_value(cfg.c, "Video", "Renderer"));
	EXPECT_FALSE(config_has_default_value(cfg.c, "Video", "Other"));

	EXPECT_TRUE(config_remove_value(cfg.c, "VIDEO", "fps"));
	// The value went with the first removal, so a second one finds nothing and returns false. With
	// the user's 60 gone, FPS falls back to the default 30.
	EXPECT_FALSE(config_remove_value(cfg.c, "Video", "FPS"));
	EXPECT_EQ(config_get_int(cfg.c, "Video", "FPS"), 30);
	// Defaults are never removed.
	EXPECT_FALSE(config_remove_value(cfg.c, "Video", "Renderer"));

	// Null handles and names give neutral values.
	EXPECT_EQ(config_get_string(nullptr, "Video", "FPS"), nullptr);
	EXPECT_EQ(config_get_string(cfg.c, nullptr, "FPS"), nullptr);
	EXPECT_EQ(config_num_sections(nullptr), 0u);
	// The last two calls have no result to check; they pass by returning without a crash on a null
	// handle.
	config_set_string(nullptr, "a", "b", "c");
	config_close(nullptr);
}

TEST(ConfigFile, RoundTripIsByteIdentical)
{
	ScratchDir dir("ini-roundtrip");
	// The first text collects what a tidy writer would lose: blanks around "=", escaped
	// backslashes and line breaks, an empty value, a repeated key and a second [General]. The
	// others are a file with the mark alone and one with a header but no keys.
	const std::string texts[] = {
		BOM + "[General]\nName = x\nPath=C:\\\\dir\\\\file\nMulti=a\\r\\nb\n\n[Second]\nk=\n"
		      "dup=1\ndup=2\n\n[General]\nagain=1\n",
		BOM,
		BOM + "[Only]\n",
	};
	for (const auto &text : texts) {
		dir.write("rt.ini", text);
		config_t *c = nullptr;
		ASSERT_EQ(config_open(&c, dir.path("rt.ini").c_str(), CONFIG_OPEN_EXISTING), 0);
		ASSERT_EQ(config_save(c), 0);
		EXPECT_EQ(dir.read("rt.ini"), text);
		// Picks out the first text, as the others have 3 and 10 bytes and no General section to
		// look into.
		if (text.size() > 20) {
			// The mark is skipped; blanks around "=" belong to key and value.
			EXPECT_STREQ(config_get_string(c, "General", "Name "), " x");
			EXPECT_EQ(config_get_string(c, "General", "Name"), nullptr);
			// General, Second and General again: sections with the same name stay apart. Merging
			// them would give 2 and change the saved bytes.
			EXPECT_EQ(config_num_sections(c), 3u);
		}
		config_close(c);
	}

	// Values with backslashes, CR and LF survive a save and a read.
	config_t *c = config_create(dir.path("values.ini").c_str());
	ASSERT_NE(c, nullptr);
	// Holds a real CR and LF as well as a backslash followed by the letter n. Unless the writer
	// escapes the backslash too, that second one would come back as a line break.
	const char *tricky = "a\\b\r\nc\\nd\\\\";
	config_set_string(c, "S", "v", tricky);
	ASSERT_EQ(config_save(c), 0);
	// Closed before it is opened again, so the value checked below comes from the file and not
	// from memory.
	config_close(c);
	ASSERT_EQ(config_open(&c, dir.path("values.ini").c_str(), CONFIG_OPEN_EXISTING), 0);
	EXPECT_STREQ(config_get_string(c, "S", "v"), tricky);
	config_close(c);

	// A file without the byte-order mark gets one on saving.
	dir.write("nobom.ini", "[A]\nk=v\n");
	ASSERT_EQ(config_open(&c, dir.path("nobom.ini").c_str(), CONFIG_OPEN_EXISTING), 0);
	ASSERT_EQ(config_save(c), 0);
	EXPECT_EQ(dir.read("nobom.ini"), BOM + "[A]\nk=v\n");
	config_close(c);
}

TEST(ConfigFile, SavedForm)
{
	ScratchDir dir("ini-form");
	config_t *c = config_create(dir.path("form.ini").c_str());
	ASSERT_NE(c, nullptr);
	// Creating leaves an empty file. The mark arrives with the first save, even when there are no
	// sections to write.
	EXPECT_EQ(dir.read("form.ini"), "");
	ASSERT_EQ(config_save(c), 0);
	EXPECT_EQ(dir.read("form.ini"), BOM);

	// The second key for A is set after B exists, yet it is saved under A. Sections keep the order
	// in which they were first used, with a blank line between them and none after the last.
	config_set_string(c, "A", "k", "v");
	config_set_int(c, "B", "x", 1);
	config_set_string(c, "A", "second", "2");
	ASSERT_EQ(config_save(c), 0);
	EXPECT_EQ(dir.read("form.ini"), BOM + "[A]\nk=v\nsecond=2\n\n[B]\nx=1\n");
	config_close(c);
}

TEST(ConfigFile, OpenModesAndResults)
{
	ScratchDir dir("ini-open");
	// A made-up pointer that is not followed. It lets the null check below prove that config_open
	// itself clears the handle when it fails.
	config_t *c = reinterpret_cast<config_t *>(0x1);
	EXPECT_EQ(config_open(&c, dir.path("missing.ini").c_str(), CONFIG_OPEN_EXISTING),
		  CONFIG_FILE_NOT_FOUND);
	EXPECT_EQ(c, nullptr);
	EXPECT_FALSE(dir.exists("missing.ini"));

	// Unlike CONFIG_OPEN_EXISTING, this mode creates the missing file and gives an empty
	// configuration.
	EXPECT_EQ(config_open(&c, dir.path("made.ini").c_str(), CONFIG_OPEN_ALWAYS), CONFIG_OK);
	ASSERT_NE(c, nullptr);
	EXPECT_TRUE(dir.exists("made.ini"));
	EXPECT_EQ(config_num_sections(c), 0u);
	config_close(c);

	EXPECT_EQ(config_open(nullptr, dir.path("made.ini").c_str(), CONFIG_OPEN_ALWAYS),
		  CONFIG_ERROR);
	EXPECT_EQ(config_open_string(nullptr, "[a]"), CONFIG_ERROR);

	c = nullptr;
	// Opening with CONFIG_OPEN_ALWAYS creates a missing file but not missing folders, so the
	// result is still "not found".
	EXPECT_EQ(config_open(&c, dir.path("no/such/dir.ini").c_str(), CONFIG_OPEN_ALWAYS),
		  CONFIG_FILE_NOT_FOUND);
	EXPECT_EQ(c, nullptr);
	EXPECT_EQ(config_create(dir.path("no/such/dir.ini").c_str()), nullptr);

	// A configuration read from text has no file to save to.
	Config text("[a]\nb=c\n");
	EXPECT_EQ(config_save(text.c), CONFIG_ERROR);
	EXPECT_EQ(config_save(nullptr), CONFIG_ERROR);

	dir.write("defaults.ini", "[Video]\nFPS=30\n");
	// The file's values go into the defaults layer of an open configuration, so FPS can be read
	// but isn't a user value.
	EXPECT_EQ(config_open_defaults(text.c, dir.path("defaults.ini").c_str()), CONFIG_OK);
	EXPECT_EQ(config_get_int(text.c, "Video", "FPS"), 30);
	EXPECT_FALSE(config_has_user_value(text.c, "Video", "FPS"));
	EXPECT_EQ(config_open_defaults(text.c, dir.path("nope.ini").c_str()),
		  CONFIG_FILE_NOT_FOUND);
	EXPECT_EQ(config_open_defaults(nullptr, dir.path("defaults.ini").c_str()), CONFIG_ERROR);
}

TEST(ConfigFile, BytesThatAreNoTextAreRefusedAndLeftAsTheyAre)
{
	ScratchDir dir("ini-damaged");
	// Texts with a NUL are given a length, because std::string would otherwise stop at the first
	// NUL. "\x7F" is split from "ELF" because a hex escape would swallow the E and F. Of the
	// malformed texts, FF and FE don't occur in UTF-8, E4 B8 lacks its third byte, C0 AF spells
	// "/" in two bytes, and ED A0 80 is the surrogate U+D800.
	const struct {
		const char *what;
		std::string bytes;
		int result;
	} cases[] = {
		{"NUL byte", std::string("[General]\nName=a\0b\n", 19), CONFIG_FILE_DAMAGED},
		{"binary garbage", std::string("\x7F" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0>\0", 20),
		 CONFIG_FILE_DAMAGED},
		{"malformed UTF-8", "[General]\nName=\xFF\xFE\n", CONFIG_FILE_DAMAGED},
		{"cut multi-byte character", "[General]\nName=\xE4\xB8", CONFIG_FILE_DAMAGED},
		{"overlong form", "[General]\nName=\xC0\xAF\n", CONFIG_FILE_DAMAGED},
		{"surrogate", "[General]\nName=\xED\xA0\x80\n", CONFIG_FILE_DAMAGED},
		{"Chinese text", BOM + "[General]\nName=\xE4\xB8\xBB\xE6\x92\xAD\n", CONFIG_OK},
		{"only the byte-order mark", BOM, CONFIG_OK},
		{"empty", "", CONFIG_OK},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		dir.write("s.ini", c.bytes);
		// Both modes have to refuse. Treating a damaged file as a missing one under
		// CONFIG_OPEN_ALWAYS would start over with an empty file and lose the user's bytes.
		for (config_open_type mode : {CONFIG_OPEN_EXISTING, CONFIG_OPEN_ALWAYS}) {
			// Starts out non-null, so a null after a refusal must have been set by config_open.
			// The close below therefore gets null on refused rows, which it accepts.
			config_t *config = reinterpret_cast<config_t *>(0x1);
			EXPECT_EQ(config_open(&config, dir.path("s.ini").c_str(), mode), c.result);
			EXPECT_EQ(config == nullptr, c.result != CONFIG_OK);
			config_close(config);
		}
		EXPECT_EQ(dir.read("s.ini"), c.bytes);
	}
	Config text("[a]\nb=c\n");
	dir.write("d.ini", std::string("[V]\nF=3\0", 8));
	EXPECT_EQ(config_open_defaults(text.c, dir.path("d.ini").c_str()), CONFIG_FILE_DAMAGED);
	// Even F=3, which stands before the NUL, isn't taken over: a refused file adds no defaults.
	EXPECT_FALSE(config_has_default_value(text.c, "V", "F"));
}

TEST(ConfigFile, FailedWriteIsReported)
{
	// /dev/full accepts the open and fails when the data is flushed.
	config_t *c = config_create("/dev/full");
	ASSERT_NE(c, nullptr);
	config_set_string(c, "S", "k", "v");
	// So few bytes may sit in a buffer until the file is flushed or closed, so a save that looked
	// at its write calls alone could report success.
	EXPECT_EQ(config_save(c), CONFIG_ERROR);
	config_close(c);
}

TEST(ConfigFile, SafeSave)
{
	ScratchDir dir("ini-safe");
	const std::string old_text = BOM + "[A]\nk=old\n";
	dir.write("s.ini", old_text);
	config_t *c = nullptr;
	ASSERT_EQ(config_open(&c, dir.path("s.ini").c_str(), CONFIG_OPEN_EXISTING), 0);
	// Changes the value in memory; the file keeps old_text until a save succeeds.
	config_set_string(c, "A", "k", "new");

	{
		// The inner block ends the capture before the saves that follow. An empty or null
		// extension leaves no separate name for the temporary file, so both calls are refused,
		// logged and leave the target as it was.
		LogCapture log;
		EXPECT_EQ(config_save_safe(c, "", nullptr), CONFIG_ERROR);
		EXPECT_EQ(config_save_safe(c, nullptr, nullptr), CONFIG_ERROR);
		ASSERT_EQ(log.lines.size(), 2u);
		EXPECT_EQ(log.lines[0],
			  std::make_pair(int(LOG_ERROR),
					 std::string("config_save_safe: invalid temporary extension "
						     "specified")));
		EXPECT_EQ(dir.read("s.ini"), old_text);
	}

	// The dot is added when the extension has none: "tmp" here and ".tmp" further down both mean
	// s.ini.tmp.
	ASSERT_EQ(config_save_safe(c, "tmp", "bak"), CONFIG_OK);
	EXPECT_EQ(dir.read("s.ini"), BOM + "[A]\nk=new\n");
	EXPECT_EQ(dir.read("s.ini.bak"), old_text);
	EXPECT_FALSE(dir.exists("s.ini.tmp"));

	// The replaced file keeps its permissions (one holding a token stays private).
	chmod(dir.path("s.ini").c_str(), 0600);
	config_set_string(c, "A", "k", "newer");
	ASSERT_EQ(config_save_safe(c, ".tmp", nullptr), CONFIG_OK);
	EXPECT_EQ(dir.read("s.ini"), BOM + "[A]\nk=newer\n");
	struct stat st;
	ASSERT_EQ(stat(dir.path("s.ini").c_str(), &st), 0);
	// A new file usually gets 0644, so 0600 shows that the mode was carried over to the
	// replacement. The mask drops the file-type bits of st_mode.
	EXPECT_EQ(st.st_mode & 0777, 0600u);
	// Without a backup extension the earlier backup isn't touched: it still holds k=old, not the
	// k=new just replaced.
	EXPECT_EQ(dir.read("s.ini.bak"), old_text);
	EXPECT_FALSE(dir.exists("s.ini.tmp"));
	config_close(c);

	// A target that does not exist yet is simply put in place.
	c = config_create(dir.path("fresh.ini").c_str());
	ASSERT_NE(c, nullptr);
	// config_create has already made the file, so it is removed to leave a handle whose target is
	// missing.
	std::remove(dir.path("fresh.ini").c_str());
	config_set_bool(c, "X", "y", true);
	ASSERT_EQ(config_save_safe(c, "tmp", nullptr), CONFIG_OK);
	EXPECT_EQ(dir.read("fresh.ini"), BOM + "[X]\ny=true\n");
	config_close(c);
}

TEST(ConfigFile, SafeSaveKeepsTheFileWhenTheTemporaryCannotBeWritten)
{
	ScratchDir dir("ini-safe-fail");
	const std::string old_text = BOM + "[A]\nk=old\n";
	dir.write("s.ini", old_text);
	// A folder in the temporary file's place makes writing it fail.
	ASSERT_EQ(mkdir(dir.path("s.ini.tmp").c_str(), 0700), 0);

	config_t *c = nullptr;
	ASSERT_EQ(config_open(&c, dir.path("s.ini").c_str(), CONFIG_OPEN_EXISTING), 0);
	config_set_string(c, "A", "k", "new");
	LogCapture log;
	// Accepts any failure code, as what matters is that the target survives.
	EXPECT_NE(config_save_safe(c, "tmp", "bak"), CONFIG_OK);
	EXPECT_EQ(dir.read("s.ini"), old_text);
	// The temporary file is written before the backup is made, so a failure there leaves no backup
	// behind.
	EXPECT_FALSE(dir.exists("s.ini.bak"));
	ASSERT_EQ(log.lines.size(), 1u);
	EXPECT_EQ(log.lines[0].second,
		  "config_save_safe: failed to write to " + dir.path("s.ini.tmp"));
	config_close(c);
}

TEST(ConfigFile, SharedBetweenThreads)
{
	Config cfg("");
	std::vector<std::thread> threads;
	for (int t = 0; t < 4; t++) {
		threads.emplace_back([&cfg, t] {
			// Threads 0 and 2 share T0, and 1 and 3 share T1, so two threads at a time create and
			// change the same section and keys.
			std::string section = "T" + std::to_string(t % 2);
			for (int i = 0; i < 500; i++) {
				std::string key = "k" + std::to_string(i % 50);
				config_set_int(cfg.c, section.c_str(), key.c_str(), i);
				// The results are ignored; the two calls are there to run reads against the other
				// threads' writes.
				config_get_int(cfg.c, section.c_str(), key.c_str());
				config_has_user_value(cfg.c, section.c_str(), key.c_str());
			}
		});
	}
	for (auto &th : threads)
		th.join();
	// Two threads creating the same section at once must end up with one, not two of the same
	// name.
	EXPECT_EQ(config_num_sections(cfg.c), 2u);
	// k49 is written when i is 49, 99 and so on up to 499. As 499 is the last write of both
	// threads on T0, it remains whichever finishes later.
	EXPECT_EQ(config_get_int(cfg.c, "T0", "k49"), 499);
}
