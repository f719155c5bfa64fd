/* The update journal: its records, the undo and the recovery at start. */
#include "update-journal.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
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

constexpr char kJournalName[] = ".update-journal";
constexpr char kBackupName[] = ".update-backup";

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

/* The complete lines of the journal: false when it cannot be read or holds a line that
 * is not a record.  A last line without its newline was cut while it was written: its
 * change was never begun. */
bool read_journal(int fd, std::vector<Record> &records, bool &committed)
{
	std::string text;
	char buf[65536];
	if (lseek(fd, 0, SEEK_SET) != 0)
		return false;
	for (ssize_t n; (n = read(fd, buf, sizeof(buf))) != 0;) {
		if (n < 0) {
			if (errno == EINTR)
				continue;
			return false;
		}
		text.append(buf, (size_t)n);
	}
	committed = false;
	size_t at = 0;
	for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
		const std::string line = text.substr(at, end - at);
		if (line == "C") {
			committed = true;
			continue;
		}
		std::vector<std::string> fields;
		std::stringstream split(line);
		for (std::string f; std::getline(split, f, '\t');)
			fields.push_back(f);
		if (fields.size() < 2 || fields[0].size() != 1)
			return false;
		Record r{fields[0][0], fields[1], fields.size() > 2 ? fields[2] : std::string()};
		const bool ok = (r.kind == 'M' && fields.size() == 3 && inside(r.a) && inside(r.b)) ||
				((r.kind == 'P' || r.kind == 'F') && fields.size() == 2 && inside(r.a));
		if (!ok)
			return false;
		records.push_back(r);
	}
	return true;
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
 * still finish the clean-up. */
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

} // namespace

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
	}
	return "";
}

UpdateRecovery RecoverInterruptedUpdate(const std::string &root)
{
	const std::string path = UpdateJournalPath(root);
	const int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
	if (fd < 0) {
		/* No journal: a backup left without one belongs to no update. */
		if (errno != ENOENT)
			return UpdateRecovery::Failed;
		return UpdateRecovery::Nothing;
	}
	if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
		close(fd);
		return errno == EWOULDBLOCK ? UpdateRecovery::Busy : UpdateRecovery::Failed;
	}
	std::vector<Record> records;
	bool committed = false;
	UpdateRecovery result = UpdateRecovery::Failed;
	if (read_journal(fd, records, committed)) {
		if (committed)
			result = clean_up(root) ? UpdateRecovery::Finished : UpdateRecovery::Failed;
		else
			result = undo(root, records) && clean_up(root) ? UpdateRecovery::RolledBack
								       : UpdateRecovery::Failed;
	}
	close(fd);
	return result;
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
	if (fd_ >= 0)
		return false;
	const std::string path = UpdateJournalPath(root);
	const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
	if (fd < 0)
		return false;
	if (flock(fd, LOCK_EX | LOCK_NB) != 0 || fsync(fd) != 0) {
		close(fd);
		unlink(path.c_str());
		return false;
	}
	SyncParentFolder(path);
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

bool UpdateJournal::Moving(const std::string &target, const std::string &to)
{
	const std::string a = relative(target), b = relative(to);
	return inside(a) && inside(b) && a.find('\t') == std::string::npos &&
	       b.find('\t') == std::string::npos && append("M\t" + a + "\t" + b);
}

bool UpdateJournal::Placing(const std::string &target)
{
	const std::string a = relative(target);
	return inside(a) && a.find('\t') == std::string::npos && append("P\t" + a);
}

bool UpdateJournal::MakingFolder(const std::string &folder)
{
	const std::string a = relative(folder);
	return inside(a) && a.find('\t') == std::string::npos && append("F\t" + a);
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
	bool ok = read_journal(fd_, records, committed) && !committed && undo(root_, records) &&
		  clean_up(root_);
	close(fd_);
	fd_ = -1;
	return ok;
}
