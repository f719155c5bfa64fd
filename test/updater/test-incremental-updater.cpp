/* The incremental update against a run tree: installs with replacements, adds, deletes,
 * the running updater's own file and the restart; failures before anything is touched
 * leave the tree as it was; a failure in the middle rolls every change back; a process
 * killed at any step of the changes leaves a tree that the next start makes wholly old or
 * wholly new, also when its journal was then damaged (put back from the backup alone,
 * which stays and refuses later updates until a full one); the driver's
 * refusals of bad update files; the window's progress rules. */
#include "incremental-updater.h"

#include "md5.h"
#include "progress-rules.h"
#include "temp-tree.h"
#include "updater-paths.h"
#include "updater-test.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

const char *const recording_script = "#!/bin/sh\n{ pwd; echo \"$0\"; } > \"$TAVI_TEST_RECORD\"\n";

/* Everything below a folder that diff -r and the modes would show. */
std::map<std::string, std::string> snapshot(const fs::path &root)
{
	std::map<std::string, std::string> out;
	for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
	     ++it) {
		const std::string rel = fs::relative(it->path(), root).string();
		struct stat st;
		lstat(it->path().c_str(), &st);
		std::string what = std::to_string(st.st_mode & 0170777) + " ";
		if (it->is_symlink())
			what += "-> " + fs::read_symlink(it->path()).string();
		else if (it->is_regular_file())
			what += ReadFileBytes(it->path().string());
		out[rel] = what;
	}
	return out;
}

