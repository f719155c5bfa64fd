/* The incremental update: target check, downloads, MD5 checks, the changes with their
 * undo journal, the restart. */
#include "incremental-updater.h"

#include "check-md5.h"
#include "download.h"
#include "program-start.h"
#include "updater-paths.h"

#include <QDebug>
#include <QDir>

#include <atomic>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
/* The installation's state: untouched, being changed, changed, or the program ending. */
enum { Untouched, Changing, Changed, Ending };
// Moves from Untouched to Changing in updateToZUB, then to Changed, or back to Untouched once a
// failed update was dealt with. ClaimEnd alone sets Ending, and nothing leaves it.
std::atomic<int> install_state{Untouched};
std::atomic<IncrementalUpdater::EntryHook> entry_hook{nullptr};
// Guards self_path, which a test may set while the worker thread reads it.
std::mutex self_mutex;
std::string self_path;

// The one form of a file name used to build paths: "bin\a.dll" becomes "bin/a.dll". The check, the
// download and the installation use it alike, so they mean the same file.
std::string slashed(std::string name)
{
	for (char &c : name)
		if (c == '\\')
			c = '/';
	return name;
}

std::string running_self()
{
	{
		std::lock_guard<std::mutex> lock(self_mutex);
		if (!self_path.empty())
			return self_path;
	}
	// A failure gives an empty path, which is why install also looks at its own error code before
	// it trusts the comparison.
	std::error_code ec;
	return fs::canonical("/proc/self/exe", ec).string();
}

/* A path the system would refuse for its length: as a whole, or one of its names. */
bool too_long(const std::string &path)
{
	// PATH_MAX counts the ending NUL, so a path of exactly that many bytes is already too long.
	if (path.size() >= PATH_MAX)
		return true;
	for (size_t at = 0, end; at < path.size(); at = end + 1) {
		end = path.find('/', at);
		if (end == std::string::npos)
			end = path.size();
		// NAME_MAX leaves the NUL out, so with a limit of 255 a name of 255 bytes passes and one
		// of 256 does not.
		if (end - at > NAME_MAX)
			return true;
	}
	return false;
}

// Looks at the name itself: a link counts as there even when what it points to is gone. An error
// in looking counts as not there.
bool exists_no_follow(const fs::path &p)
{
	std::error_code ec;
	return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

/* Flushes a written file to the disk before it is renamed into place. */
bool sync_file(const fs::path &path)
{
	// Reading access is enough for fsync. Without the flush, the rename could reach the disk
	// before the contents, and a power loss would leave a cut file under the final name.
	const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return false;
	const bool ok = fsync(fd) == 0;
	close(fd);
	return ok;
}

/* An ELF header or "#!" makes a new file executable. */
mode_t new_file_mode(const std::string &path)
{
	char head[4] = {};
	FILE *f = fopen(path.c_str(), "rb");
	// A file that cannot be opened gives n = 0, so it falls through to the plain mode; a short one
	// is compared only as far as it was read.
	size_t n = f ? fread(head, 1, sizeof(head), f) : 0;
	if (f)
		fclose(f);
	if ((n >= 4 && head[0] == 0x7f && head[1] == 'E' && head[2] == 'L' && head[3] == 'F') ||
	    (n >= 2 && head[0] == '#' && head[1] == '!'))
		return 0755;
	return 0644;
}

/* Creates the missing folders of dir one level at a time, each recorded in journal
 * first when there is one. */
bool make_folders(const fs::path &dir, UpdateJournal *journal)
{
	std::error_code ec;
	if (fs::is_directory(dir, ec))
		return true;
	// Ends the recursion at "/", which is its own parent, or at a relative path with no parent.
	if (!dir.has_parent_path() || dir.parent_path() == dir)
		return false;
	// Parents come first: for "a/b" with both missing, "a" is recorded and made before "b". The
	// undo runs newest first and so removes "b" while "a" still holds it.
	if (!make_folders(dir.parent_path(), journal))
		return false;
	if (journal && !journal->MakingFolder(dir.string()))
		return false;
	if (!fs::create_directory(dir, ec) || ec)
		return false;
	SyncParentFolder(dir.string());
	return true;
}

/* Renames from to to after recording it; false (nothing moved) when either fails. */
bool journaled_move(UpdateJournal &journal, const fs::path &from, const fs::path &to)
{
	// The record comes first, so a crash between the two leaves a record of a move that did not
	// happen; the undo sees nothing at the new place and skips it.
	if (!journal.Moving(from.string(), to.string()) || rename(from.c_str(), to.c_str()) != 0)
		return false;
	// A rename changes two folders, so both are flushed.
	SyncParentFolder(from.string());
	SyncParentFolder(to.string());
	return true;
}
} // namespace

