/* Updater::ParseJson and CheckFileMd5: the update file's cases, the refusal of unsafe
 * names, the main program's entries first, and the MD5 check's exact comparison. */
#include "update-file.h"

#include "check-md5.h"
#include "md5.h"
#include "temp-tree.h"
#include "updater-test.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace
{

struct ParseCase {
	const char *name;
	const char *json;
	int result;
};

// A complete full update shared by two tests. The two raw strings join into one JSON object. The
// "00" in file_md5 is accepted, so parsing does not check that a digest is well formed.
const char *const full_ok =
    R"({"update_version":"5.1","update_desc":"修复","update_type":0,)"
    R"("full_data":{"file_name":"tavi.setup.exe","download_url":"https://h/p","file_md5":"00"}})";

TEST(UpdateFile, ParseCases)
{
	const ParseCase cases[] = {
	    {"empty", "", -1},
	    {"not JSON", "update_type=0", -1},
	    {"an array", "[0]", -1},
	    {"full", full_ok, 0},
	    {"no update_type", R"({"full_data":{}})", -1},
	    {"update_type 2",
	     R"({"update_type":2,"full_data":{"file_name":"a","download_url":"u","file_md5":"m"}})",
	     -1},
	    {"update_type as text",
	     R"({"update_type":"0","full_data":{"file_name":"a","download_url":"u","file_md5":"m"}})",
	     -1},
	    {"full without full_data", R"({"update_type":0})", -1},
	    {"full without file_md5",
	     R"({"update_type":0,"full_data":{"file_name":"a","download_url":"u"}})", -1},
	    {"full with a numeric url",
	     R"({"update_type":0,"full_data":{"file_name":"a","download_url":7,"file_md5":"m"}})",
	     -1},
	    {"version of another type",
	     R"({"update_version":5,"update_type":1,"increase_data":[]})", -1},
	    {"incremental, empty list", R"({"update_type":1,"increase_data":[]})", 0},
	    {"incremental without increase_data", R"({"update_type":1})", -1},
	    {"increase_data not an array", R"({"update_type":1,"increase_data":{}})", -1},
	    {"element without change_type",
	     R"({"update_type":1,"increase_data":[{"file_name":"a","download_url":"u","file_md5":"m"}]})",
	     -1},
	    {"element not an object", R"({"update_type":1,"increase_data":[1]})", -1},
	    {"other keys ignored", R"({"update_type":1,"increase_data":[],"extra":[1,2]})", 0},
	};
	for (const ParseCase &c : cases) {
		Updater u;
		EXPECT_EQ(u.ParseJson(QByteArray(c.json)), c.result) << c.name;
	}
}

TEST(UpdateFile, FullDataFields)
{
	Updater u;
	ASSERT_EQ(u.ParseJson(full_ok), 0);
	EXPECT_EQ(u.data.update_type, 0);
	EXPECT_EQ(u.data.update_version, "5.1");
	EXPECT_EQ(u.data.update_desc, "修复");
	EXPECT_EQ(u.data.full_data.file_name, "tavi.setup.exe");
	EXPECT_EQ(u.data.full_data.download_url, "https://h/p");
	EXPECT_EQ(u.data.full_data.file_md5, "00");
}

// The object goes through QJsonDocument rather than string joining, so backslashes, control
// characters and a NUL in a name are escaped and reach the parser as given.
std::string entry(const std::string &name, const std::string &change = "add")
{
	QJsonObject o{{"file_name", QString::fromStdString(name)},
		      {"download_url", "https://h/" + QString::fromStdString(name)},
		      {"file_md5", "m"},
		      {"change_type", QString::fromStdString(change)}};
	return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

// Joins ready JSON objects with commas and no further escaping, so each entry must already be
// valid JSON, as entry() returns it. No entries give an empty array.
QByteArray incremental(const std::vector<std::string> &entries)
{
	std::string list;
	for (const std::string &e : entries)
		list += (list.empty() ? "" : ",") + e;
	return QByteArray::fromStdString(R"({"update_type":1,"increase_data":[)" + list + "]}");
}

TEST(UpdateFile, MainProgramEntriesComeFirstLastReadLeading)
{
	Updater u;
	// The result is as if each main program entry went to the front and the others to the back:
	// a.ini; Tavicast64, a.ini; Tavicast64, a.ini, b.ini; then the backslash spelling ahead of
	// them all.
	ASSERT_EQ(u.ParseJson(incremental({entry("data/a.ini"), entry("bin/64bit/Tavicast64"),
					   entry("data/b.ini", "del"),
					   entry("bin\\64bit\\Tavicast64", "other")})),
		  0);
	std::vector<std::string> order;
	for (const IncreaseData &d : u.data.increase_data) {
		order.push_back(d.file_name + ":" + d.change_type);
		EXPECT_TRUE(d.save_path.empty());
	}
	const std::vector<std::string> expected = {"bin\\64bit\\Tavicast64:other",
						   "bin/64bit/Tavicast64:add", "data/a.ini:add",
						   "data/b.ini:del"};
	EXPECT_EQ(order, expected);
	/* A name merely containing the main program's is an ordinary entry. */
	ASSERT_EQ(u.ParseJson(incremental({entry("x"), entry("bin/64bit/Tavicast64.bak")})), 0);
	// The Updater is reused here, so this also shows that the second parse replaces the earlier
	// list: with old entries kept, the main program would still be at index 0.
	EXPECT_EQ(u.data.increase_data[0].file_name, "x");
}

TEST(UpdateFile, UnsafeNamesRejectTheWholeFile)
{
	// The explicit length 3 keeps the NUL inside the name; without it the string would end after
	// "a" and the case would test nothing.
	const std::string unsafe[] = {
	    "",   "/etc/passwd", "\\etc\\passwd",        "../x", "a/../../x", "a\\..\\x",
	    "..", "a/..",        std::string("a\0b", 3), "a\nb", "a\x7f"};
	for (const std::string &name : unsafe) {
		SCOPED_TRACE(name);
		EXPECT_FALSE(IsSafeUpdateFileName(name));
		Updater u;
		// A good entry stands before the bad one, so -1 proves that one unsafe name refuses the
		// whole list rather than being skipped.
		EXPECT_EQ(u.ParseJson(incremental({entry("ok.ini"), entry(name)})), -1);
		QJsonObject full{{"file_name", QString::fromStdString(name)},
				 {"download_url", "https://h/p"},
				 {"file_md5", "m"}};
		QJsonObject root{{"update_type", 0}, {"full_data", full}};
		EXPECT_EQ(u.ParseJson(QJsonDocument(root).toJson()), -1);
	}
	// Two dots are refused as a whole path component between separators; inside a longer
	// component, as in "a..b" or "...", they are ordinary characters.
	for (const char *name : {"a..b", "..a/b", "a/.../b", "data/x.ini", "bin\\x"})
		EXPECT_TRUE(IsSafeUpdateFileName(name)) << name;
}

TEST(UpdateFile, Md5MustMatchExactlyInLowerCase)
{
	TempTree tree;
	const std::string path = (tree / "abc").string();
	WriteFileBytes(path, "abc");
	EXPECT_TRUE(CheckFileMd5(path, "900150983cd24fb0d6963f7d28e17f72"));
	EXPECT_FALSE(CheckFileMd5(path, "900150983CD24FB0D6963F7D28E17F72"));
	EXPECT_FALSE(CheckFileMd5(path, "900150983cd24fb0d6963f7d28e17f7"));
	// The digest given here is that of empty input, so a file that cannot be opened must fail by
	// itself and not pass as zero bytes read.
	EXPECT_FALSE(CheckFileMd5((tree / "missing").string(), "d41d8cd98f00b204e9800998ecf8427e"));
	const std::string empty = (tree / "empty").string();
	WriteFileBytes(empty, "");
	EXPECT_TRUE(CheckFileMd5(empty, "d41d8cd98f00b204e9800998ecf8427e"));
	/* Past one read block. */
	const std::string big = (tree / "big").string();
	WriteFileBytes(big, std::string(3 << 20, 'a'));
	// The 3 MiB are hashed once in memory and once from disk, so a block lost or repeated while
	// reading would change the result.
	EXPECT_TRUE(CheckFileMd5(big, MD5HexString(std::string(3 << 20, 'a'))));
}

} // namespace