mode_t mode_of(const fs::path &p)
{
	struct stat st;
	return stat(p.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

class IncrementalUpdaterTest : public ::testing::Test
{
      public:
	void SetUp() override
	{
		ASSERT_GT(UpdaterStandIn().port(), 0);
		ASSERT_TRUE(UpdaterStandIn().reset());
		config = tree / "config";
		root = tree / "run";
		program_dir = root / "bin/64bit";
		fs::create_directories(config);
		fs::create_directories(program_dir);
		fs::create_directories(root / "data");
		setenv("TAVI_CONFIG_ROOT", config.c_str(), 1);
		setenv("TAVI_TEST_RECORD", (tree / "record").c_str(), 1);
		SetUpdaterProgramDir(QString::fromStdString(program_dir.string()));
		IncrementalUpdater::SetSelfPath((program_dir / "updater").string());
		WriteFileBytes((program_dir / "Tavicast64").string(), recording_script, true);
		WriteFileBytes((program_dir / "updater").string(), "old updater", true);
		WriteFileBytes((root / "data/old.txt").string(), "old text");
		chmod((root / "data/old.txt").c_str(), 0600);
		WriteFileBytes((root / "data/gone.txt").string(), "to delete");
	}
	void TearDown() override
	{
		IncrementalUpdater::SetSelfPath(std::string());
		SetUpdaterProgramDir(QString());
		unsetenv("TAVI_CONFIG_ROOT");
		unsetenv("TAVI_TEST_RECORD");
	}

	/* An entry served from the stand-in's update area as served. */
	IncreaseData entry(const std::string &name, const std::string &bytes,
			   const std::string &type = "add", const std::string &served = "")
	{
		const std::string file = served.empty() ? "f" + std::to_string(++served_count) : served;
		PutUpdateFile(file, bytes);
		return {name, UpdaterStandIn().update_url(file), MD5HexString(bytes), type, ""};
	}

	struct Run {
		int result;
		std::vector<std::pair<int, QString>> messages;
		std::vector<int> progress;
	};
	Run run(const std::vector<IncreaseData> &entries)
	{
		UpdateData data;
		data.update_type = 1;
		data.increase_data = entries;
		IncrementalUpdater updater;
		Run r;
		QObject::connect(&updater, &IncrementalUpdater::signal_msg_box_exec,
				 [&](int kind, QString msg) { r.messages.push_back({kind, msg}); });
		QObject::connect(&updater, &IncrementalUpdater::signal_update_file_to_zub,
				 [&](int p) { r.progress.push_back(p); });
		r.result = updater.Start(data);
		return r;
	}

	TempTree tree;
	fs::path config, root, program_dir;
	int served_count = 0;
};

TEST_F(IncrementalUpdaterTest, InstallsReplacesDeletesAndRestartsFromTheProgramFolder)
{
	const std::string elf = std::string("\x7f" "ELF", 4) + "binary";
	StandInScript moved;
	moved.path = "/update/moved";
	moved.status = 302;
	moved.headers = {{"Location", "/update/lib-target"}};
	UpdaterStandIn().script(moved);
	IncreaseData via_302 = entry("lib/sub/tool.so", elf, "add", "lib-target");
	via_302.download_url = UpdaterStandIn().update_url("moved");

	EndRecorder ends;
	const Run r = run({
	    entry("data/old.txt", "new text"),
	    via_302,
	    entry("share\\deep\\note.txt", "note"),
	    entry("bin/64bit/helper.sh", "#!/bin/sh\n"),
	    entry("data/missing.txt", "", "del"),
	    entry("data/gone.txt", "", "del"),
	    entry("data/ignored.txt", "not installed", "patch"),
	    entry("bin/64bit/updater", "new updater"),
	});
	EXPECT_EQ(r.result, 0);
	EXPECT_TRUE(r.messages.empty());
	EXPECT_EQ(r.progress, (std::vector<int>{12, 25, 37, 50, 62, 75, 87, 100}));

	EXPECT_EQ(ReadFileBytes((root / "data/old.txt").string()), "new text");
	EXPECT_EQ(mode_of(root / "data/old.txt"), 0600u) << "a replaced file keeps its mode";
	EXPECT_EQ(ReadFileBytes((root / "lib/sub/tool.so").string()), elf);
	EXPECT_EQ(mode_of(root / "lib/sub/tool.so"), 0755u);
	EXPECT_EQ(ReadFileBytes((root / "share/deep/note.txt").string()), "note");
	EXPECT_EQ(mode_of(root / "share/deep/note.txt"), 0644u);
	EXPECT_EQ(mode_of(root / "bin/64bit/helper.sh"), 0755u);
	EXPECT_FALSE(fs::exists(root / "data/gone.txt"));
	EXPECT_FALSE(fs::exists(root / "data/ignored.txt"));
	EXPECT_EQ(ReadFileBytes((program_dir / "updater").string()), "new updater");
	EXPECT_EQ(ReadFileBytes((program_dir / "~updater").string()), "old updater");
	EXPECT_FALSE(fs::exists(root / ".update-backup"));

	ASSERT_EQ(ends.ends().size(), 1u);
	EXPECT_EQ(ends.ends()[0].status, 0);
	EXPECT_EQ(ends.ends()[0].child_status, 0);
	std::string recorded = ReadFileBytes((tree / "record").string());
	EXPECT_EQ(recorded, fs::canonical(program_dir).string() + "\n" +
				(program_dir / "Tavicast64").string() + "\n");

	/* The next update removes the old updater first. */
	EndRecorder next;
	EXPECT_EQ(run({entry("data/other.txt", "x")}).result, 0);
	EXPECT_FALSE(fs::exists(program_dir / "~updater"));
}

TEST_F(IncrementalUpdaterTest, FailuresBeforeTheChangesLeaveTheTreeAsItWas)
{
	fs::create_directories(tree / "outside");
	fs::create_directory_symlink(tree / "outside", root / "linked");
	const auto before = snapshot(root);

	struct Case {
		const char *what;
		std::vector<IncreaseData> entries;
		QString message;
		const char *logged; /* a pattern of the log line telling why */
	};
	IncreaseData bad_md5 = entry("data/old.txt", "new text");
	bad_md5.file_md5 = MD5HexString("other");
	IncreaseData missing = entry("data/new.txt", "x");
	missing.download_url = UpdaterStandIn().update_url("no-such-file");
	const std::string long_name(NAME_MAX + 1, 'n'), deep_path = [] {
		std::string path;
		while (path.size() < PATH_MAX)
			path += "folder/";
		return path + "x";
	}();
	const Case cases[] = {
	    {"404",
	     {entry("data/a.txt", "a"), missing},
	     "下载更新失败",
	     "^IncrementalUpdater::Start download files failed\\.$"},
	    {"bad MD5",
	     {entry("data/a.txt", "a"), bad_md5},
	     "更新文件校验错误",
	     "^IncrementalUpdater::checkMd5 check file \\(.*\\) md5 not match\\.$"},
	    {"linked folder outside",
	     {entry("data/a.txt", "a"), entry("linked/x", "x")},
	     "更新失败！",
	     "^IncrementalUpdater::Start target \\(linked/x\\) outside the install root\\.$"},
	    {"del through the link",
	     {entry("linked/x", "", "del")},
	     "更新失败！",
	     "^IncrementalUpdater::Start target \\(linked/x\\) outside the install root\\.$"},
	    {"a name too long",
	     {entry("data/a.txt", "a"), entry("data/" + long_name, "x")},
	     "更新失败！",
	     "^IncrementalUpdater::Start target \\(data/n{59}\\.\\.\\.\\) too long: 261 bytes\\.$"},
	    {"a path too long",
	     {entry(deep_path, "", "del")},
	     "更新失败！",
	     "^IncrementalUpdater::Start target \\((folder/){9}f\\.\\.\\.\\) too long: 4103 "
	     "bytes\\.$"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		EndRecorder ends;
		LogCapture log;
		const Run r = run(c.entries);
		const QRegularExpression why(c.logged);
		const std::vector<QString> lines = log.lines();
		EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString &line) {
			return why.match(line).hasMatch();
		})) << c.logged;
		EXPECT_EQ(r.result, -1);
		ASSERT_EQ(r.messages.size(), 1u);
		EXPECT_EQ(r.messages[0].first, 0);
		EXPECT_EQ(r.messages[0].second, c.message);
		EXPECT_TRUE(ends.ends().empty());
		EXPECT_EQ(snapshot(root), before);
		EXPECT_TRUE(fs::is_empty(tree / "outside"));
	}
}

