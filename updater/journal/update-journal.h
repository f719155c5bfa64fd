/* UpdateJournal: the write-ahead record of an incremental update's changes to the install
 * tree, so that an update cut short anywhere (a crash, kill -9, a power cut) is undone by
 * the next start of the updater or of the main program instead of leaving the tree half
 * old and half new.
 *
 * Files, beside each other in the install root:
 *   ".update-journal"  one line per change, written and synced before the change is made:
 *                        "M\t<target>\t<moved to>"  a file moved away (to the backup or
 *                                                   to "~updater")
 *                        "P\t<target>"              a new file put in place (through
 *                                                   "<folder>/.<name>.new")
 *                        "F\t<folder>"              a folder made
 *                      and "C" once every change is made.  Paths are relative to the root.
 *   ".update-backup/"  the files moved away, kept until the update ends.
 * Undoing a line that was written but whose change never happened does nothing, so the
 * undo works from any point.  The journal is locked (flock) while its update runs: a
 * recovery never touches an update that is still running.
 *
 * No Qt and no core: the main program links it too.  One update at a time per root; the
 * object is used from one thread. */
#pragma once

#include <string>
#include <vector>

/* "<root>.update-journal" and "<root>.update-backup"; root ends with "/". */
std::string UpdateJournalPath(const std::string &root);
std::string UpdateBackupDir(const std::string &root);

/* What RecoverInterruptedUpdate found and did. */
enum class UpdateRecovery {
	Nothing,    /* no journal: no update was cut short */
	RolledBack, /* an update cut short before its end: every change undone */
	Finished,   /* an update cut short after its last change: its clean-up done */
	Busy,       /* another process runs that update now: left alone */
	Failed,     /* some change could not be undone (the journal stays for a retry) */
};

/* Finishes or rolls back an update of the install tree at root (trailing "/") that ended
 * without its clean-up, before anything else touches the tree.  Any thread. */
UpdateRecovery RecoverInterruptedUpdate(const std::string &root);

/* A text for the log. */
const char *UpdateRecoveryName(UpdateRecovery recovery);

class UpdateJournal
{
      public:
	UpdateJournal() = default;
	UpdateJournal(const UpdateJournal &) = delete;
	UpdateJournal &operator=(const UpdateJournal &) = delete;
	/* Releases the lock; the journal file stays when the update has not ended (as if
	 * the process had died: the next start undoes it). */
	~UpdateJournal();

	/* Starts the journal of a new update of root (trailing "/"), locked; false when it
	 * cannot be made or another update holds it. */
	bool Begin(const std::string &root);

	/* Each records one change before it is made (absolute paths inside the root);
	 * false when the record cannot be written and synced: the change must not be made
	 * then. */
	bool Moving(const std::string &target, const std::string &to);
	bool Placing(const std::string &target);
	bool MakingFolder(const std::string &folder);

	/* Every change is made: records "C", removes the backup and the journal. */
	bool Commit();
	/* Undoes every recorded change, newest first, then removes the backup and the
	 * journal; false when some change could not be undone (the journal then stays). */
	bool RollBack();

	/* Test hook: called with a running count (from 0) before and after each record
	 * (the commit's too) is written, so a test can end the process at any step: before
	 * a change is recorded, between its record and the change, after the last change,
	 * after the commit's record. */
	typedef void (*StepHook)(int step);
	static void SetStepHook(StepHook hook);

      private:
	bool append(const std::string &line);
	std::string relative(const std::string &path) const;

	std::string root_;
	int fd_ = -1;
	int step_ = 0;
};

/* Makes a rename, unlink or creation in the folder holding path durable. */
void SyncParentFolder(const std::string &path);
