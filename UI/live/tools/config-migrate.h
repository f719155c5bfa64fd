/* Moving an older configuration root into the current one, the folder copy it uses, and
 * the non-empty-file test shared with the file downloads.  Any thread. */
#pragma once

#include <QString>

#include <string>

/* True when path can be examined (links followed) and its size is above zero. */
bool IsFileNotEmpty(const std::string &path);

/* Copies the tree under `source` into `target`.  A missing target is created (its last
 * level only); entries come in the toolkit's default order (hidden ones left out, names
 * without regard to case).  With `overwrite` an existing file of the same name is
 * replaced; without it the copy stops with false at the first file present in both.
 * Symbolic links are neither copied nor followed, and nothing is written through a link
 * in the target.  False at the first entry that fails (the rest is not copied). */
bool CopyDirectory(const QString &source, const QString &target, bool overwrite);

/* Brings the folders "basic", "beauty", "plugin_config" and the file "global.ini" from
 * old_root into new_root where the new root does not hold them yet, then removes the old
 * root, unless one of those copies failed (then it stays for the next start).  Nothing
 * happens when the old root is missing or both name the same folder.  Links are never
 * followed out of the old tree.  False only for an empty old_root. */
bool MigrateConfigDirsBetween(const std::string &old_root, const std::string &new_root);

/* MigrateConfigDirsBetween from the per-user root's "tavi/" to the program-data root's
 * "tavi/" (here one folder, so nothing moves).  False when the old root's path cannot be
 * built. */
bool MigrateConfigDirs();