TEST_F(IncrementalUpdaterTest, FailureInTheMiddleRollsEveryChangeBack)
{
	fs::create_directories(root / "blocked");
	WriteFileBytes((root / "blocked/inside").string(), "a folder where a file goes");
	const auto before = snapshot(root);

	EndRecorder ends;
	const Run r = run({
	    entry("data/old.txt", "new text"),
	    entry("bin/64bit/updater", "new updater"),
	    entry("data/gone.txt", "", "del"),
	    entry("fresh/folder/new.txt", "new"),
	    entry("blocked", "file"),
	    entry("data/third.txt", "third"),
	});
	EXPECT_EQ(r.result, -1);
	ASSERT_EQ(r.messages.size(), 1u);
	EXPECT_EQ(r.messages[0].first, 1);
	EXPECT_EQ(r.progress, (std::vector<int>{16, 33, 50, 66}));
	EXPECT_TRUE(ends.ends().empty());
	EXPECT_EQ(snapshot(root), before);
	EXPECT_FALSE(IncrementalUpdater::Replacing());
}

/* The step of the change phase at which the process dies as kill -9 would end it. */
int kill_at_step = -1;
void kill_at(int step)
{
	if (step == kill_at_step)
		raise(SIGKILL);
}

/* The number of records (lines after the header) in the journal. */
int records_in(const std::string &journal)
{
	const std::string text = ReadFileBytes(journal);
	return (int)std::count(text.begin(), text.end(), '\n') - 1;
}

/* What is done to the journal of an update killed at some step before the next start. */
struct JournalDamage {
	const char *what;
	/* null: left as it was.  cut: which of the journal's whole records a damage that loses
	 * records keeps (the test tries each from 0 to all but one). */
	void (*apply)(const std::string &journal, int cut);
	/* Reads as whole: the recovery must make the tree wholly old by itself, with nothing
	 * kept; otherwise it is put back from the backup and kept with it. */
	bool reads_whole;
};

