/* The full update with a fake setup package and a fake main program (scripts recording
 * their working folder), the package's name, the failures' kind 0 messages and what their
 * answer starts, the restart that cannot start, and the message kinds' decisions. */
#include "full-updater.h"

#include "md5.h"
#include "message-kinds.h"
#include "program-start.h"
#include "temp-tree.h"
#include "update-journal.h"
#include "updater-paths.h"
#include "updater-test.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>

#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

/* Writes its working folder and the path it was started as to the file named by
 * TAVI_TEST_RECORD. */
const char *const recording_script = "#!/bin/sh\n{ pwd; echo \"$0\"; } > \"$TAVI_TEST_RECORD\"\n";

// Everything is public because the lambdas of the failure table take a FullUpdaterTest & and reach
// config and full() through it, which protected members would not allow from the class TEST_F
// derives.
class FullUpdaterTest : public ::testing::Test
{
      public:
	void SetUp() override
	{
		ASSERT_GT(UpdaterStandIn().port(), 0);
		ASSERT_TRUE(UpdaterStandIn().reset());
		config = tree / "config";
		program_dir = tree / "run/bin/64bit";
		fs::create_directories(config);
		fs::create_directories(program_dir);
		// Set in the environment because child processes inherit it: a forked updater finds the
		// same configuration root, and the started scripts learn from TAVI_TEST_RECORD where to
		// write.
		setenv("TAVI_CONFIG_ROOT", config.c_str(), 1);
		setenv("TAVI_TEST_RECORD", (tree / "record").c_str(), 1);
		SetUpdaterProgramDir(QString::fromStdString(program_dir.string()));
		PutUpdateFile("setup.sh", recording_script);
	}
	void TearDown() override
	{
		SetUpdaterProgramDir(QString());
		unsetenv("TAVI_CONFIG_ROOT");
		unsetenv("TAVI_TEST_RECORD");
	}

	// The name the package is given and the name it is served under are separate, so
	// "tavi_setup.sh" can come from the served "setup.sh". The MD5 is passed on as it is, which
	// lets a case hand over one that must be refused.
	UpdateData full(const std::string &file_name, const std::string &served,
			const std::string &md5)
	{
		UpdateData d;
		d.full_data.file_name = file_name;
		d.full_data.download_url = UpdaterStandIn().update_url(served);
		d.full_data.file_md5 = md5;
		return d;
	}

	// Drops the newline of the last echo but keeps the one between the two values, so
	// "/dir\n/dir/Setup.sh\n" becomes "/dir\n/dir/Setup.sh".
	std::string recorded() const
	{
		std::string r = ReadFileBytes((tree / "record").string());
		while (!r.empty() && r.back() == '\n')
			r.pop_back();
		return r;
	}

	fs::path full_base() const { return config / "temp/updater/full"; }

	TempTree tree;
	fs::path config, program_dir;
};

/* The one run folder below "full", or empty. */
fs::path only_run_folder(const fs::path &base)
{
	std::vector<fs::path> runs;
	for (const auto &e : fs::directory_iterator(base))
		runs.push_back(e.path());
	// Two folders give the same empty path as none, so a caller checking for empty notices both a
	// run that was not made and an old one that stayed.
	return runs.size() == 1 ? runs[0] : fs::path();
}

/* A full update leaves the install tree to its package: killed at any of its steps (the
 * folder made, the package half downloaded, checked, started), the tree is as it was and
 * the next start finds nothing to recover. */