IncrementalUpdater::IncrementalUpdater(QObject *parent) : QObject(parent) {}

bool IncrementalUpdater::Replacing()
{
	return install_state == Changing;
}

bool IncrementalUpdater::ClaimEnd()
{
	// One atomic step decides between this and updateToZUB: only one of them can take the state
	// out of Untouched. After a rolled back update the state is Untouched again and the claim can
	// succeed.
	int expected = Untouched;
	return install_state.compare_exchange_strong(expected, Ending);
}

void IncrementalUpdater::SetSelfPath(const std::string &path)
{
	std::lock_guard<std::mutex> lock(self_mutex);
	self_path = path;
}

void IncrementalUpdater::SetEntryHook(EntryHook hook)
{
	entry_hook = hook;
}

int IncrementalUpdater::Start(const UpdateData &data)
{
	// Comes before all else, even with an empty list. The result is not needed here, because what
	// is left on the disk is looked at again below.
	RecoverInstallTree();
	list_ = data.increase_data;
	if (list_.empty()) {
		if (!RunMainProgram())
			emit signal_msg_box_exec(2, "打开Tavicast失败，请手动启动！");
		return 0;
	}
	// Also sets root_ and backup_, which the steps after it rely on.
	if (!check_targets())
		return -1;
	if (UpdateLeftUnfinished(root_)) {
		/* Only the full update replaces a tree whose last update could not be finished. */
		qDebug().noquote() << "IncrementalUpdater::Start"
				   << "the last update was left unfinished.";
		TakeUnfinishedUpdateNotice(root_); /* told now: the studio need not tell it */
		emit signal_msg_box_exec(1, QString::fromUtf8(kUnfinishedUpdateText));
		return -1;
	}
	// Downloads and checks touch only the temporary folder, so a failure up to here leaves the
	// installation as it was.
	if (downloadTasks() != 0) {
		qDebug().noquote() << "IncrementalUpdater::Start"
				   << "download files failed.";
		emit signal_msg_box_exec(0, "下载更新失败");
		return -1;
	}
	if (checkMd5() != 0) {
		emit signal_msg_box_exec(0, "更新文件校验错误");
		return -1;
	}
	if (updateToZUB() != 0)
		return -1;
	if (!RunMainProgram()) {
		emit signal_msg_box_exec(2, "打开Tavicast失败，请手动启动！");
		return -1;
	}
	return 0;
}

UpdateRecovery IncrementalUpdater::RecoverInstallTree()
{
	std::error_code ec;
	const fs::path root = fs::canonical(UpdaterInstallRoot().toStdString(), ec);
	if (ec)
		return UpdateRecovery::Nothing;
	// The journal's functions append names directly to the root, hence the trailing "/".
	const UpdateRecovery result = RecoverInterruptedUpdate(root.string() + "/");
	if (result != UpdateRecovery::Nothing)
		qDebug().noquote() << "IncrementalUpdater::RecoverInstallTree"
				   << UpdateRecoveryName(result);
	return result;
}

bool IncrementalUpdater::check_targets()
{
	std::error_code ec;
	const fs::path root = fs::canonical(UpdaterInstallRoot().toStdString(), ec);
	if (ec) {
		qDebug().noquote() << "IncrementalUpdater::Start"
				   << "install root not found.";
		emit signal_msg_box_exec(0, "更新失败！");
		return false;
	}
	// With the "/", a root of "/opt/app/" does not match a target in "/opt/app2/".
	root_ = root.string() + "/";
	backup_ = UpdateBackupDir(root_);
	/* The journal and its temporary file are the update's own. */
	const std::string journal = UpdateJournalPath(root_);
	for (const IncreaseData &entry : list_) {
		const std::string name = slashed(entry.file_name);
		if (too_long(root_ + name)) {
			/* Named by its start only: the log is no place for a path of any length. */
			qDebug().noquote()
			    << "IncrementalUpdater::Start"
			    << QString("target (%1...) too long: %2 bytes.")
				   .arg(QString::fromStdString(entry.file_name.substr(0, 64)))
				   .arg(entry.file_name.size());
			emit signal_msg_box_exec(0, "更新失败！");
			return false;
		}
		// Resolves the links in the part of the path that exists and keeps the rest, so a file not
		// yet there can be checked, and a linked folder leading out of the root is noticed.
		const std::string target = fs::weakly_canonical(root_ + name, ec).string();
		// The size test refuses the root itself. The backup is matched as a whole name, the
		// journal as a bare prefix, which also covers its ".new" file.
		const bool inside =
		    !ec && IsSafeUpdateFileName(entry.file_name) && target.size() > root_.size() &&
		    target.compare(0, root_.size(), root_) == 0 &&
		    target.compare(0, backup_.size() + 1, backup_ + "/") != 0 &&
		    target != backup_ && target.compare(0, journal.size(), journal) != 0;
		if (!inside) {
			qDebug().noquote()
			    << "IncrementalUpdater::Start"
			    << QString("target (%1) outside the install root.")
				   .arg(QString::fromStdString(entry.file_name));
			emit signal_msg_box_exec(0, "更新失败！");
			return false;
		}
	}
	return true;
}

