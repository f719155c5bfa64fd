/* The update journal: its records, the undo and the recovery at start. */
#include "update-journal.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fcntl.h>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

std::atomic<UpdateJournal::StepHook> step_hook{nullptr};
std::atomic<UpdateJournalLog> journal_log{nullptr};

void log_line(const std::string &line)
{
	if (UpdateJournalLog log = journal_log.load())
		log(line.c_str());
}

constexpr char kJournalName[] = ".update-journal";
constexpr char kBackupName[] = ".update-backup";
constexpr char kHeader[] = "tavi update journal 1\n";
/* The journal of an update put back from its backup, before and after the host was told
 * so. */
constexpr char kRestoredJournal[] = "tavi update journal 1\nR\n";
constexpr char kToldJournal[] = "tavi update journal 1\nR\nT\n";
/* Starts the name of a mark in the backup: nothing was at that name before the update. */
constexpr char kAbsentMark = '\x01';
/* The running updater's own file, moved aside while its new one is put in place. */
constexpr char kOldSelfName[] = "~updater";

bool exists_no_follow(const std::string &path)
{
	struct stat st;
	return lstat(path.c_str(), &st) == 0;
}

/* A relative path from the journal that stays inside the root: no "..", not absolute,
 * not empty. */
bool inside(const std::string &rel)
{
	if (rel.empty() || rel[0] == '/')
		return false;
	std::stringstream parts(rel);
	for (std::string part; std::getline(parts, part, '/');)
		if (part == "..")
			return false;
	return true;
}

struct Record {
	char kind; /* 'M', 'P', 'F' */
	std::string a, b;
};

enum class JournalRead {
	Whole,     /* records as written; committed when "C" ends them */
	Restored,  /* the "R" journal of an update put back from its backup */
	Told,      /* the same once the host was told */
	Damaged,   /* not a journal read whole: cut, garbage, a NUL, a line out of place */
	Unreadable /* the file cannot be read now */
};

/* The journal read as a whole: its header, then complete records, the file ending where
 * its last record ends.  Anything else is damage, since no record of it can be trusted. */
JournalRead read_journal(int fd, std::vector<Record> &records, bool &committed)
{
	std::string text;
	char buf[65536];
	if (lseek(fd, 0, SEEK_SET) != 0)
		return JournalRead::Unreadable;
	for (ssize_t n; (n = read(fd, buf, sizeof(buf))) != 0;) {
		if (n < 0) {
			if (errno == EINTR)
				continue;
			return JournalRead::Unreadable;
		}
		text.append(buf, (size_t)n);
	}
	records.clear();
	committed = false;
	if (text == kRestoredJournal)
		return JournalRead::Restored;
	if (text == kToldJournal)
		return JournalRead::Told;
	const size_t header = sizeof(kHeader) - 1;
	if (text.compare(0, header, kHeader) != 0 || text.back() != '\n' ||
	    text.find('\0') != std::string::npos)
		return JournalRead::Damaged;
	for (size_t at = header, end; at < text.size(); at = end + 1) {
		end = text.find('\n', at);
		const std::string line = text.substr(at, end - at);
		if (committed)
			return JournalRead::Damaged; /* nothing follows the commit */
		if (line == "C") {
			committed = true;
			continue;
		}
		std::vector<std::string> fields;
		std::stringstream split(line);
		for (std::string f; std::getline(split, f, '\t');)
			fields.push_back(f);
		if (fields.size() < 2 || fields[0].size() != 1)
			return JournalRead::Damaged;
		Record r{fields[0][0], fields[1], fields.size() > 2 ? fields[2] : std::string()};
		const bool ok = (r.kind == 'M' && fields.size() == 3 && inside(r.a) && inside(r.b)) ||
				((r.kind == 'P' || r.kind == 'F') && fields.size() == 2 && inside(r.a));
		if (!ok)
			return JournalRead::Damaged;
		records.push_back(r);
	}
	return JournalRead::Whole;
}