TEST_F(FullUpdaterTest, KilledAtAnyStepItLeavesTheInstallTreeAsItWas)
{
	const fs::path root = tree / "run";
	WriteFileBytes((root / "data/old.txt").string(), "old text");
	const std::string install_root = fs::canonical(root).string() + "/";
	// 100 << 10 is 102400 bytes, which at the paced 50000 a second takes about 2 s. The kill after
	// 1000 ms therefore falls inside the download and the one after 4000 ms behind it.
	const std::string package(100 << 10, 'p');
	PutUpdateFile("paced.bin", package);
	StandInScript paced;
	paced.path = "/update/paced.bin";
	paced.file = "paced.bin";
	paced.rate_bps = 50000;
	ASSERT_TRUE(UpdaterStandIn().script(paced));
	// Each entry is the path followed by the file's bytes, so comparing two listings shows changed
	// contents as well as added and removed names.
	auto listing = [&] {
		std::vector<std::string> names;
		for (auto it = fs::recursive_directory_iterator(root);
		     it != fs::recursive_directory_iterator(); ++it)
			names.push_back(it->path().string() + " " +
					(it->is_regular_file() ? ReadFileBytes(it->path().string()) : ""));
		return names;
	};
	const auto before = listing();

	/* Killed after these milliseconds: at once, mid-download (2 s), after the start. */
	for (int delay_ms : {0, 20, 1000, 4000}) {
		SCOPED_TRACE(delay_ms);
		const pid_t pid = fork();
		if (pid == 0) {
			FullUpdater updater;
			// _exit skips the destructors and exit handlers the child inherited with the fork, so
			// the child cannot clean up objects the parent still uses, such as its temporary tree.
			_exit(updater.Start(full("tavi.run", "paced.bin", MD5HexString(package))) == 0
				  ? 0
				  : 3);
		}
		usleep((useconds_t)delay_ms * 1000);
		// The child may have ended by itself by now. Its pid stays reserved until waitpid collects
		// it, so the signal cannot reach another process.
		kill(pid, SIGKILL);
		int status = 0;
		// Waiting comes before the checks, so that the child is gone and can change nothing while
		// the recovery and the listing read the tree.
		waitpid(pid, &status, 0);
		EXPECT_EQ(RecoverInterruptedUpdate(install_root), UpdateRecovery::Nothing);
		EXPECT_EQ(listing(), before);
	}
}

TEST_F(FullUpdaterTest, StartsThePackageInItsFolderAfterRemovingOldRuns)
{
	// The old run has a name in the real date format and a file inside, so removing it takes a
	// recursive delete.
	fs::create_directories(full_base() / "2020_01_01_00_00_00");
	WriteFileBytes((full_base() / "2020_01_01_00_00_00/Setup.sh").string(), "old");

	// Has to exist before Start: a full update that succeeds ends the updater, and the recorder
	// notes that end while the test carries on to its checks.
	EndRecorder ends;
	LogCapture log;
	FullUpdater updater;
	std::vector<int> messages;
	QObject::connect(&updater, &FullUpdater::signal_msg_box_exec,
			 [&](int kind, QString) { messages.push_back(kind); });
	EXPECT_EQ(updater.Start(full("tavi_setup.sh", "setup.sh", MD5HexString(recording_script))),
		  0);
	EXPECT_TRUE(messages.empty());

	const fs::path run = only_run_folder(full_base());
	ASSERT_FALSE(run.empty()) << "old runs were not removed";
	EXPECT_TRUE(QDateTime::fromString(QString::fromStdString(run.filename().string()),
					  "yyyy_MM_dd_hh_mm_ss")
			.isValid());
	EXPECT_TRUE(fs::exists(run / "Setup.sh"));
	ASSERT_EQ(ends.ends().size(), 1u);
	EXPECT_EQ(ends.ends()[0].status, 0);
	EXPECT_GT(ends.ends()[0].started, 0);
	EXPECT_EQ(ends.ends()[0].child_status, 0);
	// The folder is compared in canonical form because pwd reports the resolved folder, while $0
	// is the path the script was started by and is compared unresolved.
	EXPECT_EQ(recorded(), fs::canonical(run).string() + "\n" + (run / "Setup.sh").string());
}

/* The full update is the way out of an incremental update left unfinished: its journal
 * and backup go once the backup was put back whole, and stay while it still holds a file
 * (the full update runs in both cases). */