const JournalDamage kJournalDamages[] = {
    {"journal left whole", nullptr, true},
    {"journal that lost its records after a whole one",
     [](const std::string &j, int cut) {
	     const std::string text = ReadFileBytes(j);
	     size_t end = text.find('\n');
	     for (int i = 0; i < cut; i++)
		     end = text.find('\n', end + 1);
	     fs::resize_file(j, end + 1);
     },
     true},
    {"journal cut to 0 bytes", [](const std::string &j, int) { fs::resize_file(j, 0); }, false},
    {"journal cut inside its last record",
     [](const std::string &j, int) { fs::resize_file(j, fs::file_size(j) - 1); }, false},
    {"journal of garbage",
     [](const std::string &j, int) {
	     std::string garbage;
	     for (unsigned x = 12345; garbage.size() < 200; x = x * 1103515245u + 12345u)
		     garbage += (char)(x >> 16);
	     WriteFileBytes(j, garbage);
     },
     false},
    {"journal with a NUL inside its last record",
     [](const std::string &j, int) {
	     std::string text = ReadFileBytes(j);
	     text[text.size() - 2] = '\0';
	     WriteFileBytes(j, text);
     },
     false},
};

/* The tree without the update's own journal and backup. */
std::map<std::string, std::string> without_bookkeeping(std::map<std::string, std::string> tree)
{
	for (auto it = tree.begin(); it != tree.end();)
		it = it->first.rfind(".update-", 0) == 0 ? tree.erase(it) : std::next(it);
	return tree;
}

