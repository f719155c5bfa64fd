/* Moves settings of older layouts into place: profile settings files, encoder settings,
 * the flat profile folder and the scene-collection file, and finds profiles and scene
 * collections by their names.  Start-up only, interface thread.  Files that cannot be
 * opened, parsed or renamed are skipped, never lost. */
#pragma once

#include <util/config-file.h>

#include <string>

/* Migrates every profile folder under "tavi/basic/profiles". */
void UpgradeProfileSettings();

/* [AdvOut] "FFURL" holding a local path becomes "FFFilePath", "FFExtension" and
 * "FFOutputToFile"; true when the file changed. */
bool MigrateFfmpegOutputKeys(config_t *config);
/* The reconnect keys of the mode's output section move to [Output]; true when the file
 * changed. */
bool MigrateReconnectKeys(config_t *config);
/* An encoder settings file's "cbr" becomes "rate_control" (and x264's defaults become
 * "CBR" or "CRF"); the file is saved only when something was set. */
void MigrateX264RateControl(const char *encoder_id, const std::string &path);

/* Moves the files of a flat "tavi/basic" into "tavi/basic/profiles/<untitled>". */
void MoveFlatProfileIntoFolder();
/* Moves "tavi/basic/scenes.json" to "tavi/basic/scenes/<untitled>.json" when there is
 * no scenes folder yet. */
void MoveSceneFileIntoFolder();

/* The folder name of the first profile whose [General] "Name" equals name without regard
 * to case; empty when none. */
std::string FindProfileDirByName(const std::string &name);
/* The file name (no folder, no ".json") of the first scene collection whose "name"
 * equals name without regard to case; empty when none. */
std::string FindSceneCollectionFileByName(const std::string &name);

/* The locale's text of "Untitled" (or "Untitled" without a text lookup). */
std::string UntitledText();