TEST_F(FullUpdaterTest, ClearsAnUnfinishedUpdateOnlyWhenItsBackupWasPutBackWhole)
{
	const fs::path root = tree / "run";
	const std::string install_root = fs::canonical(root).string() + "/";
	const fs::path backup = UpdateBackupDir(install_root);
	for (bool blocked : {false, true}) {
		SCOPED_TRACE(blocked ? "a file not put back" : "put back whole");
		// The first round leaves data/held as a file, and create_directories would fail on it in
		// the second, so the whole data folder goes first.
		fs::remove_all(root / "data");
		for (const fs::path &dir : {root / "data/held", backup / "data"})
			fs::create_directories(dir);
		if (!blocked)
			fs::remove(root / "data/held");
		WriteFileBytes((root / "data/old.txt").string(), "new text");
		WriteFileBytes((backup / "data/old.txt").string(), "old text");
		// A file cannot be renamed over a folder, and this one is not empty either, so the old
		// data/held has to stay in the backup.
		if (blocked)
			WriteFileBytes((root / "data/held/inside").string(),
				       "a folder where a file goes");
		WriteFileBytes((backup / "data/held").string(), "an old file");
		// The explicit length carries the text past its inner NUL, where a plain C string would
		// stop. The 14 bytes are the 13 written characters and the literal's closing NUL. Such a
		// journal cannot be read, so the recovery works from the backup alone.
		WriteFileBytes(UpdateJournalPath(install_root), std::string("cut \0 journal", 14));
		// Both rounds give the same result, since old.txt is put back in each. What differs is
		// whether data/held is still in the backup when the full update starts.
		ASSERT_EQ(RecoverInterruptedUpdate(install_root),
			  UpdateRecovery::RestoredFromBackup);
		EXPECT_EQ(ReadFileBytes((root / "data/old.txt").string()), "old text");

		EndRecorder ends;
		FullUpdater updater;
		EXPECT_EQ(
		    updater.Start(full("setup.sh", "setup.sh", MD5HexString(recording_script))), 0);
		EXPECT_EQ(ends.ends().size(), 1u);
		EXPECT_EQ(UpdateLeftUnfinished(install_root), blocked);
		EXPECT_EQ(fs::exists(backup / "data/held"), blocked);
		if (blocked)
			EXPECT_EQ(ReadFileBytes((backup / "data/held").string()), "an old file");
		else
			EXPECT_EQ(ReadFileBytes((root / "data/held").string()), "an old file");
	}
}

TEST_F(FullUpdaterTest, FullFolderThatIsALinkLeavesItsTargetAlone)
{
	const fs::path elsewhere = tree / "elsewhere";
	fs::create_directories(elsewhere / "keep");
	WriteFileBytes((elsewhere / "keep/file").string(), "precious");
	fs::create_directories(full_base().parent_path());
	// Clearing old runs must remove the link itself. Following it would delete keep/file, which
	// lies outside the updater's folders.
	fs::create_directory_symlink(elsewhere, full_base());

	EndRecorder ends;
	FullUpdater updater;
	EXPECT_EQ(updater.Start(full("setup.sh", "setup.sh", MD5HexString(recording_script))), 0);
	EXPECT_EQ(ReadFileBytes((elsewhere / "keep/file").string()), "precious");
	EXPECT_FALSE(fs::is_symlink(full_base()));
	EXPECT_FALSE(only_run_folder(full_base()).empty());
}

struct FailureCase {
	const char *message;
	const char *log_line;
	std::function<UpdateData(FullUpdaterTest &)> prepare;
};