TEST_F(IncrementalUpdaterTest, KilledAtAnyStepTheNextStartLeavesTheTreeWhollyOldOrWhollyNew)
{
	const std::vector<IncreaseData> entries = {
	    entry("data/old.txt", "new text"),
	    entry("data/new.txt", "added"),
	    entry("lib/keep.so", std::string("\x7f" "ELF", 4) + "new library"),
	    entry("data/gone.txt", "", "del"),
	    entry("fresh/deep/x.txt", "in new folders"),
	    entry("bin/64bit/updater", "new updater"),
	    /* A file this update replaced, deleted: the old one stays in the backup. */
	    entry("lib/keep.so", "", "del"),
	};
	fs::create_directories(root / "lib");
	WriteFileBytes((root / "lib/keep.so").string(), "old library", true);
	const auto old_tree = snapshot(root);
	ASSERT_EQ(old_tree.count("lib/keep.so"), 1u);
	const std::string install_root = fs::canonical(root).string() + "/";
	const std::string journal = UpdateJournalPath(install_root);

	/* Runs the update in a child that dies at step (-1: never); the child's end. */
	auto run_child = [&](int step) {
		const pid_t pid = fork();
		if (pid == 0) {
			kill_at_step = step;
			UpdateJournal::SetStepHook(kill_at);
			/* Past the last step the update ends the process itself. */
			_exit(run(entries).result == 0 ? 0 : 3);
		}
		int status = 0;
		waitpid(pid, &status, 0);
		return status;
	};
	auto restore_old_tree = [&] {
		fs::remove_all(root);
		for (const auto &[rel, what] : old_tree) {
			const fs::path p = root / rel;
			const mode_t mode = (mode_t)std::stoul(what.substr(0, what.find(' ')));
			if (S_ISDIR(mode)) {
				fs::create_directories(p);
			} else {
				WriteFileBytes(p.string(), what.substr(what.find(' ') + 1));
				chmod(p.c_str(), mode & 07777);
			}
		}
		ASSERT_EQ(snapshot(root), old_tree);
	};

	const int whole = run_child(-1);
	ASSERT_TRUE(WIFEXITED(whole) && WEXITSTATUS(whole) == 0) << whole;
	const auto new_tree = snapshot(root);
	ASSERT_NE(new_tree, old_tree);
	ASSERT_EQ(ReadFileBytes((root / "data/new.txt").string()), "added");

	for (const JournalDamage &damage : kJournalDamages) {
		SCOPED_TRACE(damage.what);
		int old_after = 0, new_after = 0, step = 0;
		bool ran_to_its_end = false;
		for (; !ran_to_its_end; ++step) {
			/* A damage that loses records is tried at every cut: a fresh update each.
			 */
			for (int cut = 0, cuts = 1; cut < cuts; ++cut) {
				SCOPED_TRACE("killed at step " + std::to_string(step) + ", cut " +
					     std::to_string(cut));
				restore_old_tree();
				const int status = run_child(step);
				if (!WIFSIGNALED(status)) {
					ran_to_its_end = true; /* past the last step */
					break;
				}
				ASSERT_EQ(WTERMSIG(status), SIGKILL);
				ASSERT_TRUE(fs::exists(journal));
				if (damage.apply && damage.reads_whole)
					cuts = records_in(journal);
				if (damage.apply && cut < cuts)
					damage.apply(journal, cut);
				/* The next start of the updater (or of the main program). */
				const UpdateRecovery recovered =
				    RecoverInterruptedUpdate(install_root);
				const auto after = snapshot(root);
				if (damage.apply && damage.reads_whole) {
					/* Records lost: the undo of those listed and the backup
					 * together make it wholly old, nothing lost and nothing
					 * kept. */
					EXPECT_EQ(after, old_tree);
					EXPECT_EQ(recovered, UpdateRecovery::RolledBack);
					EXPECT_FALSE(UpdateLeftUnfinished(install_root));
					++old_after;
					continue;
				}
				if (!damage.apply) {
					if (after == old_tree) {
						++old_after;
						EXPECT_NE(recovered, UpdateRecovery::Finished);
					} else {
						EXPECT_EQ(after, new_tree) << "half-updated";
						EXPECT_EQ(recovered, UpdateRecovery::Finished);
						++new_after;
					}
					EXPECT_EQ(RecoverInterruptedUpdate(install_root),
						  UpdateRecovery::Nothing);
					continue;
				}
				/* Put back from the backup alone, which is kept with the journal:
				 * the update stays unfinished, told once, until a full update
				 * clears it. */
				EXPECT_EQ(recovered, UpdateRecovery::RestoredFromBackup);
				EXPECT_EQ(without_bookkeeping(after), old_tree);
				EXPECT_TRUE(UpdateLeftUnfinished(install_root));
				EXPECT_EQ(RecoverInterruptedUpdate(install_root),
					  UpdateRecovery::Unfinished);
				EXPECT_EQ(snapshot(root), after);
				EXPECT_TRUE(TakeUnfinishedUpdateNotice(install_root));
				EXPECT_FALSE(TakeUnfinishedUpdateNotice(install_root));
				EXPECT_TRUE(ClearUnfinishedUpdate(install_root))
				    << "not put back whole";
				EXPECT_EQ(snapshot(root), old_tree);
				++old_after;
			}
		}
		/* Two steps per record: five moves and places, two folders, the commit. */
		EXPECT_GE(step, 21);
		EXPECT_GE(old_after, damage.apply ? step - 1 : 18);
		EXPECT_EQ(new_after >= 1, !damage.apply);
	}
	UpdateJournal::SetStepHook(nullptr);
}

/* What the recovery logged. */
std::vector<std::string> journal_log;
void log_to_journal_log(const char *line)
{
	journal_log.push_back(line);
}

/* After an update whose journal could not be read, or whose undo failed, or whose journal
 * lost the record of a file the backup holds, the next updates are refused before
 * anything is downloaded or touched, with the way out; the backup keeps the old file it
 * could not put back (a folder now stands in its place), and the log names it. */