int IncrementalUpdater::downloadTasks()
{
	const QString folder =
	    FreshRunFolder(UpdaterIncrementalBaseDir(), "clean old full incrementals failed.");
	if (folder.isEmpty()) {
		qDebug().noquote() << "create temp file base save path failed.";
		return -1;
	}
	// Not const: save_path is filled in here and read later by checkMd5 and install.
	for (IncreaseData &entry : list_) {
		if (entry.change_type == "del")
			continue;
		// Subfolders are kept below the run's folder, so files of the same name from different
		// folders do not collide.
		const std::string name = slashed(entry.file_name);
		const std::string path = folder.toStdString() + name;
		const std::string dir = fs::path(path).parent_path().string();
		if (!QDir(QString::fromStdString(dir)).exists() &&
		    !QDir().mkpath(QString::fromStdString(dir))) {
			qDebug().noquote() << QString("create dir %1 failed.")
						  .arg(QString::fromStdString(dir));
			qDebug().noquote() << "IncrementalUpdater::downloadTasks"
					   << QString("file(%1) save path is empty")
						  .arg(QString::fromStdString(entry.file_name));
			return -1;
		}
		if (!Download::get_instance().DownloadFile(entry.file_name, entry.download_url,
							   path))
			return -1;
		entry.save_path = path;
	}
	return 0;
}

int IncrementalUpdater::checkMd5()
{
	for (const IncreaseData &entry : list_) {
		if (entry.change_type == "del")
			continue;
		if (!CheckFileMd5(entry.save_path, entry.file_md5)) {
			qDebug().noquote() << "IncrementalUpdater::checkMd5"
					   << QString("check file (%1) md5 not match.")
						  .arg(QString::fromStdString(entry.save_path));
			return -1;
		}
	}
	return 0;
}

int IncrementalUpdater::updateToZUB()
{
	// A failed exchange leaves the state it found in expected. Changed is then tried as a second
	// starting point, so another update may follow a finished one; Changing or Ending gives -1
	// without a message.
	int expected = Untouched;
	if (!install_state.compare_exchange_strong(expected, Changing) &&
	    !(expected == Changed && install_state.compare_exchange_strong(expected, Changing)))
		return -1; /* the program is ending: nothing may be touched any more */
	std::error_code ec;
	const fs::path old_self =
	    fs::path(UpdaterProgramDir().toStdString()) / "~updater";
	// Done before the journal begins, so an undo does not bring this file back. A failure is only
	// logged.
	if (exists_no_follow(old_self) && !fs::remove(old_self, ec))
		qDebug().noquote()
		    << QString("remove old %1(%2) failed.")
			   .arg("updater", QString::fromStdString(old_self.string()));

	UpdateJournal journal;
	// Fails also when a backup or a journal is already there. No entry has been applied yet, so
	// the state simply goes back.
	if (!journal.Begin(root_)) {
		qDebug().noquote() << "IncrementalUpdater::updateToZUB"
				   << "update journal cannot be made.";
		install_state = Untouched;
		emit signal_msg_box_exec(0, "更新失败！");
		return -1;
	}
	QString failure;
	const int n = (int)list_.size();
	for (int i = 0; i < n; ++i) {
		const IncreaseData &entry = list_[i];
		if (EntryHook hook = entry_hook.load())
			hook(i);
		// A deletion that fails is logged and the update goes on; a target already missing counts
		// as deleted. An entry that is neither "del" nor "add" changes nothing but still counts in
		// the progress.
		if (entry.change_type == "del") {
			const fs::path target = root_ + slashed(entry.file_name);
			const fs::path to = fs::path(backup_) / slashed(entry.file_name);
			if (exists_no_follow(target)) {
				/* A file the backup already keeps was put there by this update. */
				const bool gone = exists_no_follow(to)
						      ? unlink(target.c_str()) == 0
						      : make_folders(to.parent_path(), nullptr) &&
							    journaled_move(journal, target, to);
				if (!gone)
					qDebug().noquote() << QString("del file(%1) failed.")
								  .arg(QString::fromStdString(
								      target.string()));
			}
		} else if (entry.change_type == "add" && !install(entry, journal, failure)) {
			/* The box may end the program, so it comes after the undo. */
			if (!journal.RollBack())
				qDebug().noquote() << "IncrementalUpdater::updateToZUB"
						   << "roll back failed.";
			// Set before the signal, so that Replacing is false and ClaimEnd can succeed while the
			// box is shown.
			install_state = Untouched;
			emit signal_msg_box_exec(1, failure);
			return -1;
		}
		// Whole percentages: three entries give 33, 66 and 100.
		emit signal_update_file_to_zub((i + 1) * 100 / n);
	}
	// Once the commit record is written, a later start finishes the clean-up instead of undoing
	// the update.
	if (!journal.Commit())
		qDebug().noquote() << "IncrementalUpdater::updateToZUB"
				   << "update clean-up failed.";
	install_state = Changed;
	return 0;
}

