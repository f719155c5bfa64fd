/* UpdateJournal: the write-ahead record of an incremental update's changes to the install
 * tree, so that an update cut short anywhere (a crash, kill -9, a power cut) is undone by
 * the next start of the updater or of the main program instead of leaving the tree half
 * old and half new.
 *
 * Files, beside each other in the install root:
 *   ".update-journal"  the line "tavi update journal 1", then one line per change, written
 *                      and synced before the change is made:
 *                        "M\t<target>\t<moved to>"  a file moved away (to the backup or
 *                                                   to "~updater")
 *                        "P\t<target>"              a new file put in place (through
 *                                                   "<folder>/.<name>.new")
 *                        "F\t<folder>"              a folder made
 *                      and "C" once every change is made.  Paths are relative to the root.
 *                      A journal is read whole or not at all: every line complete and the
 *                      file ending where its last line ends.
 *   ".update-backup/"  kept until the update ends, enough by itself to put the old tree
 *                      back when the journal cannot be read: every file moved away, under
 *                      its own relative path (the running updater's own file as a second
 *                      link), and for each file or folder the update made where there was
 *                      none, an empty mark "<folder>/\x01<name>" (no update name holds a
 *                      control character).
 * Undoing a line that was written but whose change never happened does nothing, so the
 * undo works from any point.  The journal is locked (flock) while its update runs: a
 * recovery never touches an update that is still running.
 *
 * A journal may also end at a record's end and yet have lost the records after it (a
 * write lost to a power cut): so after the undo, whatever the backup still holds is put
 * back too, and the backup is deleted only once it is empty.
 *
 * An update whose journal cannot be read whole or undone (or a backup left without a
 * journal, or one that cannot be emptied) is put back from its backup, which is never
 * deleted then; the journal is
 * rewritten as the line "R" (put back from the backup; "T" follows once the host was told)
 * and stays, with the backup, until a full update: no incremental update starts while
 * either exists.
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
	Nothing,            /* no journal: no update was cut short */
	RolledBack,         /* an update cut short before its end: every change undone */
	Finished,           /* an update cut short after its last change: its clean-up done */
	Busy,               /* another process runs that update now: left alone */
	Failed,             /* the journal cannot be read now, a finished update's clean-up
			     * failed (the journal stays for a retry), or the journal of an
			     * update put back cannot be written (the backup stays) */
	RestoredFromBackup, /* the journal could not be read whole or undone: the backup was
			     * put back now; the update stays unfinished (the host is to be
			     * told) */
	Unfinished,         /* put back from its backup by an earlier start; waiting for a full
			     * update */
};

/* Finishes or rolls back an update of the install tree at root (trailing "/") that ended
 * without its clean-up, before anything else touches the tree.  Any thread. */
UpdateRecovery RecoverInterruptedUpdate(const std::string &root);

/* A text for the log. */
const char *UpdateRecoveryName(UpdateRecovery recovery);

/* True while a journal or a backup of an update is left in the install tree at root: no
 * incremental update may start then.  Any thread. */
bool UpdateLeftUnfinished(const std::string &root);

/* The way out of an unfinished update, taken by the full update before its package runs:
 * removes the journal and the backup once the backup was put back whole (it holds no file
 * any more).  True when none is left; false (both kept) otherwise.  Any thread. */
bool ClearUnfinishedUpdate(const std::string &root);

/* True once per update put back from its backup: the first caller tells the host (in
 * its window's own box, kUnfinishedUpdateText); later calls, from this program or the
 * other, answer false.  Any thread. */
bool TakeUnfinishedUpdateNotice(const std::string &root);

/* Where the recovery tells what it could not do (a file it had to leave in the backup,
 * a journal it could not rewrite), one line at a time; null (the default) drops them.
 * Each program sets its own log once at start. */
typedef void (*UpdateJournalLog)(const char *line);
void SetUpdateJournalLog(UpdateJournalLog log);

/* What the host is told when an update could not be finished (UTF-8): the way out. */
extern const char kUnfinishedUpdateText[];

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
	 * cannot be made, another update holds it or a backup is left. */
	bool Begin(const std::string &root);

	/* Each records one change before it is made (absolute paths inside the root), and
	 * keeps in the backup what it needs to be put back without the journal: a link of
	 * a file moved elsewhere than the backup, a mark of a file or folder made where
	 * there was none.  False when either cannot be written and synced: the change must
	 * not be made then. */
	bool Moving(const std::string &target, const std::string &to);
	bool Placing(const std::string &target);
	bool MakingFolder(const std::string &folder);

	/* Every change is made: records "C", removes the backup and the journal. */
	bool Commit();
	/* Undoes every recorded change, newest first, puts back what the backup still
	 * holds, then removes the backup and the journal; false when some change could not
	 * be undone or the backup could not be emptied (both then stay). */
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
	/* What the backup needs of a file moved to to (absolute) and of a place about to be
	 * filled (rel: relative to the root); false when it cannot be written. */
	bool keep(const std::string &rel, const std::string &to);
	bool mark_absent(const std::string &rel);

	std::string root_;
	int fd_ = -1;
	int step_ = 0;
};

/* Makes a rename, unlink or creation in the folder holding path durable. */
void SyncParentFolder(const std::string &path);