TEST_F(IncrementalUpdaterTest, AnUnfinishedUpdateRefusesTheNextOnesAndKeepsItsBackup)
{
	const std::string install_root = fs::canonical(root).string() + "/";
	const fs::path backup = UpdateBackupDir(install_root);
	const fs::path left = root / "data/left.txt", kept = backup / "data/left.txt";
	const std::string old_bytes = "an old file not yet put back";
	struct Cause {
		const char *what;
		std::function<void()> leave;
	};
	const Cause causes[] = {
	    {"a journal of garbage",
	     [&] {
		     fs::create_directories(kept.parent_path());
		     WriteFileBytes(kept.string(), old_bytes);
		     WriteFileBytes(UpdateJournalPath(install_root), "garbage");
	     }},
	    {"a whole journal whose undo fails",
	     [&] {
		     UpdateJournal cut_short; /* its process ends without the clean-up */
		     ASSERT_TRUE(cut_short.Begin(install_root));
		     WriteFileBytes(left.string(), old_bytes);
		     fs::create_directories(kept.parent_path());
		     ASSERT_TRUE(cut_short.Moving(left.string(), kept.string()));
		     fs::rename(left, kept);
	     }},
	    {"a whole journal that lost the record of a file moved away",
	     [&] {
		     UpdateJournal cut_short;
		     ASSERT_TRUE(cut_short.Begin(install_root));
		     WriteFileBytes(left.string(), old_bytes);
		     fs::create_directories(kept.parent_path());
		     fs::rename(left, kept); /* its record lost to a power cut */
	     }},
	};
	SetUpdateJournalLog(log_to_journal_log);
	for (const Cause &cause : causes) {
		SCOPED_TRACE(cause.what);
		fs::remove_all(backup);
		fs::remove(UpdateJournalPath(install_root));
		cause.leave();
		fs::create_directories(left / "blocked");
		journal_log.clear();
		EXPECT_EQ(RecoverInterruptedUpdate(install_root),
			  UpdateRecovery::RestoredFromBackup);
		EXPECT_EQ(RecoverInterruptedUpdate(install_root), UpdateRecovery::Unfinished);
		ASSERT_FALSE(journal_log.empty());
		EXPECT_EQ(journal_log[0].rfind("update backup keeps data/left.txt: ", 0), 0u)
		    << journal_log[0];
		const auto before = without_bookkeeping(snapshot(root));

		for (int attempt = 0; attempt < 2; attempt++) {
			SCOPED_TRACE(attempt);
			EndRecorder ends;
			const Run r =
			    run({entry("data/old.txt", "new text"), entry("data/other.txt", "x")});
			EXPECT_EQ(r.result, -1);
			ASSERT_EQ(r.messages.size(), 1u);
			EXPECT_EQ(r.messages[0].first, 1);
			EXPECT_EQ(r.messages[0].second, QString::fromUtf8(kUnfinishedUpdateText));
			EXPECT_TRUE(ends.ends().empty());
			EXPECT_EQ(without_bookkeeping(snapshot(root)), before);
			EXPECT_EQ(ReadFileBytes(kept.string()), old_bytes);
			for (const StandInRequest &request : UpdaterStandIn().journal())
				EXPECT_NE(request.target.rfind("/update/", 0), 0u) << "downloaded";
		}
		EXPECT_FALSE(TakeUnfinishedUpdateNotice(install_root)) << "the refusal told it";
		fs::remove_all(left);
	}
	SetUpdateJournalLog(nullptr);
}

TEST_F(IncrementalUpdaterTest, AnUpdateStillRunningIsNeverRecovered)
{
	UpdateJournal running;
	const std::string install_root = fs::canonical(root).string() + "/";
	ASSERT_TRUE(running.Begin(install_root));
	const fs::path backup = fs::path(UpdateBackupDir(install_root)) / "data/old.txt";
	fs::create_directories(backup.parent_path());
	ASSERT_TRUE(running.Moving((root / "data/old.txt").string(), backup.string()));
	fs::rename(root / "data/old.txt", backup);

	/* Another process starting meanwhile leaves it alone. */
	const pid_t pid = fork();
	if (pid == 0)
		_exit(RecoverInterruptedUpdate(install_root) == UpdateRecovery::Busy ? 0 : 1);
	int status = 0;
	waitpid(pid, &status, 0);
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
	EXPECT_TRUE(fs::exists(backup));

	EXPECT_TRUE(running.RollBack());
	EXPECT_EQ(ReadFileBytes((root / "data/old.txt").string()), "old text");
	EXPECT_FALSE(fs::exists(UpdateJournalPath(install_root)));
	EXPECT_FALSE(fs::exists(UpdateBackupDir(install_root)));
}