bool IncrementalUpdater::install(const IncreaseData &entry, UpdateJournal &journal,
				 QString &failure)
{
	const QString kFailedNew = "更新新文件失败，请下载安装包重新安装！";
	const std::string name = slashed(entry.file_name);
	const fs::path target = root_ + name;
	std::error_code ec;
	// Only the default for a new file: when an old file is there, its permission bits are taken
	// instead.
	mode_t mode = new_file_mode(entry.save_path);

	struct stat st;
	if (lstat(target.c_str(), &st) == 0) {
		if (!S_ISDIR(st.st_mode))
			mode = st.st_mode & 07777;
		if (fs::canonical(target, ec).string() == running_self() && !ec) {
			// The running file stays in its own folder under another name; recording the move also
			// keeps a second link, or a copy, in the backup.
			const fs::path renamed = target.parent_path() / "~updater";
			if (!journaled_move(journal, target, renamed)) {
				qDebug().noquote()
				    << QString("rename updater(%1) to ~updater(%2) failed.")
					   .arg(QString::fromStdString(target.string()),
						QString::fromStdString(renamed.string()));
				failure = kFailedNew;
				return false;
			}
		} else {
			/* A file the backup already keeps was put there by this update: it is
			 * replaced in place, never moved over the old one. */
			const fs::path to = fs::path(backup_) / name;
			// A folder at the target is refused, not moved away. The backup's folders are made
			// without a journal record, since the clean-up removes the backup as a whole.
			const bool moved =
			    !S_ISDIR(st.st_mode) &&
			    (exists_no_follow(to) || (make_folders(to.parent_path(), nullptr) &&
						      journaled_move(journal, target, to)));
			if (!moved) {
				qDebug().noquote() << QString("remove old file (%1) failed")
							  .arg(QString::fromStdString(target.string()));
				failure = "删除旧文件失败，请下载安装包重新安装！";
				return false;
			}
		}
	} else if (!make_folders(target.parent_path(), &journal)) {
		qDebug().noquote() << QString("create dir %1 failed.")
					  .arg(QString::fromStdString(target.parent_path().string()));
		failure = kFailedNew;
		return false;
	}

	// "a.dll" is written as ".a.dll.new", the same name the journal's undo removes. Being in the
	// target's folder lets the rename put it in place in one step.
	const fs::path temp = target.parent_path() / ("." + target.filename().string() + ".new");
	// Recorded after the old file was moved aside and before the copy starts: the undo, newest
	// first, removes the new file or its partial copy, then moves the old one back.
	if (!journal.Placing(target.string()))
		ec = std::make_error_code(std::errc::io_error);
	if (!ec)
		fs::copy_file(entry.save_path, temp, fs::copy_options::overwrite_existing, ec);
	// Mode and contents are settled before the rename, so the final name only ever shows a
	// complete file.
	if (!ec && (chmod(temp.c_str(), mode) != 0 || !sync_file(temp)))
		ec = std::make_error_code(std::errc::io_error);
	if (!ec)
		fs::rename(temp, target, ec);
	if (ec) {
		std::error_code ignored;
		// Only the temporary file is removed here; the old file comes back through the caller's
		// RollBack.
		fs::remove(temp, ignored);
		qDebug().noquote() << QString("copy new file (%1) to (%2) failed.")
					  .arg(QString::fromStdString(entry.save_path),
					       QString::fromStdString(target.string()));
		failure = kFailedNew;
		return false;
	}
	SyncParentFolder(target.string());
	return true;
}
