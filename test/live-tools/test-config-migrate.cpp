/* The folder copy, the non-empty-file test and the old root's migration on two temporary
 * roots. */
#include "config-migrate.h"
#include "temp-tree.h"

#include <unistd.h>

// Checks the folder copy, the non-empty-file test and the migration from one configuration root to
// another, using real files in a temporary tree. The copy tests go through a small wrapper that
// turns names relative to the tree into full paths. The migration tests share a fixture that fills
// an old root and gives the new one empty start-up folders; a test then changes a condition,
// migrates and reads both roots. Migration also returns true when an item could not be copied, so
// the files on disk carry the proof, not the result.
static bool copy(const TempTree &tree, const std::string &from, const std::string &to,
		 bool overwrite)
{
	return CopyDirectory(QString::fromStdString((tree / from).string()),
			     QString::fromStdString((tree / to).string()), overwrite);
}

TEST(CopyDirectory, OverwriteOffStopsAtTheFirstFilePresentInBoth)
{
	TempTree tree;
	tree.write("src/a.txt", "new a");
	tree.write("src/B.txt", "new b");
	tree.write("src/c.txt", "new c");
	tree.write("dst/b.txt", "old b");
	tree.write("dst/B.txt", "old B");

	// A stopped copy is not rolled back: a.txt stays in the target although the result is false.
	EXPECT_FALSE(copy(tree, "src", "dst", false));
	/* Names sort without regard to case: a, B, c.  The copy stops at B. */
	EXPECT_EQ(tree.read("dst/a.txt"), "new a");
	EXPECT_EQ(tree.read("dst/B.txt"), "old B");
	EXPECT_FALSE(fs::exists(tree / "dst/c.txt"));
}

TEST(CopyDirectory, OverwriteOnReplacesFilesAndKeepsTheTargetsOwn)
{
	TempTree tree;
	tree.write("src/x.ini", "new x");
	tree.write("src/sub/deep/y.ini", "new y");
	// Hidden entries are skipped without turning the result false.
	tree.write("src/.hidden", "hidden");
	tree.write("dst/x.ini", "old x");
	tree.write("dst/only-here.ini", "kept");

	EXPECT_TRUE(copy(tree, "src", "dst", true));
	EXPECT_EQ(tree.read("dst/x.ini"), "new x");
	EXPECT_EQ(tree.read("dst/sub/deep/y.ini"), "new y");
	EXPECT_EQ(tree.read("dst/only-here.ini"), "kept");
	EXPECT_FALSE(fs::exists(tree / "dst/.hidden"));
}

TEST(CopyDirectory, TargetIsCreatedOnlyAtItsLastLevel)
{
	TempTree tree;
	tree.write("src/f", "f");
	EXPECT_TRUE(copy(tree, "src", "new", false));
	EXPECT_EQ(tree.read("new/f"), "f");
	// Two levels are missing above the target, so the copy fails and leaves no part of the path
	// behind.
	EXPECT_FALSE(copy(tree, "src", "missing/parent/new", false));
	EXPECT_FALSE(fs::exists(tree / "missing"));
}

TEST(CopyDirectory, LinksAreNeitherCopiedNorWrittenThrough)
{
	TempTree tree;
	tree.write("outside/secret", "outside");
	tree.write("src/sub/f", "f");
	fs::create_directory_symlink(tree / "outside", tree / "src/linked-dir");
	fs::create_symlink(tree / "outside/secret", tree / "src/linked-file");
	EXPECT_TRUE(copy(tree, "src", "dst", false));
	// symlink_status looks at the link itself; a plain exists would follow it and miss a copied
	// link whose target is gone.
	EXPECT_FALSE(fs::exists(fs::symlink_status(tree / "dst/linked-dir")));
	EXPECT_FALSE(fs::exists(fs::symlink_status(tree / "dst/linked-file")));

	/* A target folder entry that is a link out of the tree is not copied into. */
	fs::create_directories(tree / "dst2");
	fs::create_directory_symlink(tree / "outside", tree / "dst2/sub");
	// Overwriting is on, so a file already present cannot be the cause of the failure; the linked
	// folder is.
	EXPECT_FALSE(copy(tree, "src", "dst2", true));
	EXPECT_FALSE(fs::exists(tree / "outside/f"));
}