/* What the window's close asks while the second entry is being installed. */
std::vector<std::pair<bool, bool>> asked_at_entry;
void ask_to_end(int)
{
	asked_at_entry.push_back({IncrementalUpdater::Replacing(), IncrementalUpdater::ClaimEnd()});
}

TEST_F(IncrementalUpdaterTest, EndIsRefusedWhileTheChangesRunAndTheUpdateCompletes)
{
	asked_at_entry.clear();
	IncrementalUpdater::SetEntryHook(ask_to_end);
	EndRecorder ends;
	const Run r = run({entry("data/a.txt", "a"), entry("data/b.txt", "b"), entry("data/c.txt", "c")});
	IncrementalUpdater::SetEntryHook(nullptr);
	EXPECT_EQ(r.result, 0);
	EXPECT_EQ(r.progress, (std::vector<int>{33, 66, 100}));
	ASSERT_EQ(asked_at_entry.size(), 3u);
	for (const auto &asked : asked_at_entry)
		EXPECT_EQ(asked, std::make_pair(true, false));
	EXPECT_EQ(ReadFileBytes((root / "data/c.txt").string()), "c");
	EXPECT_EQ(ends.ends().size(), 1u);
	EXPECT_FALSE(IncrementalUpdater::ClaimEnd()) << "the installation was changed";
}

TEST_F(IncrementalUpdaterTest, DriverRefusesUnreadableAndInvalidFiles)
{
	WriteFileBytes((tree / "empty.json").string(), "");
	WriteFileBytes((tree / "type2.json").string(), "{\"update_type\":2}");
	for (const char *file : {"missing.json", "empty.json", "type2.json"}) {
		SCOPED_TRACE(file);
		Updater updater;
		std::vector<std::pair<int, QString>> messages;
		bool json_sent = false;
		QObject::connect(&updater, &Updater::signal_msg_box_exec,
				 [&](int kind, QString msg) { messages.push_back({kind, msg}); });
		QObject::connect(&updater, &Updater::signal_json_data,
				 [&](UpdateData) { json_sent = true; });
		updater.OnStart(QString::fromStdString((tree / file).string()));
		ASSERT_EQ(messages.size(), 1u);
		EXPECT_EQ(messages[0].first, 0);
		EXPECT_EQ(messages[0].second, "更新失败！");
		EXPECT_FALSE(json_sent);
	}
}

TEST(UpdaterProgressRules, DownloadTotals)
{
	UpdateData four;
	four.update_type = 1;
	for (const char *name : {"a", "b", "c", "d"})
		four.increase_data.push_back({name, "", "", "add", ""});
	const UpdateData full;
	struct Case {
		const UpdateData &data;
		const char *key;
		int p, total;
		bool shown;
	} cases[] = {
	    {four, "c", 50, 62, true},  {four, "d", 96, 100, true}, {four, "d", 95, 98, true},
	    {four, "a", 3, 0, false},   {four, "a", 12, 3, false},  {four, "x", 50, 12, true},
	    {four, "b", 0, 25, true},   {full, "pkg", 3, 3, false}, {full, "pkg", 4, 4, true},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.p));
		const int total = DownloadProgressTotal(c.data, c.key, c.p);
		EXPECT_EQ(total, c.total);
		EXPECT_EQ(DownloadProgressShown(total), c.shown);
	}
	EXPECT_FALSE(ReplacementProgressShown(3));
	EXPECT_TRUE(ReplacementProgressShown(4));
}

} // namespace
