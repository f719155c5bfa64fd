/* The once-per-failure notice of saves of the host's files. */
#include "save-failure-notice.h"
#include "config-dirs.h"

#include <util/base.h>

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <mutex>

namespace
{

// Logs failed saves and hands the first failure of a kind to a presenter on the application
// object's thread. SaveGlobalSettings saves and then reports through NoteSaveResult, which other
// savers can call directly. One flag per kind, guarded by told_mutex, holds the state: a success
// clears it, and a failure that finds it clear sets it and queues the notice. The presenter
// pointer is atomic because saving threads read it while it may be installed or removed.
std::atomic<SaveFailurePresenter> presenter{nullptr};
std::mutex told_mutex;
/* Kinds whose failure was told and not yet followed by a success. */
bool told[3] = {};

const char *kind_name(SavedFile kind)
{
	// The switch has no default, so a compiler that checks enum switches can point out a newly
	// added kind. GlobalSettings leaves through break to share the final return.
	switch (kind) {
	case SavedFile::SceneCollection:
		return "scene collection";
	case SavedFile::BeautySettings:
		return "beauty settings";
	case SavedFile::GlobalSettings:
		break;
	}
	return "global settings";
}

} // namespace

void SetSaveFailurePresenter(SaveFailurePresenter shown)
{
	presenter.store(shown);
}

void NoteSaveResult(SavedFile kind, const std::string &path, bool saved)
{
	// The enumerators run from 0 to 2 and index told directly, so a new kind also needs a longer
	// array.
	const size_t index = static_cast<size_t>(kind);
	std::unique_lock<std::mutex> lock(told_mutex);
	if (saved) {
		told[index] = false;
		return;
	}
	blog(LOG_ERROR, "Could not save the %s to %s", kind_name(kind), path.c_str());
	QCoreApplication *app = QCoreApplication::instance();
	// Leaving here without setting the flag keeps a failure untold when there is no application or
	// presenter, so a later one can still be shown.
	if (told[index] || !app || !presenter.load())
		return;
	// Set under the lock, so two threads failing at the same moment queue one notice. The lock is
	// released before the call into Qt, which does not need it.
	told[index] = true;
	lock.unlock();
	// Queued even when the caller is already on the interface thread, so the presenter never runs
	// inside the save itself. The lambda copies kind and path because the caller's path may be
	// gone by then.
	QMetaObject::invokeMethod(
	    app,
	    [kind, path] {
		    // Loaded again because the presenter may have been removed between queuing and
		    // running.
		    if (SaveFailurePresenter show = presenter.load())
			    show(kind, path);
	    },
	    Qt::QueuedConnection);
}

int SaveGlobalSettings(config_t *global)
{
	const int result = config_save_safe(global, "tmp", nullptr);
	// The path built here serves only the log and the notice; config_save_safe writes to the file
	// that the config object itself names.
	NoteSaveResult(SavedFile::GlobalSettings, GetProgramDataPath("tavi/global.ini"),
		       result == CONFIG_OK);
	return result;
}