TEST(IsFileNotEmpty, OnlyAnExaminableFileWithBytes)
{
	TempTree tree;
	tree.write("empty", "");
	tree.write("full", "x");
	// A missing file and an empty path give the same answer as a file without bytes, so false does
	// not tell that a file exists.
	EXPECT_FALSE(IsFileNotEmpty((tree / "missing").string()));
	EXPECT_FALSE(IsFileNotEmpty((tree / "empty").string()));
	EXPECT_TRUE(IsFileNotEmpty((tree / "full").string()));
	EXPECT_FALSE(IsFileNotEmpty(""));
}

/* Two roots as the migration finds them: the new one with its start-up folders. */
struct MigrationTrees : ::testing::Test {
	TempTree tree;
	// Also called by hand to refill the trees between table rows, so it must work again after both
	// roots were removed.
	void SetUp() override
	{
		fs::create_directories(tree / "new/tavi/basic/profiles");
		fs::create_directories(tree / "new/tavi/basic/scenes");
		fs::create_directories(tree / "new/tavi/plugin_config");
		tree.write("old/tavi/basic/profiles/Main/basic.ini", "[General]\nName=Main\n");
		tree.write("old/tavi/basic/scenes/Main.json", "{}");
		tree.write("old/tavi/beauty/beauty.json", "{\"smooth\":50}");
		tree.write("old/tavi/plugin_config/module/setting.ini", "x=1");
		tree.write("old/tavi/global.ini", "[General]\nMaxLogs=10\n");
		tree.write("old/tavi/logs/old.txt", "old log");
	}
	bool migrate() { return MigrateConfigDirsBetween(old_root(), new_root()); }
	std::string old_root() { return (tree / "old/tavi/").string(); }
	std::string new_root() { return (tree / "new/tavi/").string(); }
};

TEST_F(MigrationTrees, EverythingOnlyTheOldRootHeldArrivesAndTheOldRootGoes)
{
	EXPECT_TRUE(migrate());
	EXPECT_EQ(tree.read("new/tavi/basic/profiles/Main/basic.ini"), "[General]\nName=Main\n");
	EXPECT_EQ(tree.read("new/tavi/basic/scenes/Main.json"), "{}");
	EXPECT_EQ(tree.read("new/tavi/beauty/beauty.json"), "{\"smooth\":50}");
	EXPECT_EQ(tree.read("new/tavi/plugin_config/module/setting.ini"), "x=1");
	EXPECT_EQ(tree.read("new/tavi/global.ini"), "[General]\nMaxLogs=10\n");
	// Logs are not carried over; they go away with the old root.
	EXPECT_FALSE(fs::exists(tree / "new/tavi/logs/old.txt"));
	EXPECT_FALSE(fs::exists(tree / "old/tavi"));
	/* The next start finds no old root. */
	EXPECT_TRUE(migrate());
}

TEST_F(MigrationTrees, ContentAlreadyInTheNewRootIsKept)
{
	tree.write("new/tavi/basic/scenes/Current.json", "{\"current\":1}");
	tree.write("new/tavi/global.ini", "[General]\nMaxLogs=3\n");
	EXPECT_TRUE(migrate());
	EXPECT_EQ(tree.read("new/tavi/basic/scenes/Current.json"), "{\"current\":1}");
	// The scenes folder is judged as a whole: one file of its own keeps the old Main.json out,
	// although the names differ. The old root is still removed, and Main.json with it.
	EXPECT_FALSE(fs::exists(tree / "new/tavi/basic/scenes/Main.json"));
	EXPECT_EQ(tree.read("new/tavi/global.ini"), "[General]\nMaxLogs=3\n");
	EXPECT_EQ(tree.read("new/tavi/beauty/beauty.json"), "{\"smooth\":50}");
	EXPECT_FALSE(fs::exists(tree / "old/tavi"));
}

