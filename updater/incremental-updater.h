/* IncrementalUpdater: the incremental update.  An update of the install tree that was cut
 * short earlier is finished or rolled back first (update-journal.h).  Every target is
 * checked to lie inside the install root, every changed file is downloaded into a fresh
 * folder "<root>/temp/updater/incrementals/yyyy_MM_dd_hh_mm_ss/" and checked, and only
 * then are files replaced, added and deleted under the install root.  Each change is
 * recorded in the update journal before it is made; replaced and deleted files move into
 * "<install root>/.update-backup/" first and new files are renamed into place from a
 * temporary name beside them, so a failure in the middle, or a crash (undone at the next
 * start), undoes every change made so far; the running updater's own file is renamed to
 * "~updater" instead.  While an update that could not be finished is left in the tree
 * (its journal or its backup), no incremental update starts: the host is sent to the
 * full update (kind 1). */
#pragma once

#include "update-file.h"
#include "update-journal.h"

#include <QObject>
#include <QString>

#include <string>
#include <vector>

class IncrementalUpdater : public QObject
{
	Q_OBJECT

      public:
	explicit IncrementalUpdater(QObject *parent = nullptr);

	/* Runs the incremental update of data.increase_data.  Starting the main program at
	 * the end ends the updater (with a test end hook: returns 0); -1 after a failure,
	 * its message sent.  Worker thread. */
	int Start(const UpdateData &data);

	/* The three phases, each 0 or -1. */
	int downloadTasks();
	int checkMd5();
	int updateToZUB();

	/* True while installed files are being changed (the window refuses to close then).
	 * Any thread. */
	static bool Replacing();
	/* Claims the end of the program: true when no change to the installation has begun,
	 * and then none will begin (the caller ends the process at once); false while one
	 * runs or after one ran.  Any thread. */
	static bool ClaimEnd();

	/* Finishes or rolls back an update of the install root cut short earlier; logged
	 * unless there was none.  Called by Start and at the program's start. */
	static UpdateRecovery RecoverInstallTree();

	/* Test hooks: the file taken as the running updater's own (empty: /proc/self/exe),
	 * and a function called with each entry's index before it is installed. */
	static void SetSelfPath(const std::string &path);
	typedef void (*EntryHook)(int index);
	static void SetEntryHook(EntryHook hook);

      signals:
	void signal_msg_box_exec(int type, QString msg);
	void signal_update_file_to_zub(int progress);

      private:
	/* False (logged, kind 0 sent) when a target would leave the install root. */
	bool check_targets();
	/* Installs one "add" entry, recording each change in journal first; false with the
	 * kind 1 text in failure. */
	bool install(const IncreaseData &entry, UpdateJournal &journal, QString &failure);

	std::vector<IncreaseData> list_;
	std::string root_;   /* the install root, canonical, with a trailing "/" */
	std::string backup_; /* root_ + ".update-backup" */
};
