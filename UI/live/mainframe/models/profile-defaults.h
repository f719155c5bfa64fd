/* The profile's "basic.ini" defaults: the screen size they start from, the output size
 * scaled down from it, the conversions of older profiles and the table of defaults with
 * the base and output sizes written into the file when it has none, and the live-room
 * prompt settings read from [audience].  Widget-free: the main window passes the screen
 * size and the texts it looks up. */
#pragma once

#include <zub-data.h>
#include <util/config-file.h>

#include <string>

struct ProfileDefaultInputs {
	/* The screen size the defaults start from (DefaultScreenSize). */
	int screenCX = 0;
	int screenCY = 0;
	/* The user's videos folder for the recording paths. */
	std::string myVideos;
	/* The text of "Basic.Settings.Advanced.Audio.MonitoringDevice.Default". */
	std::string monitoringDeviceName;
};

/* The primary screen's size, or 960 x 720 when pre19Defaults is false and the screen has
 * more than 691200 pixels. */
void DefaultScreenSize(int primaryCX, int primaryCY, bool pre19Defaults, int &cx, int &cy);

/* The output size from the base size: the first factor of 1.0, 1.25, 4/3, 1.5, 5/3, 1.75,
 * 2.0, 2.25, 2.5, 2.75, 3.0 that brings it to at most 921600 pixels (the last one when
 * none does), each side truncated. */
void ScaledOutputSize(int baseCX, int baseCY, int &outCX, int &outCY);

/* Converts "FFAudioTrack" into "FFAudioMixes" (unless "Pre22.1Settings" is there) and
 * "RecTrackIndex" into "RecTracks" (unless "RecTracks" is there); saves the profile
 * safely when either happened. */
void ConvertOldProfileKeys(config_t *profile);

/* Sets every default of the profile in order (the sizes from inputs); writes the base and
 * output sizes into the file and saves safely when either pair is missing, and makes sure
 * of [Panels] "CookieId".  The conversions above run first. */
void SetProfileDefaults(config_t *profile, const ProfileDefaultInputs &inputs);

/* The live-room prompt settings: objects "audience" ("welcomeClicked", "levelClicked",
 * "followClicked"), "gift" ("giftClicked", "giftValue") and "guide" ("guideClicked",
 * "GuideText1" and "GuideText2" only when present) from the profile's [audience].  A new
 * settings object the caller releases. */
zub_data_t *BuildRoomPromptSettings(config_t *profile);

/* Saves the profile through the core's safe save (temporary suffix "tmp", no backup). */
void SaveProfileSafely(config_t *profile);