TEST_F(FullUpdaterTest, EachFailureSendsKindZeroWhoseAnswerRestartsTheMainProgram)
{
	WriteFileBytes((program_dir / "Tavicast64").string(), recording_script, true);
	// The text has neither a #! line nor an ELF header, so the system refuses to execute it. Its
	// MD5 is given correctly, which takes the run past the check to fail at the start.
	PutUpdateFile("not-a-program", "this is no program\n");
	const std::string md5 = MD5HexString(recording_script);
	// The right digest in capitals must still be refused, so the comparison is of the exact
	// lower-case text.
	std::string upper = md5;
	for (char &c : upper)
		c = (char)toupper((unsigned char)c);

	const FailureCase cases[] = {
	    {"无法创建临时文件存储目录！", "FullUpdater::Start full, save path mkdir failed.",
	     [&](FullUpdaterTest &t) {
		     // The loop has just removed config, so it is made again. A file named temp then stops
		     // the folders temp/updater/full from being created.
		     fs::create_directories(t.config);
		     WriteFileBytes((t.config / "temp").string(), "a file where a folder goes");
		     return t.full("setup.sh", "setup.sh", md5);
	     }},
	    {"下载安装包失败！",
	     "FullUpdater::Start download full setup package failed. url: "
	     "https://127.0.0.1:PORT/update/missing.sh",
	     [&](FullUpdaterTest &t) {
		     UpdateData d = t.full("setup.sh", "missing.sh", md5);
		     // The expected log line ends at missing.sh, so the query has to be cut from the URL
		     // before it is logged.
		     d.full_data.download_url += "?sign=secret";
		     return d;
	     }},
	    {"安装包文件错误！", "FullUpdater::Start download file md5 error.",
	     [&](FullUpdaterTest &t) { return t.full("setup.sh", "setup.sh", upper); }},
	    {"打开安装包文件错误！", "FullUpdater::Start start zub setup package failed.",
	     [&](FullUpdaterTest &t) {
		     return t.full("setup.sh", "not-a-program",
				   MD5HexString("this is no program\n"));
	     }},
	};
	for (const FailureCase &c : cases) {
		SCOPED_TRACE(c.message);
		// Without this the file left at config/temp by the first case would block the later ones,
		// and an old record could pass for this case's restart. It must come before prepare, which
		// writes below config.
		fs::remove_all(config);
		fs::remove((tree / "record"));
		const UpdateData data = c.prepare(*this);
		EndRecorder ends;
		LogCapture log;
		FullUpdater updater;
		std::vector<std::pair<int, QString>> messages;
		QObject::connect(&updater, &FullUpdater::signal_msg_box_exec,
				 [&](int kind, QString msg) { messages.emplace_back(kind, msg); });
		EXPECT_EQ(updater.Start(data), -1);
		ASSERT_EQ(messages.size(), 1u);
		EXPECT_EQ(messages[0].first, 0);
		EXPECT_EQ(messages[0].second, QString(c.message));
		QString expected_line(c.log_line);
		expected_line.replace("PORT", QString::number(UpdaterStandIn().port()));
		std::vector<QString> lines = log.lines();
		EXPECT_NE(std::find(lines.begin(), lines.end(), expected_line), lines.end())
		    << expected_line.toStdString();
		// The failure by itself ends nothing. The end comes with the answer applied below, once
		// the main program has been started.
		EXPECT_TRUE(ends.ends().empty());

		EXPECT_EQ(DecideMessageKind(messages[0].first, 0), MessageKindAction::RestartMain);
		EXPECT_TRUE(ApplyMessageKind(messages[0].first, 0));
		ASSERT_EQ(ends.ends().size(), 1u);
		EXPECT_EQ(ends.ends()[0].status, 0);
		EXPECT_EQ(ends.ends()[0].child_status, 0);
		EXPECT_EQ(recorded(), fs::canonical(program_dir).string() + "\n" +
					  (program_dir / "Tavicast64").string());
	}
}