TEST_F(MigrationTrees, AFailedCopyKeepsTheOldRoot)
{
	struct Case {
		const char *name;
		// The lambdas capture nothing, which lets them convert to a plain function pointer.
		void (*block)(TempTree &);
		const char *kept;
	} cases[] = {
	    {"beauty folder", [](TempTree &t) { t.write("new/tavi/beauty", "a file"); },
	     "old/tavi/beauty/beauty.json"},
	    {"empty global.ini", [](TempTree &t) { t.write("new/tavi/global.ini", ""); },
	     "old/tavi/global.ini"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		// The rows share one fixture object. Without the reset, the file left at new/tavi/beauty
		// by the first row would keep the old root in the second row too and hide what global.ini
		// does.
		fs::remove_all(tree / "new");
		fs::remove_all(tree / "old");
		SetUp();
		c.block(tree);
		EXPECT_TRUE(migrate());
		EXPECT_TRUE(fs::exists(tree / c.kept));
		/* The other items were still copied. */
		EXPECT_EQ(tree.read("new/tavi/plugin_config/module/setting.ini"), "x=1");
	}
}

TEST_F(MigrationTrees, LinksOutOfTheOldTreeAreNeitherFollowedNorEmptied)
{
	tree.write("elsewhere/profile.ini", "not ours");
	tree.write("elsewhere-plugins/p.ini", "not ours either");
	fs::create_directory_symlink(tree / "elsewhere", tree / "old/tavi/basic/profiles/link");
	// The link can take the folder's name only once the folder is gone. This covers a link that is
	// itself one of the migrated items, while the one above sits inside a copied folder.
	fs::remove_all(tree / "old/tavi/plugin_config");
	fs::create_directory_symlink(tree / "elsewhere-plugins", tree / "old/tavi/plugin_config");

	EXPECT_TRUE(migrate());
	// Removing the old root has to remove the links as entries; following them would empty the two
	// folders checked next.
	EXPECT_FALSE(fs::exists(tree / "old/tavi"));
	EXPECT_EQ(tree.read("elsewhere/profile.ini"), "not ours");
	EXPECT_EQ(tree.read("elsewhere-plugins/p.ini"), "not ours either");
	EXPECT_FALSE(fs::exists(fs::symlink_status(tree / "new/tavi/basic/profiles/link")));
	EXPECT_FALSE(fs::exists(tree / "new/tavi/plugin_config/p.ini"));
	EXPECT_EQ(tree.read("new/tavi/basic/profiles/Main/basic.ini"), "[General]\nName=Main\n");
}

TEST_F(MigrationTrees, OneFolderUnderTwoNamesIsLeftAlone)
{
	// Old and new are the same folder here, so removing the old root after a migration would
	// destroy the only copy. The pairs differ in spelling, in the final slash and in going through
	// a link, on either side, so comparing the strings would not be enough.
	EXPECT_TRUE(MigrateConfigDirsBetween(old_root(), old_root()));
	EXPECT_TRUE(MigrateConfigDirsBetween((tree / "old/tavi").string(),
					     (tree / "old/./tavi/").string()));
	fs::create_directory_symlink(tree / "old/tavi", tree / "alias");
	EXPECT_TRUE(MigrateConfigDirsBetween((tree / "alias/").string(), old_root()));
	EXPECT_TRUE(MigrateConfigDirsBetween(old_root(), (tree / "alias").string()));
	EXPECT_EQ(tree.read("old/tavi/global.ini"), "[General]\nMaxLogs=10\n");
	EXPECT_EQ(tree.read("old/tavi/basic/scenes/Main.json"), "{}");
}

TEST_F(MigrationTrees, NoOldRootOrOnlyTheUpdaterLogs)
{
	fs::remove_all(tree / "old");
	EXPECT_TRUE(migrate());
	EXPECT_TRUE(fs::is_directory(tree / "new/tavi/basic"));
	// An empty old path is an error, while a path to a folder that does not exist counts as
	// nothing to do.
	EXPECT_FALSE(MigrateConfigDirsBetween("", new_root()));

	tree.write("old/tavi/logs/updater/update.log", "updater");
	EXPECT_TRUE(migrate());
	EXPECT_FALSE(fs::exists(tree / "old/tavi"));
	EXPECT_FALSE(fs::exists(tree / "new/tavi/logs/updater"));
}

TEST(MigrateConfigDirs, OneRootHereMovesNothing)
{
	TempTree tree;
	ScopedEnv root("TAVI_CONFIG_ROOT", (tree / "root").string());
	tree.write("root/tavi/global.ini", "[General]\n");
	EXPECT_TRUE(MigrateConfigDirs());
	EXPECT_EQ(tree.read("root/tavi/global.ini"), "[General]\n");
}
