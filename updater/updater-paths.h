/* The updater's folders.  The configuration root follows the core's rule (TAVI_CONFIG_ROOT,
 * else $XDG_CONFIG_HOME/tavi, else ~/.config/tavi); below it the updater keeps its log
 * folder and its download folders.  The updater's own folder (where the main program
 * lies beside it) is the folder of the running executable unless a test sets another.
 * Nothing here creates a folder.  Any thread, once the program folder is set. */
#pragma once

#include <QString>

/* The configuration root without a trailing "/", or empty when there is none. */
QString UpdaterConfigRoot();

/* "<root>/logs/updater". */
QString UpdaterLogDir();

/* "<root>/temp/updater/full/": the base of the full update's download folders. */
QString UpdaterFullBaseDir();

/* The updater's own folder, without a trailing "/". */
QString UpdaterProgramDir();

/* Makes UpdaterProgramDir answer dir (empty: the executable's folder again).  Start-up
 * or tests only. */
void SetUpdaterProgramDir(const QString &dir);