TEST_F(FullUpdaterTest, PackageNames)
{
	// The text after the last dot is kept if it has 1 to 16 characters, here letters, digits, "_"
	// and "-". So 16 characters stay and 17 give plain "Setup", as do an empty ending, a space and
	// a slash.
	const std::pair<const char *, const char *> names[] = {
	    {"tavi.setup.exe", "Setup.exe"},
	    {"tavisetup", "Setup"},
	    {"setup.sh", "Setup.sh"},
	    {"a.tar_gz-1", "Setup.tar_gz-1"},
	    {"a.", "Setup"},
	    {"a.s h", "Setup"},
	    {"a.x/y", "Setup"},
	    {"a.0123456789abcdef", "Setup.0123456789abcdef"},
	    {"a.0123456789abcdefg", "Setup"},
	};
	for (const auto &n : names)
		EXPECT_EQ(FullUpdater::PackageName(n.first), n.second) << n.first;

	/* Two dots and no dot, through a whole run. */
	for (const auto &n :
	     {std::make_pair("tavi.setup.sh", "Setup.sh"), std::make_pair("tavisetup", "Setup")}) {
		EndRecorder ends;
		FullUpdater updater;
		EXPECT_EQ(updater.Start(full(n.first, "setup.sh", MD5HexString(recording_script))),
			  0);
		// This holds in the second round too, because Start removed the first round's folder.
		EXPECT_TRUE(fs::exists(only_run_folder(full_base()) / n.second)) << n.first;
		EXPECT_EQ(ends.ends().size(), 1u);
	}
}

TEST_F(FullUpdaterTest, RestartThatCannotStartLogsAndReturnsFalse)
{
	EndRecorder ends;
	LogCapture log;
	// SetUp makes the program folder but puts no Tavicast64 in it, so there is nothing to start.
	EXPECT_FALSE(RunMainProgram());
	EXPECT_TRUE(log.contains("zub start failed."));
	EXPECT_TRUE(ends.ends().empty());
	/* A kind 0 answer whose restart fails keeps the updater open. */
	EXPECT_FALSE(ApplyMessageKind(0, 0));
	EXPECT_TRUE(ends.ends().empty());
	EXPECT_FALSE(RunSetupPackage("Setup.sh"));
	EXPECT_FALSE(RunSetupPackage("/Setup.sh"));
}

TEST(MessageKinds, ButtonsDecisionsAndTheInstallerPage)
{
	EXPECT_EQ(MessageKindButtons(0), QStringList{"确定"});
	// The extra parentheses keep the macro from splitting its arguments at the comma inside the
	// braces.
	EXPECT_EQ(MessageKindButtons(1), (QStringList{"下载安装包", "退出"}));
	EXPECT_EQ(MessageKindButtons(2), QStringList{"确定"});
	// The second argument is the position of the chosen button in MessageKindButtons: for kind 1,
	// 0 is the download and 1 the exit. An answer of -1 matches no button and counts as an end.
	EXPECT_EQ(DecideMessageKind(0, 0), MessageKindAction::RestartMain);
	EXPECT_EQ(DecideMessageKind(1, 0), MessageKindAction::OpenInstallerAndEnd);
	EXPECT_EQ(DecideMessageKind(1, 1), MessageKindAction::End);
	EXPECT_EQ(DecideMessageKind(1, -1), MessageKindAction::End);
	EXPECT_EQ(DecideMessageKind(2, 0), MessageKindAction::End);

	// The origin's closing slash must not be doubled in the page's address. An http origin gives
	// an empty URL, not the default page, which is used when the variable is unset.
	setenv("TAVI_LIVE_WEB_ORIGIN", "https://api.tavi.test:4431/", 1);
	EXPECT_EQ(InstallerPageUrl(), QUrl("https://api.tavi.test:4431/download"));
	setenv("TAVI_LIVE_WEB_ORIGIN", "http://api.tavi.test", 1);
	EXPECT_TRUE(InstallerPageUrl().isEmpty());
	unsetenv("TAVI_LIVE_WEB_ORIGIN");
	EXPECT_EQ(InstallerPageUrl(), QUrl("https://www.tavi.test/download"));

	/* "退出" opens nothing and ends with 0. */
	EndRecorder ends;
	EXPECT_TRUE(ApplyMessageKind(1, 1));
	ASSERT_EQ(ends.ends().size(), 1u);
	EXPECT_EQ(ends.ends()[0].status, 0);
	EXPECT_TRUE(ApplyMessageKind(2, 0));
	// The recorder adds up over both calls, so 2 means that the kind 2 answer ended the updater
	// once more.
	EXPECT_EQ(ends.ends().size(), 2u);
}

} // namespace
