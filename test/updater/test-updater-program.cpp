/* The updater program as a whole on its own Xvfb: the wrong argument counts, an
 * incremental update compared with diff -r (the running updater replacing itself, the
 * next update removing "~updater"), failures leaving the tree as it was, a roll-back with
 * both answers of its box, the close refused while files are replaced and asked during a
 * download, an update killed whose journal was then damaged put back and refusing the
 * next, and the window's screenshots (size, version and notes, the progress texts,
 * the 62 % bar in #f32a79, a failure box shown over the window). */
#include "updater-program-test.h"

#include "md5.h"
#include "update-journal.h"

#include <QRect>

#include <fstream>
#include <sys/stat.h>

using namespace updatertest;

namespace
{

const QString kError = QString::fromUtf8("错误");
const QStringList kOk = {QString::fromUtf8("确定")};
const QStringList kInstallerOrEnd = {QString::fromUtf8("下载安装包"), QString::fromUtf8("退出")};

/* The kind 0 and kind 1 texts an update can end with. */
const QStringList kFailureTexts = {
    QString::fromUtf8("更新失败！"),
    QString::fromUtf8("下载更新失败"),
    QString::fromUtf8("更新文件校验错误"),
    QString::fromUtf8("更新参数错误，请稍后重试！"),
};
// ReadBox's results are compared with positions in these lists, so the order of the texts matters:
// 1 here is the failed deletion.
const QStringList kKindOneTexts = {
    QString::fromUtf8("更新新文件失败，请下载安装包重新安装！"),
    QString::fromUtf8("删除旧文件失败，请下载安装包重新安装！"),
};

/* The window's labels, in window coordinates (the 10 px shadow band included). */
const QRect kVersionLabel(40, 110, 448, 20);
const QRect kNotesLabel(40, 140, 448, 105);
const QRect kProgressLabel(40, 255, 448, 20);
const int kBarX = 40, kBarY = 295, kBarWidth = 448;

// The text for i percent sits at index i, so the index that ReadLabel returns is the percentage
// itself. arg() fills in %1 and leaves the closing % sign.
QStringList ProgressTexts(const char *format)
{
	QStringList texts;
	for (int i = 0; i <= 100; i++)
		texts.append(QString::fromUtf8(format).arg(i));
	return texts;
}

// lstat looks at a link itself and not at its target. A missing file gives 0, which none of the
// expected modes equals.
mode_t ModeOf(const fs::path &p)
{
	struct stat st;
	return lstat(p.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

std::string ReadBytes(const fs::path &p)
{
	std::ifstream in(p, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary, closed at the end of the statement, so the bytes are in the file when
// Put returns. Empty bytes just create the file, as for the go markers.
void Put(const fs::path &p, const std::string &bytes)
{
	fs::create_directories(p.parent_path());
	std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

/* The pixels of colour in the bar's middle row. */
int BarPixels(const x11test::xwd_image &shot, uint32_t colour)
{
	// Pixels are stored row after row, and the second bound stops at the right edge of a narrower
	// image. The image must be more than kBarY rows high.
	int n = 0;
	for (int x = kBarX; x < kBarX + kBarWidth && x < (int)shot.width; x++)
		n += shot.pixels[(size_t)kBarY * shot.width + x] == colour;
	return n;
}

} // namespace

TEST_F(UpdaterProgram, WrongArgumentCountsShowOnlyTheErrorBox)
{
	const std::vector<std::vector<std::string>> cases = {{}, {"a.json", "b.json"}};
	for (const auto &args : cases) {
		SCOPED_TRACE(args.size());
		ASSERT_TRUE(Start(args));
		const unsigned long box = WaitWindow("updater");
		ASSERT_NE(box, 0u) << Output();
		EXPECT_EQ(ReadBox(box, kError, kFailureTexts, kOk), 3);
		EXPECT_TRUE(Windows("MainWindow").empty());
		EXPECT_TRUE(ClickButton(box, kHighlighted));
		EXPECT_EQ(Wait(), 0);
		EXPECT_EQ(StudioRecord(), "");
	}
}

TEST_F(UpdaterProgram, AnIncrementalUpdateInstallsTheTreeAndTheUpdaterReplacesItself)
{
	// The literal is split because E is a hex digit and would be read as part of the \x7f escape.
	const std::string elf = std::string("\x7f" "ELF", 4) + "library";
	const std::string self = ReadBytes(bin / "updater");
	/* A program still runs with bytes appended: the new updater is told apart by them. */
	const std::string next_updater = self + "second updater";
	// The copy is taken before anything changes and then edited by hand into the tree that the
	// update should leave, for DiffTree to compare.
	CopyTree();
	const fs::path expected = tree / "expected";

	Entry via_302 = Serve("lib/sub/tool.so", elf);
	StandInScript moved;
	moved.path = "/update/moved";
	moved.status = 302;
	// The redirect must take the real URL before the entry's own is replaced by the one that
	// answers 302.
	moved.headers = {{"Location", via_302.download_url}};
	ASSERT_TRUE(service->script(moved));
	via_302.download_url = service->update_url("moved");
	// Besides plain files the list holds a path with backslashes, deletions of a present and of a
	// missing file, and a change type "patch" that must not be installed. The missing file must
	// not fail the update.
	const std::vector<Entry> entries = {
	    Serve("data/old.txt", "new text"),
	    via_302,
	    Serve("share\\deep\\note.txt", "note"),
	    Serve("bin/64bit/helper.sh", "#!/bin/sh\n"),
	    Serve("data/missing.txt", "", "del"),
	    Serve("data/gone.txt", "", "del"),
	    Serve("data/ignored.txt", "downloaded, never installed", "patch"),
	    Serve("bin/64bit/updater", next_updater),
	};
	Put(expected / "data/old.txt", "new text");
	Put(expected / "lib/sub/tool.so", elf);
	Put(expected / "share/deep/note.txt", "note");
	Put(expected / "bin/64bit/helper.sh", "#!/bin/sh\n");
	fs::remove(expected / "data/gone.txt");
	// The running updater is expected to be moved aside before the new one takes its name. The
	// rename has to come first here as well, or Put would overwrite the old bytes.
	fs::rename(expected / "bin/64bit/updater", expected / "bin/64bit/~updater");
	Put(expected / "bin/64bit/updater", next_updater);

	ASSERT_TRUE(Start({WriteUpdateFile(entries)}));
	EXPECT_EQ(Wait(), 0) << Output();
	EXPECT_EQ(DiffTree(), "");
	EXPECT_FALSE(fs::exists(root / ".update-backup"));
	EXPECT_EQ(ModeOf(root / "data/old.txt"), 0600u) << "a replaced file keeps its mode";
	// New files have no mode to keep: those starting with the ELF mark or "#!" come out as 0755,
	// the plain note as 0644.
	EXPECT_EQ(ModeOf(root / "lib/sub/tool.so"), 0755u);
	EXPECT_EQ(ModeOf(root / "share/deep/note.txt"), 0644u);
	EXPECT_EQ(ModeOf(root / "bin/64bit/helper.sh"), 0755u);
	EXPECT_EQ(ModeOf(root / "bin/64bit/updater"), 0755u);
	// The studio can write its record after the updater has ended, so the test waits for it
	// instead of reading at once.
	ASSERT_TRUE(WaitUntil([this] { return !StudioRecord().empty(); }));
	EXPECT_EQ(StudioRecord(), fs::canonical(bin).string() + "\n0\n");

	/* The new updater runs the next update, which removes the old one first. */
	fs::remove(tree / "record");
	Put(expected / "data/other.txt", "other");
	fs::remove(expected / "bin/64bit/~updater");
	ASSERT_TRUE(Start({WriteUpdateFile({Serve("data/other.txt", "other")})}));
	EXPECT_EQ(Wait(), 0) << Output();
	EXPECT_EQ(DiffTree(), "");
	EXPECT_TRUE(WaitUntil([this] { return !StudioRecord().empty(); }));
}

TEST_F(UpdaterProgram, FailuresLeaveTheTreeAsItWasAndTheBoxStartsTheStudio)
{
	fs::create_directories(tree / "outside");
	// Made before CopyTree, so that the link belongs to the expected tree as well.
	fs::create_directory_symlink(tree / "outside", root / "linked");
	CopyTree();

	struct Case {
		const char *what;
		std::function<std::vector<Entry>()> entries;
		int text; /* in kFailureTexts */
		bool at_62 = false;
	};
	const std::string block(64 << 10, 'b');
	const Case cases[] = {
	    {"404",
	     [&] {
		     Entry missing = Serve("data/new.txt", "x");
		     missing.download_url = service->update_url("no-such-file");
		     return std::vector<Entry>{Serve("data/a.txt", "a"), missing};
	     },
	     1},
	    {"under the low-speed limit",
	     [&] {
		     Entry slow = Serve("data/slow.txt", std::string(4096, 's'));
		     StandInScript paced;
		     paced.path = "/update/" + slow.download_url.substr(
						   slow.download_url.rfind('/') + 1);
		     // "/update/" is 8 characters, so substr(8) leaves the served file's name.
		     paced.file = paced.path.substr(8);
		     paced.rate_bps = 5;
		     EXPECT_TRUE(service->script(paced));
		     return std::vector<Entry>{slow};
	     },
	     1},
	    {"cut at half of the third of four",
	     [&] {
		     std::vector<Entry> four = {Serve("data/a.txt", block), Serve("data/b.txt", block),
						Serve("data/c.txt", block), Serve("data/d.txt", block)};
		     StandInScript cut;
		     cut.path = "/update/" + four[2].download_url.substr(
						 four[2].download_url.rfind('/') + 1);
		     cut.file = cut.path.substr(8);
		     // Four equal blocks of 65536 bytes with the third cut at 32768 give 2.5 / 4 = 62.5 %,
		     // shown as 62.
		     cut.cut_after = (long)block.size() / 2;
		     EXPECT_TRUE(service->script(cut));
		     return four;
	     },
	     1, true},
	    {"bad MD5",
	     [&] {
		     Entry bad = Serve("data/old.txt", "new text");
		     // A well-formed digest of other bytes, so the failure comes from the comparison. The
		     // file before it is good and must still not be installed.
		     bad.file_md5 = MD5HexString("other");
		     return std::vector<Entry>{Serve("data/a.txt", "a"), bad};
	     },
	     2},
	    {"../x", [&] { return std::vector<Entry>{Serve("../x", "x")}; }, 0},
	    {"/etc/x", [&] { return std::vector<Entry>{Serve("/etc/x", "x")}; }, 0},
	    {"a/../../x", [&] { return std::vector<Entry>{Serve("a/../../x", "x")}; }, 0},
	    {"..\\x", [&] { return std::vector<Entry>{Serve("..\\x", "x")}; }, 0},
	    {"a linked folder outside",
	     [&] {
		     // The name itself holds no ".."; it is the link that leads out of the tree, so a
		     // check of the name alone would not find it.
		     return std::vector<Entry>{Serve("data/a.txt", "a"), Serve("linked/x", "x")};
	     },
	     0},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		// A record left by the previous case would satisfy the wait at the end of this one.
		fs::remove(tree / "record");
		ASSERT_TRUE(Start({WriteUpdateFile(c.entries())}));
		const unsigned long box = WaitWindow("updater");
		ASSERT_NE(box, 0u) << Output();
		/* Read from the box's own place on the screen: it shows over the window. */
		EXPECT_EQ(ReadBox(box, kError, kFailureTexts, kOk), c.text);
		if (c.at_62) {
			const unsigned long window = WaitWindow("MainWindow");
			ASSERT_NE(window, 0u);
			// The box shows over the window, so it is moved aside before the window's screenshot.
			peer::run({"xdotool", "windowmove", std::to_string(box), "0", "600"});
			x11test::xwd_image shot;
			ASSERT_TRUE(Screenshot(window, shot));
			EXPECT_EQ(ReadLabel(shot, kProgressLabel, 14, 500,
					    ProgressTexts("正在下载最新版本%1%")),
				  62);
			/* 62 % of the bar's 448 px, give or take its rounded end. */
			EXPECT_NEAR(BarPixels(shot, kHighlighted), kBarWidth * 62 / 100, 5);
		}
		EXPECT_TRUE(ClickButton(box, kHighlighted));
		EXPECT_EQ(Wait(), 0) << Output();
		// The copy was taken once before the loop, so each case must leave the tree as it found it
		// for the next comparison to hold.
		EXPECT_EQ(DiffTree(), "");
		EXPECT_TRUE(fs::is_empty(tree / "outside"));
		EXPECT_TRUE(WaitUntil([this] { return !StudioRecord().empty(); }))
		    << "the box's answer starts the studio";
	}
}

TEST_F(UpdaterProgram, ARollBackKeepsTheTreeAndItsBoxOpensTheInstallerPageOrEnds)
{
	// A non-empty folder stands where the second entry's file must go. By then the first entry is
	// already in place, so the empty DiffTree shows that it was taken back.
	Put(root / "blocked/inside", "a folder where a file goes");
	CopyTree();
	struct Case {
		uint32_t button;
		std::string opened;
	};
	const Case cases[] = {
	    {kHighlighted, "https://127.0.0.1:" + std::to_string(service->port()) + "/download\n"},
	    {kPlain, ""},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.opened);
		fs::remove(tree / "opened");
		ASSERT_TRUE(Start({WriteUpdateFile({Serve("data/first.txt", "first"),
						    Serve("blocked", "file"),
						    Serve("data/third.txt", "third")})}));
		const unsigned long box = WaitWindow("updater");
		ASSERT_NE(box, 0u) << Output();
		EXPECT_EQ(ReadBox(box, kError, kKindOneTexts, kInstallerOrEnd), 1);
		EXPECT_TRUE(ClickButton(box, c.button));
		EXPECT_EQ(Wait(), 0) << Output();
		EXPECT_EQ(DiffTree(), "");
		EXPECT_FALSE(fs::exists(root / ".update-backup"));
		// The page may open a moment after the click, so it is waited for; the comparison after
		// this also covers the plain button, which must open nothing.
		if (!c.opened.empty())
			EXPECT_TRUE(WaitUntil([&] { return Opened() == c.opened; })) << Opened();
		EXPECT_EQ(Opened(), c.opened);
		EXPECT_EQ(StudioRecord(), "");
	}
}

TEST_F(UpdaterProgram, CloseIsRefusedWhileFilesAreReplacedAndTheWindowShowsTheProgress)
{
	// With this variable the updater stops between entries, writes held-N in the folder and goes
	// on once go-N exists. It must be set before Start, as the child takes its environment then.
	env.push_back(std::make_unique<ScopedEnv>("TAVI_UPDATER_HOLD_DIR", hold.string()));
	ASSERT_TRUE(Start({WriteUpdateFile(
	    {Serve("data/a.txt", "a"), Serve("data/b.txt", "b"), Serve("data/c.txt", "c")},
	    "最新版本 V7.2.3", "修复了连麦时的回声")}));
	const unsigned long window = WaitWindow("MainWindow");
	ASSERT_NE(window, 0u) << Output();
	ASSERT_TRUE(WaitUntil([this] { return fs::exists(hold / "held-1"); })) << Output();

	/* Held at the second entry: the first one's 33 %, the file's version and notes. */
	x11test::xwd_image shot;
	const QStringList replacing = ProgressTexts("正在更新文件%1%");
	// The window may repaint after the marker appears, so shots are taken until one shows 1 / 3 as
	// 33 %; the checks below use that last shot.
	EXPECT_TRUE(WaitUntil([&] {
		return Screenshot(window, shot) &&
		       ReadLabel(shot, kProgressLabel, 14, 500, replacing) == 33;
	}));
	EXPECT_EQ(shot.width, 528u);
	EXPECT_EQ(shot.height, 346u);
	EXPECT_EQ(ReadLabel(shot, kVersionLabel, 14, 500,
			    {QString::fromUtf8("最新版本 V5.0.12"), QString::fromUtf8("最新版本 V7.2.3")}),
		  1);
	EXPECT_EQ(ReadLabel(shot, kNotesLabel, 12, 400,
			    {QString::fromUtf8("修复若干BUG"), QString::fromUtf8("修复了连麦时的回声")},
			    true),
		  1);
	// 448 / 3 = 149 pixels, within 5.
	EXPECT_NEAR(BarPixels(shot, kHighlighted), kBarWidth / 3, 5);

	/* The close button and the window system's request: refused without a question. */
	EXPECT_TRUE(ClickAt(window, 498, 30));
	EXPECT_TRUE(SendCloseRequest(window));
	// One refusal is logged for each of the two ways of closing, so the count must reach 2 before
	// the absence of a box means anything.
	EXPECT_TRUE(WaitUntil([this] {
		return CountInOutput("close refused while files are being replaced.") == 2;
	})) << Output();
	EXPECT_TRUE(Windows("updater").empty());

	Put(hold / "go-1", "");
	ASSERT_TRUE(WaitUntil([this] { return fs::exists(hold / "held-2"); })) << Output();
	EXPECT_TRUE(WaitUntil([&] {
		return Screenshot(window, shot) &&
		       ReadLabel(shot, kProgressLabel, 14, 500, replacing) == 66;
	}));
	Put(hold / "go-2", "");
	EXPECT_EQ(Wait(), 0) << Output();
	EXPECT_EQ(ReadBytes(root / "data/c.txt"), "c");
	EXPECT_TRUE(WaitUntil([this] { return !StudioRecord().empty(); }));
}

TEST_F(UpdaterProgram, AnUpdateKilledBetweenTwoReplacementsIsUndoneByTheNextStart)
{
	CopyTree();
	env.push_back(std::make_unique<ScopedEnv>("TAVI_UPDATER_HOLD_DIR", hold.string()));
	ASSERT_TRUE(Start({WriteUpdateFile({Serve("data/old.txt", "new text"),
					    Serve("data/new.txt", "added"),
					    Serve("lib/keep.so", "new library"),
					    Serve("data/gone.txt", "", "del")})}));
	// held-1 appears after the first entry is in place and before the second, which pins the
	// moment of the kill.
	ASSERT_TRUE(WaitUntil([this] { return fs::exists(hold / "held-1"); })) << Output();
	Kill();
	EXPECT_EQ(ReadBytes(root / "data/old.txt"), "new text") << "killed after the first";
	EXPECT_NE(DiffTree(), "");

	/* The next start, whatever it is asked to do, first puts the old tree back. */
	fs::remove_all(hold);
	// The empty list changes nothing itself, so the restored tree comes from the roll-back alone.
	ASSERT_TRUE(Start({WriteUpdateFile({})}));
	EXPECT_EQ(Wait(), 0) << Output();
	EXPECT_EQ(DiffTree(), "");
	EXPECT_EQ(CountInOutput("interrupted update rolled back"), 1) << Output();
	EXPECT_TRUE(WaitUntil([this] { return !StudioRecord().empty(); }));
}

TEST_F(UpdaterProgram, AnUpdateKilledWithItsJournalDamagedIsPutBackAndRefusesTheNextOne)
{
	CopyTree();
	env.push_back(std::make_unique<ScopedEnv>("TAVI_UPDATER_HOLD_DIR", hold.string()));
	const fs::path journal = root / ".update-journal";
	const QStringList texts =
	    kKindOneTexts + QStringList{QString::fromUtf8(kUnfinishedUpdateText)};
	// The length 14 is given because the bytes contain a NUL, at which the string would otherwise
	// end.
	const std::pair<const char *, std::string> damages[] = {
	    {"cut to 0 bytes", ""},
	    {"garbage", std::string("\x93\x1f\xc4\0garbage\xff\n\x02", 14)},
	};
	for (const auto &[what, bytes] : damages) {
		SCOPED_TRACE(what);
		fs::create_directories(hold);
		ASSERT_TRUE(Start({WriteUpdateFile(
		    {Serve("data/old.txt", "new text"), Serve("data/new.txt", "added"),
		     Serve("lib/keep.so", "new library"), Serve("data/gone.txt", "", "del")})}));
		ASSERT_TRUE(WaitUntil([this] { return fs::exists(hold / "held-1"); })) << Output();
		Put(hold / "go-1", "");
		ASSERT_TRUE(WaitUntil([this] { return fs::exists(hold / "held-2"); })) << Output();
		Kill();
		ASSERT_EQ(ReadBytes(root / "data/new.txt"), "added") << "killed after the second";
		// Written after the kill, so that no running updater can change the journal again.
		std::ofstream(journal, std::ios::binary | std::ios::trunc) << bytes;
		fs::remove_all(hold);

		/* The next start puts the old files back from the backup alone and refuses the
		 * update it was asked for, with the way out. */
		ASSERT_TRUE(Start({WriteUpdateFile({Serve("data/other.txt", "other")})}));
		const unsigned long box = WaitWindow("updater");
		ASSERT_NE(box, 0u) << Output();
		EXPECT_EQ(ReadBox(box, kError, texts, kInstallerOrEnd), 2);
		EXPECT_TRUE(ClickButton(box, kPlain));
		EXPECT_EQ(Wait(), 0) << Output();
		// The two names are left out of the comparison because they stay behind. An empty result
		// also means that data/new.txt is gone and data/other.txt was not installed.
		EXPECT_EQ(DiffTree({".update-journal", ".update-backup"}), "");
		EXPECT_TRUE(fs::exists(journal)) << "the update stays unfinished";
		EXPECT_EQ(StudioRecord(), "");
		// Both leftovers go, or the next round's first start would be refused too.
		fs::remove(journal);
		fs::remove_all(root / ".update-backup");
	}
}

TEST_F(UpdaterProgram, CloseDuringADownloadAsksCancelKeepsItOkEnds)
{
	CopyTree();
	// 200 KiB at the slow rate keep the download running through both questions.
	Entry slow = Serve("data/slow.bin", std::string(200 << 10, 's'));
	StandInScript paced;
	paced.path = "/update/" + slow.download_url.substr(slow.download_url.rfind('/') + 1);
	paced.file = paced.path.substr(8);
	paced.rate_bps = 2000;
	ASSERT_TRUE(service->script(paced));
	ASSERT_TRUE(Start({WriteUpdateFile({slow})}));
	const unsigned long window = WaitWindow("MainWindow");
	ASSERT_NE(window, 0u) << Output();
	// The service's list of requests shows that the download has begun; a close before that would
	// test another state.
	ASSERT_TRUE(WaitUntil([&] {
		for (const StandInRequest &r : service->journal())
			if (r.target == paced.path)
				return true;
		return false;
	}));

	const QStringList question = {
	    QString::fromUtf8("确定不要更新吗？若不更新可能导致Tavicast不可用！")};
	const QStringList buttons = {QString::fromUtf8("取消"), QString::fromUtf8("确定")};
	/* "取消": the box goes, the window and its download stay. */
	EXPECT_TRUE(ClickAt(window, 498, 30));
	unsigned long box = WaitWindow("updater");
	ASSERT_NE(box, 0u);
	EXPECT_EQ(ReadBox(box, QString::fromUtf8("警告"), question, buttons), 0);
	EXPECT_TRUE(ClickButton(box, kHighlighted));
	EXPECT_TRUE(WaitUntil([this] { return Windows("updater").empty(); }));
	EXPECT_TRUE(Running());
	EXPECT_EQ(Windows("MainWindow").size(), 1u);

	/* "确定": ended at once with 0, nothing installed touched, no studio. */
	EXPECT_TRUE(ClickAt(window, 498, 30));
	box = WaitWindow("updater");
	ASSERT_NE(box, 0u);
	EXPECT_TRUE(ClickButton(box, kPlain));
	EXPECT_EQ(Wait(), 0) << Output();
	EXPECT_EQ(DiffTree(), "");
	EXPECT_EQ(StudioRecord(), "");
	// A single request shows that cancelling the question left the first download running and did
	// not start it over.
	int requests = 0;
	for (const StandInRequest &r : service->journal())
		requests += r.target == paced.path;
	EXPECT_EQ(requests, 1) << "the download was not started again";
}