std::string temp_beside(const std::string &target)
{
	const fs::path p(target);
	return (p.parent_path() / ("." + p.filename().string() + ".new")).string();
}

/* Undoes the records newest first; false when a change could not be undone. */
bool undo(const std::string &root, const std::vector<Record> &records)
{
	bool ok = true;
	for (auto it = records.rbegin(); it != records.rend(); ++it) {
		const std::string a = root + it->a;
		switch (it->kind) {
		case 'M': {
			/* Moved back over whatever took its place; not moved: nothing. */
			const std::string b = root + it->b;
			if (exists_no_follow(b)) {
				if (rename(b.c_str(), a.c_str()) != 0)
					ok = false;
				else
					SyncParentFolder(a);
			}
			break;
		}
		case 'P': {
			/* The new file, or its temporary copy, goes; a file moved away from the
			 * same place comes back through its own (older) record. */
			unlink(temp_beside(a).c_str());
			if (unlink(a.c_str()) != 0 && errno != ENOENT)
				ok = false;
			SyncParentFolder(a);
			break;
		}
		case 'F':
			/* Only when empty: it may hold what was there before. */
			if (rmdir(a.c_str()) == 0)
				SyncParentFolder(a);
			break;
		}
	}
	return ok;
}

/* Removes the backup and the journal, the journal last: until it is gone a retry can
 * still finish the clean-up.  Only a finished update's backup, or an empty one, may go:
 * anything else in it is an old file of the tree. */
bool clean_up(const std::string &root)
{
	std::error_code ec;
	fs::remove_all(UpdateBackupDir(root), ec);
	if (ec)
		return false;
	const std::string journal = UpdateJournalPath(root);
	if (unlink(journal.c_str()) != 0 && errno != ENOENT)
		return false;
	SyncParentFolder(journal);
	return true;
}

bool write_all(int fd, const std::string &text)
{
	for (size_t at = 0; at < text.size();) {
		const ssize_t n = write(fd, text.data() + at, text.size() - at);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			return false;
		at += (size_t)n;
	}
	return true;
}

bool same_file(const struct stat &a, const struct stat &b)
{
	return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

/* The names in a folder, without "." and "..". */
std::vector<std::string> folder_names(const std::string &dir)
{
	std::vector<std::string> names;
	if (DIR *d = opendir(dir.c_str())) {
		while (const dirent *e = readdir(d))
			if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
				names.push_back(e->d_name);
		closedir(d);
	}
	return names;
}

/* Puts back what the backup holds below rel ("" or a folder path ending in "/"): every
 * file over whatever took its place, folders first so their marks are handled before
 * their own; then takes away what the marks name.  What cannot be put back stays in the
 * backup for the next try, and is logged. */
void put_back(const std::string &root, const std::string &rel)
{
	const std::string from_dir = UpdateBackupDir(root) + "/" + rel;
	std::vector<std::string> absent;
	for (const std::string &name : folder_names(from_dir)) {
		if (name[0] == kAbsentMark) {
			absent.push_back(name.substr(1));
			continue;
		}
		const std::string from = from_dir + name, to = root + rel + name;
		struct stat kept, there;
		if (lstat(from.c_str(), &kept) != 0)
			continue;
		const bool is_there = lstat(to.c_str(), &there) == 0;
		if (S_ISDIR(kept.st_mode)) {
			/* Whatever is not a folder there was put by the update. */
			if (is_there && !S_ISDIR(there.st_mode))
				unlink(to.c_str());
			if ((!is_there || !S_ISDIR(there.st_mode)) &&
			    mkdir(to.c_str(), kept.st_mode & 07777) != 0) {
				log_line("update backup keeps " + rel + name +
					 "/: its folder cannot be made again");
				continue;
			}
			SyncParentFolder(to);
			put_back(root, rel + name + "/");
			rmdir(from.c_str());
			continue;
		}
		if (is_there && same_file(kept, there)) {
			unlink(from.c_str());
		} else if (rename(from.c_str(), to.c_str()) != 0) {
			log_line("update backup keeps " + rel + name + ": it cannot be put back (" +
				 strerror(errno) + ")");
			continue;
		}
		/* The running updater's file put back is no longer also its moved-aside one. */
		const std::string old_self = root + rel + kOldSelfName;
		struct stat aside;
		if (name != kOldSelfName && lstat(old_self.c_str(), &aside) == 0 &&
		    same_file(aside, kept))
			unlink(old_self.c_str());
		SyncParentFolder(to);
	}
	for (const std::string &name : absent) {
		const std::string to = root + rel + name;
		unlink(temp_beside(to).c_str());
		struct stat there;
		if (lstat(to.c_str(), &there) == 0) {
			/* A folder the update made may hold what is not its: then it stays. */
			if (S_ISDIR(there.st_mode)) {
				if (rmdir(to.c_str()) != 0 && errno != ENOTEMPTY &&
				    errno != EEXIST) {
					log_line("update backup keeps the mark of " + rel + name +
						 "/: the folder cannot be taken away");
					continue;
				}
			} else if (unlink(to.c_str()) != 0) {
				log_line("update backup keeps the mark of " + rel + name +
					 ": the new file cannot be taken away");
				continue;
			}
			SyncParentFolder(to);
		}
		unlink((from_dir + kAbsentMark + name).c_str());
	}
}

/* True when the backup holds no file and no mark, only empty folders. */
bool backup_empty(const std::string &dir)
{
	for (const std::string &name : folder_names(dir)) {
		struct stat st;
		const std::string path = dir + "/" + name;
		if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !backup_empty(path))
			return false;
	}
	return true;
}

