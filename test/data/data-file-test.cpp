// JSON settings files: plain and safe saves, loading with and without a backup.
#include "data-test-util.h"
#include "util/platform.h"

#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Gives each test a temporary folder of its own, so files left by one test cannot affect another.
class DataFileTest : public DataTest
{
      protected:
	void SetUp() override
	{
		DataTest::SetUp();
		// mkdtemp overwrites the X characters with the final name, so this has to be a writable
		// array and not a pointer to a literal.
		char tmpl[] = "/tmp/test-data-XXXXXX";
		ASSERT_NE(mkdtemp(tmpl), nullptr);
		dir = tmpl;
	}
	void TearDown() override
	{
		// The single quotes keep the path one word for the shell.
		std::string cmd = "rm -rf '" + dir + "'";
		EXPECT_EQ(system(cmd.c_str()), 0);
		DataTest::TearDown();
	}

	std::string Path(const std::string &name) const { return dir + "/" + name; }

	static void Write(const std::string &path, const std::string &text)
	{
		// The temporary stream is closed at the end of the statement, so the file is complete when
		// Write returns.
		std::ofstream(path, std::ios::binary) << text;
	}

	// A file that cannot be opened reads as an empty string; tests that care about absence ask
	// Exists.
	static std::string Read(const std::string &path)
	{
		std::ifstream in(path, std::ios::binary);
		std::stringstream ss;
		ss << in.rdbuf();
		return ss.str();
	}

	static bool Exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

	std::string dir;
};

// The caller releases the result.
zub_data_t *WithValue(int n)
{
	zub_data_t *d = zub_data_create();
	zub_data_set_int(d, "n", n);
	return d;
}

} // namespace

TEST_F(DataFileTest, SaveAndLoad)
{
	zub_data_t *data = WithValue(1);
	zub_data_set_string(data, "text", "ünïcode");
	ASSERT_TRUE(zub_data_save_json(data, Path("a.json").c_str()));
	// The text is compact, has no final newline, and keeps non-ASCII characters as UTF-8 instead
	// of escaping them.
	EXPECT_EQ(Read(Path("a.json")), R"({"n":1,"text":"ünïcode"})");
	// Saving does not create missing folders; it returns false.
	EXPECT_FALSE(zub_data_save_json(data, Path("missing/a.json").c_str()));
	zub_data_release(data);

	zub_data_t *loaded = zub_data_create_from_json_file(Path("a.json").c_str());
	ASSERT_NE(loaded, nullptr);
	EXPECT_STREQ(zub_data_get_string(loaded, "text"), "ünïcode");
	zub_data_release(loaded);

	// A byte-order mark in front is skipped by the reader.
	Write(Path("bom.json"), "\xEF\xBB\xBF{\"n\":2}");
	loaded = zub_data_create_from_json_file(Path("bom.json").c_str());
	EXPECT_EQ(zub_data_get_int(loaded, "n"), 2);
	zub_data_release(loaded);

	// Created after the successful loads, so it sees just the two failing ones.
	LogRecorder log;
	EXPECT_EQ(zub_data_create_from_json_file(Path("none.json").c_str()), nullptr);
	EXPECT_EQ(zub_data_create_from_json_file(nullptr), nullptr);
	EXPECT_TRUE(log.lines.empty()) << "a missing file is not an error of its own";
}

TEST_F(DataFileTest, SafeSaveKeepsBackupAndSurvivesFailure)
{
	const std::string file = Path("scene.json");
	zub_data_t *first = WithValue(1), *second = WithValue(2), *third = WithValue(3);

	// The first save has no older file to back up. The extensions are passed without a dot, and
	// the temporary file must be gone afterwards.
	ASSERT_TRUE(zub_data_save_json_safe(first, file.c_str(), "tmp", "bak"));
	EXPECT_EQ(Read(file), R"({"n":1})");
	EXPECT_FALSE(Exists(file + ".tmp"));

	// The previous content moves to the backup while the new content takes its place: n = 1 ends
	// up in .bak and n = 2 in the file.
	ASSERT_TRUE(zub_data_save_json_safe(second, file.c_str(), "tmp", "bak"));
	EXPECT_EQ(Read(file), R"({"n":2})");
	EXPECT_EQ(Read(file + ".bak"), R"({"n":1})");

	// The temporary file cannot be created (a folder is in the way): the save fails
	// and both the file and its backup stay as they were.
	ASSERT_EQ(mkdir((file + ".tmp").c_str(), 0700), 0);
	{
		// Collects the messages of the expected failure.
		LogRecorder quiet;
		EXPECT_FALSE(zub_data_save_json_safe(third, file.c_str(), "tmp", "bak"));
	}
	EXPECT_EQ(Read(file), R"({"n":2})");
	EXPECT_EQ(Read(file + ".bak"), R"({"n":1})");

	EXPECT_FALSE(zub_data_save_json_safe(nullptr, file.c_str(), "tmp", "bak"));
	zub_data_release(first);
	zub_data_release(second);
	zub_data_release(third);
}

