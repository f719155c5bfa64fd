// Locale text lookup: the locale file form, replacement by a second file and the
// case-insensitive tree.
#include "text-test-util.h"
#include "util/text-lookup.h"

#include <gtest/gtest.h>

using texttest::ScratchDir;

namespace {

// Loads small locale texts into a lookup and compares what keys return with tables of expected
// strings. The fixture writes its text as en-US.ini in a scratch folder and creates the handle
// from that file; add() writes one more file and loads it into the same handle, and get() turns a
// result into a string that can be compared. The folder is declared before the handle, so it
// exists when the constructor body writes to it and is removed after the handle is destroyed. The
// last test uses a bare scratch folder, because there creation itself has to fail.
struct Lookup {
	ScratchDir dir{"lookup"};
	text_lookup_t *lookup = nullptr;
	explicit Lookup(const std::string &text)
	{
		dir.write("en-US.ini", text);
		lookup = text_lookup_create(dir.path("en-US.ini").c_str());
		EXPECT_NE(lookup, nullptr);
	}
	~Lookup() { text_lookup_destroy(lookup); }
	std::string get(const char *key)
	{
		const char *out = "<untouched>";
		if (!text_lookup_getstr(lookup, key, &out)) {
			EXPECT_STREQ(out, "<untouched>");
			return "<none>";
		}
		return out;
	}
	bool add(const std::string &name, const std::string &text)
	{
		dir.write(name, text);
		return text_lookup_add(lookup, dir.path(name).c_str());
	}
};

} // namespace

TEST(TextLookup, FileForm)
{
	// The text begins with a UTF-8 byte order mark, which must not become part of the first key.
	// An unquoted value is one token: "one two" gives "one", and in "Spaced = value" the blank
	// right after the key is itself the value. An unclosed quote ends with its line, so the keys
	// after Open are still read.
	Lookup l("\xEF\xBB\xBF"
		 "Basic.Settings.General=General\r\n"
		 "Basic.Settings.Output=\"Output = #1 \\\"main\\\"\"\n"
		 "Plain=one two\n"
		 "Hashed=value#comment\n"
		 "Lines=\"a\\nb\\tc\\rd\"\n"
		 "Spaced = value\n"
		 " lead=x\n"
		 "# Comment=no\n"
		 "\n"
		 "OnlyKey\n"
		 "NoValue=\n"
		 "Direct \"quoted value\"\n"
		 "Open=\"runs to the line end\n"
		 "Empty=\"\"\n"
		 "AfterEmpty=still read\n"
		 "Last=end");
	struct {
		const char *key, *expected;
	} cases[] = {
		{"Basic.Settings.General", "General"},
		{"basic.settings.general", "General"},
		{"BASIC.SETTINGS.OUTPUT", "Output = #1 \"main\""},
		{"Basic.Settings.", "<none>"},
		{"Plain", "one"},
		{"Hashed", "value"},
		{"Lines", "a\nb\tc\rd"},
		{"Spaced", " "},
		{" ", "lead"},
		{"# Comment", "<none>"},
		{"OnlyKey", "<none>"},
		{"NoValue", "<none>"},
		{"Direct", " "},
		{"Open", "runs to the line end"},
		{"Empty", ""},
		{"AfterEmpty", "still"},
		{"Last", "end"},
		{"", "<none>"},
	};
	for (const auto &c : cases)
		EXPECT_EQ(l.get(c.key), c.expected) << c.key;
}

TEST(TextLookup, SecondFileReplacesOnlyItsKeys)
{
	Lookup l("Yes=Yes\nNo=No\nCancel=Cancel\n");
	// The keys differ in case from those of the first file and must still replace the same
	// entries.
	ASSERT_TRUE(l.add("de-DE.ini", "yes=Ja\nNO=Nein\n"));
	EXPECT_EQ(l.get("Yes"), "Ja");
	EXPECT_EQ(l.get("No"), "Nein");
	EXPECT_EQ(l.get("Cancel"), "Cancel");
	// Both failing calls must leave the loaded entries as they were, which the last check
	// confirms.
	EXPECT_FALSE(text_lookup_add(l.lookup, l.dir.path("missing.ini").c_str()));
	EXPECT_FALSE(text_lookup_add(nullptr, l.dir.path("de-DE.ini").c_str()));
	EXPECT_EQ(l.get("Yes"), "Ja");
}

TEST(TextLookup, PrefixesAndCaseOfEarlierKeys)
{
	// "ab" is a prefix of an earlier key and "abcd" extends one, while "a" is shared by several
	// keys without being one and must not be found. Xy and xY are one key, so the later line wins.
	Lookup l("Abc=1\n"
		 "ab=2\n" // shares the first character with Abc in another case
		 "abcd=3\n"
		 "Basic.Settings.General=G\n"
		 "basic.settings.output=O\n"
		 "BASIC=B\n"
		 "Xy=first\n"
		 "xY=second\n");
	struct {
		const char *key, *expected;
	} cases[] = {
		{"abc", "1"},   {"ABC", "1"},   {"ab", "2"},   {"Ab", "2"},
		{"abcd", "3"},  {"a", "<none>"}, {"abcde", "<none>"},
		{"Basic.Settings.General", "G"}, {"BASIC.SETTINGS.OUTPUT", "O"}, {"basic", "B"},
		{"XY", "second"}, {"xy", "second"},
	};
	for (const auto &c : cases)
		EXPECT_EQ(l.get(c.key), c.expected) << c.key;
}

TEST(TextLookup, ManyKeysInMixedCase)
{
	std::string text;
	for (int i = 0; i < 300; i++) {
		// The seven prefixes make the keys share long beginnings, and some are whole prefixes of
		// others: key1.part1 of key1.part15. Every third key is stored in capitals, yet all are
		// looked up in lower case.
		std::string key = "Key" + std::to_string(i % 7) + ".Part" + std::to_string(i);
		if (i % 3 == 0)
			for (auto &ch : key)
				ch = (char)toupper((unsigned char)ch);
		text += key + "=v" + std::to_string(i) + "\n";
	}
	Lookup l(text);
	for (int i = 0; i < 300; i++) {
		std::string key = "key" + std::to_string(i % 7) + ".part" + std::to_string(i);
		EXPECT_EQ(l.get(key.c_str()), "v" + std::to_string(i)) << key;
	}
}

TEST(TextLookup, UnreadableFiles)
{
	ScratchDir dir("lookup-bad");
	EXPECT_EQ(text_lookup_create(dir.path("missing.ini").c_str()), nullptr);
	dir.write("empty.ini", "");
	EXPECT_EQ(text_lookup_create(dir.path("empty.ini").c_str()), nullptr);
	const char *out = nullptr;
	EXPECT_FALSE(text_lookup_getstr(nullptr, "x", &out));
	text_lookup_destroy(nullptr);
}