/* Replaces the journal's text through fd, synced. */
bool rewrite(int fd, const std::string &text)
{
	return ftruncate(fd, 0) == 0 && lseek(fd, 0, SEEK_SET) == 0 && write_all(fd, text) &&
	       fdatasync(fd) == 0;
}

/* Makes the journal at root holding text, locked, without ever showing a part of it: the
 * text goes to a temporary file first, which is then linked as the journal (never over
 * one).  The journal's descriptor, or -1. */
int make_journal(const std::string &root, const std::string &text)
{
	const std::string path = UpdateJournalPath(root), temp = path + ".new";
	const int fd =
	    open(temp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
	if (fd < 0)
		return -1;
	const bool ok = flock(fd, LOCK_EX | LOCK_NB) == 0 && write_all(fd, text) &&
			fsync(fd) == 0 && link(temp.c_str(), path.c_str()) == 0;
	unlink(temp.c_str());
	if (!ok) {
		close(fd);
		return -1;
	}
	SyncParentFolder(path);
	return fd;
}

/* Makes the folders of path's parent inside the backup. */
bool make_backup_folders(const std::string &path)
{
	std::error_code ec;
	fs::create_directories(fs::path(path).parent_path(), ec);
	return !ec;
}

/* The mark in the backup that nothing was at rel before the update. */
std::string absent_mark(const std::string &root, const std::string &rel)
{
	const fs::path p(rel);
	return (fs::path(UpdateBackupDir(root)) / p.parent_path() /
		(kAbsentMark + p.filename().string()))
	    .string();
}

/* Puts the update at root back from its backup and leaves the "R" journal through fd
 * (or a new one when fd is -1): put back first, so a start ended in between does it
 * again.  Failed when the journal cannot be written: the backup stays all the same, so
 * the next start puts it back again. */
UpdateRecovery restore_from_backup(const std::string &root, int fd)
{
	put_back(root, "");
	bool written = false;
	if (fd >= 0) {
		written = rewrite(fd, kRestoredJournal);
	} else if ((fd = make_journal(root, kRestoredJournal)) >= 0) {
		written = true;
		close(fd);
	}
	if (!written) {
		log_line("update journal cannot be rewritten: " + std::string(strerror(errno)));
		return UpdateRecovery::Failed;
	}
	return UpdateRecovery::RestoredFromBackup;
}

/* Undoes the records of an update cut short, then puts back what the backup still holds:
 * a journal can end at a record's end and yet have lost the records after it, whose files
 * only the backup knows.  The backup and the journal go only when nothing is left in it;
 * false otherwise (both stay). */
bool roll_back(const std::string &root, const std::vector<Record> &records)
{
	if (!undo(root, records))
		return false;
	put_back(root, "");
	return backup_empty(UpdateBackupDir(root)) && clean_up(root);
}

} // namespace