TEST_F(DataFileTest, LoadingFallsBackToAParsableBackup)
{
	// Each row gives the two files before the load, then the result, the number of backup warnings
	// and both files afterwards. When a backup is used it moves into the place of the main file,
	// so that backup_after is null in those rows.
	struct Case {
		const char *what;
		const char *file;   // null: no file
		const char *backup; // null: no backup
		const char *ext;
		int expect_n; // 0: null result
		int warnings;
		const char *file_after;   // null: the file does not exist afterwards
		const char *backup_after; // null: the backup does not exist afterwards
	} cases[] = {
	    {"good file", R"({"n":1})", R"({"n":2})", "bak", 1, 0, R"({"n":1})", R"({"n":2})"},
	    {"damaged file, good backup", R"({"n":)", R"({"n":2})", "bak", 2, 1, R"({"n":2})",
	     nullptr},
	    {"dotted extension", R"({"n":)", R"({"n":2})", ".bak", 2, 1, R"({"n":2})", nullptr},
	    {"missing file, good backup", nullptr, R"({"n":2})", "bak", 2, 1, R"({"n":2})",
	     nullptr},
	    {"damaged file, no backup", R"({"n":)", nullptr, "bak", 0, 0, R"({"n":)", nullptr},
	    // The backup is checked before it is put in place: a damaged backup leaves
	    // both files untouched.
	    {"damaged file, damaged backup", R"({"n":)", R"(not json)", "bak", 0, 1, R"({"n":)",
	     R"(not json)"},
	    {"empty extension", R"({"n":)", R"({"n":2})", "", 0, 0, R"({"n":)", R"({"n":2})"},
	};
	for (const Case &c : cases) {
		const std::string file = Path("load.json");
		// Clears what the previous row left behind. On the first pass neither file exists, and the
		// failing unlink does not matter.
		unlink(file.c_str());
		unlink((file + ".bak").c_str());
		if (c.file)
			Write(file, c.file);
		if (c.backup)
			Write(file + ".bak", c.backup);

		LogRecorder log;
		zub_data_t *data = zub_data_create_from_json_file_safe(file.c_str(), c.ext);
		EXPECT_EQ(data ? (int)zub_data_get_int(data, "n") : 0, c.expect_n) << c.what;
		// The warning marks an attempt, not a success. A damaged backup is still tried and counts
		// 1, while an absent backup or an empty extension gives nothing to try and counts 0.
		EXPECT_EQ(log.count_containing("zub-data: [zub_data_create_from_json_file_safe] "
					       "attempting backup file",
					       LOG_WARNING),
			  (size_t)c.warnings)
		    << c.what;
		// For the damaged file with a good backup, this finds the backup's n = 2 under the main
		// name.
		if (c.file_after)
			EXPECT_EQ(Read(file), c.file_after) << c.what;
		else
			EXPECT_FALSE(Exists(file)) << c.what;
		if (c.backup_after)
			EXPECT_EQ(Read(file + ".bak"), c.backup_after) << c.what;
		else
			EXPECT_FALSE(Exists(file + ".bak")) << c.what;
		// data is null in the rows that expect 0, and it is released all the same.
		zub_data_release(data);
	}

	// A null extension means that no backup is looked for, so a missing file simply gives null.
	zub_data_t *none = zub_data_create_from_json_file_safe(Path("x.json").c_str(), nullptr);
	EXPECT_EQ(none, nullptr);
}
