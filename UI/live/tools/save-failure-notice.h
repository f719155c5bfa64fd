/* Saves of the host's files that fail are told to the host once: the first failed save of
 * a kind of file is handed to the presenter that the main window installs (it shows the
 * window's message box), later failures of that kind only reach the log, until a save of
 * that kind succeeds again and re-arms the notice.  The files themselves stay whole (every
 * save goes through a temporary file), so what is told is that the latest changes were
 * not written, and where. */
#pragma once

#include <util/config-file.h>

#include <string>

enum class SavedFile {
	SceneCollection,
	BeautySettings,
	GlobalSettings,
};

/* Shows the failure of a save of `kind` to `path`; called on the interface thread. */
using SaveFailurePresenter = void (*)(SavedFile kind, const std::string &path);

/* Installs the presenter (null removes it).  While none is installed a failure is only
 * logged and stays untold, so the first failure after installation is told.  Interface
 * thread. */
void SetSaveFailurePresenter(SaveFailurePresenter presenter);

/* Notes the outcome of a save of `kind` to `path`: a failure is logged and, when it is
 * the first of its kind since the last success, queued to the presenter on the
 * interface thread (nothing is queued without an application object).  Any thread. */
void NoteSaveResult(SavedFile kind, const std::string &path, bool saved);

/* config_save_safe of the global settings ("tavi/global.ini", temporary extension "tmp",
 * no backup) with its outcome noted; the result of config_save_safe.  Any thread that may
 * save the global settings. */
int SaveGlobalSettings(config_t *global);