const char kUnfinishedUpdateText[] = "上次更新未能完成，请下载安装包重新安装！";

std::string UpdateJournalPath(const std::string &root)
{
	return root + kJournalName;
}

std::string UpdateBackupDir(const std::string &root)
{
	return root + kBackupName;
}

void SyncParentFolder(const std::string &path)
{
	const std::string dir = fs::path(path).parent_path().string();
	const int fd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd >= 0) {
		fsync(fd);
		close(fd);
	}
}

const char *UpdateRecoveryName(UpdateRecovery recovery)
{
	switch (recovery) {
	case UpdateRecovery::Nothing:
		return "nothing to recover";
	case UpdateRecovery::RolledBack:
		return "interrupted update rolled back";
	case UpdateRecovery::Finished:
		return "interrupted update finished";
	case UpdateRecovery::Busy:
		return "update running in another process";
	case UpdateRecovery::Failed:
		return "interrupted update could not be undone";
	case UpdateRecovery::RestoredFromBackup:
		return "interrupted update's journal cannot be read: its backup put back, the "
		       "update left unfinished";
	case UpdateRecovery::Unfinished:
		return "unfinished update waiting for a full update";
	}
	return "";
}

UpdateRecovery RecoverInterruptedUpdate(const std::string &root)
{
	const std::string path = UpdateJournalPath(root);
	const int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
	if (fd < 0) {
		if (errno != ENOENT)
			return UpdateRecovery::Failed;
		/* A backup without its journal: the backup alone puts the tree back. */
		return exists_no_follow(UpdateBackupDir(root)) ? restore_from_backup(root, -1)
							       : UpdateRecovery::Nothing;
	}
	if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
		close(fd);
		return errno == EWOULDBLOCK ? UpdateRecovery::Busy : UpdateRecovery::Failed;
	}
	std::vector<Record> records;
	bool committed = false;
	UpdateRecovery result = UpdateRecovery::Failed;
	switch (read_journal(fd, records, committed)) {
	case JournalRead::Whole:
		if (committed)
			result = clean_up(root) ? UpdateRecovery::Finished : UpdateRecovery::Failed;
		else if (roll_back(root, records))
			result = UpdateRecovery::RolledBack;
		else /* what the undo left, the backup puts back as far as it can */
			result = restore_from_backup(root, fd);
		break;
	case JournalRead::Restored:
	case JournalRead::Told:
		/* Put back by an earlier start: what could not be put back then is tried again. */
		put_back(root, "");
		result = UpdateRecovery::Unfinished;
		break;
	case JournalRead::Damaged:
		result = restore_from_backup(root, fd);
		break;
	case JournalRead::Unreadable:
		break;
	}
	close(fd);
	return result;
}

bool UpdateLeftUnfinished(const std::string &root)
{
	return exists_no_follow(UpdateJournalPath(root)) || exists_no_follow(UpdateBackupDir(root));
}

