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

/* "<root>/temp/updater/incrementals/": the base of the incremental update's download
 * folders. */
QString UpdaterIncrementalBaseDir();

/* Removes base (a base that is a symbolic link as the link, never its target; a failure
 * logs clean_failed and goes on), then makes "<base>yyyy_MM_dd_hh_mm_ss/" after now with
 * its parents.  That folder, or empty when it cannot be made.  base ends with "/". */
QString FreshRunFolder(const QString &base, const char *clean_failed);

/* The install root: two folders above the updater's own folder, with a trailing "/". */
QString UpdaterInstallRoot();

/* The updater's own folder, without a trailing "/". */
QString UpdaterProgramDir();

/* Makes UpdaterProgramDir answer dir (empty: the executable's folder again).  Start-up
 * or tests only. */
void SetUpdaterProgramDir(const QString &dir);