namespace
{
/* done(fd, state) with the journal at root read and still locked; false when there is
 * none or another process holds it. */
template <typename Done> bool with_locked_journal(const std::string &root, Done done)
{
	const int fd = open(UpdateJournalPath(root).c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
	if (fd < 0)
		return false;
	std::vector<Record> records;
	bool committed = false;
	const bool result =
	    flock(fd, LOCK_EX | LOCK_NB) == 0 && done(fd, read_journal(fd, records, committed));
	close(fd);
	return result;
}
} // namespace

bool ClearUnfinishedUpdate(const std::string &root)
{
	if (!UpdateLeftUnfinished(root))
		return true;
	return with_locked_journal(root, [&](int, JournalRead state) {
		return (state == JournalRead::Restored || state == JournalRead::Told) &&
		       backup_empty(UpdateBackupDir(root)) && clean_up(root);
	});
}

bool TakeUnfinishedUpdateNotice(const std::string &root)
{
	return with_locked_journal(root, [](int fd, JournalRead state) {
		return state == JournalRead::Restored && rewrite(fd, kToldJournal);
	});
}

void SetUpdateJournalLog(UpdateJournalLog log)
{
	journal_log = log;
}

UpdateJournal::~UpdateJournal()
{
	if (fd_ >= 0)
		close(fd_);
}

void UpdateJournal::SetStepHook(StepHook hook)
{
	step_hook = hook;
}

bool UpdateJournal::Begin(const std::string &root)
{
	if (fd_ >= 0 || exists_no_follow(UpdateBackupDir(root)))
		return false;
	const int fd = make_journal(root, kHeader);
	if (fd < 0)
		return false;
	root_ = root;
	fd_ = fd;
	step_ = 0;
	return true;
}

std::string UpdateJournal::relative(const std::string &path) const
{
	return path.compare(0, root_.size(), root_) == 0 ? path.substr(root_.size()) : std::string();
}

bool UpdateJournal::append(const std::string &line)
{
	StepHook hook = step_hook.load();
	if (hook)
		hook(step_++);
	const bool ok = fd_ >= 0 && line.find('\n') == std::string::npos &&
			write_all(fd_, line + "\n") && fdatasync(fd_) == 0;
	if (hook)
		hook(step_++);
	return ok;
}

bool UpdateJournal::keep(const std::string &rel, const std::string &to)
{
	const std::string kept = UpdateBackupDir(root_) + "/" + rel;
	if (to == kept)
		return true;
	/* Moved elsewhere (the running updater's file): the backup keeps a second link. */
	if (!make_backup_folders(kept))
		return false;
	if (link((root_ + rel).c_str(), kept.c_str()) != 0) {
		std::error_code ec;
		if (!fs::copy_file(root_ + rel, kept, ec))
			return false;
	}
	SyncParentFolder(kept);
	return true;
}

bool UpdateJournal::mark_absent(const std::string &rel)
{
	struct stat st;
	if (lstat((root_ + rel).c_str(), &st) == 0 ||
	    lstat((UpdateBackupDir(root_) + "/" + rel).c_str(), &st) == 0)
		return true; /* not a place the update fills: something is there or kept */
	const std::string mark = absent_mark(root_, rel);
	if (!make_backup_folders(mark))
		return false;
	const int fd = open(mark.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
	if (fd < 0)
		return false;
	close(fd);
	SyncParentFolder(mark);
	return true;
}

bool UpdateJournal::Moving(const std::string &target, const std::string &to)
{
	const std::string a = relative(target), b = relative(to);
	return inside(a) && inside(b) && a.find('\t') == std::string::npos &&
	       b.find('\t') == std::string::npos && keep(a, to) && append("M\t" + a + "\t" + b);
}

bool UpdateJournal::Placing(const std::string &target)
{
	const std::string a = relative(target);
	return inside(a) && a.find('\t') == std::string::npos && mark_absent(a) &&
	       append("P\t" + a);
}

bool UpdateJournal::MakingFolder(const std::string &folder)
{
	const std::string a = relative(folder);
	return inside(a) && a.find('\t') == std::string::npos && mark_absent(a) &&
	       append("F\t" + a);
}

bool UpdateJournal::Commit()
{
	if (!append("C"))
		return false;
	const bool cleaned = clean_up(root_);
	close(fd_);
	fd_ = -1;
	return cleaned;
}

bool UpdateJournal::RollBack()
{
	if (fd_ < 0)
		return false;
	std::vector<Record> records;
	bool committed = false;
	bool ok = read_journal(fd_, records, committed) == JournalRead::Whole && !committed &&
		  roll_back(root_, records);
	close(fd_);
	fd_ = -1;
	return ok;
}
