/* The start-live dialog's widget-free rules: the link mode a set of mode choices saves,
 * the mode button a saved link mode clicks, the "General" keys written on confirmation and
 * read back into LiveSettings, the store callbacks of the room preparation, and the
 * application form's address. */
#pragma once

#include "push-types.h"

#include <QString>
#include <QUrl>

#include <map>
#include <string>

struct config_data;
typedef struct config_data config_t;

enum class StartLiveMode { VideoNormal, VideoMulti, RadioNormal, RadioMulti, None };

/* The mode button a saved "LinkMode" clicks when the dialog loads: 6, 11, 20 their own,
 * every other value video normal. */
StartLiveMode ModeForSavedLinkMode(int link_mode);

/* The link mode saved for the checked mode: video normal 21 with co-hosting, else 1;
 * video multi-person 6; radio normal 20; radio multi-person 11; none -1. */
int LinkModeForChoice(StartLiveMode mode, bool co_hosting);

/* What confirmation saves. */
struct StartLiveChoices {
	std::string title;   /* UTF-8 */
	std::string channel; /* UTF-8 */
	int link_mode = -1;
	bool enable_link = false;
	bool group_node = false;
};

/* Writes "RoomTitle", "TagType", "LinkMode", "EnableLink" and "GroupNode" in "General"
 * and saves the file (its result is not checked).  Nothing without a configuration. */
void SaveStartLiveChoices(config_t *config, const StartLiveChoices &choices);

/* Reads "RoomTitle" and "TagType" (each only when present), "LinkMode", "EnableLink",
 * "EnableNotifyFans" and "GroupNode" into settings; returns GroupNode.  Without a
 * configuration settings stays as it is and the result is false. */
bool ReadStartLiveSettings(config_t *config, LiveSettings &settings);

/* The room preparation's callbacks: into the session store and the permission flags. */
void StoreLivePrepareInfo(std::map<int, std::string> link_modes,
			  std::map<std::string, std::string> video_tags,
			  std::map<std::string, std::string> radio_tags, bool share_audio_allow,
			  bool share_allow, std::string share_audio_limit_text,
			  std::string share_limit_text, std::string title);
void StoreLivePermissions(bool link, bool radio, bool mode20, bool mode11, bool mode33,
			  bool mode21, bool mode6);

/* The application form: TAVI_LIVE_APPLY_URL, else the service's web origin and
 * "/zub/live/apply". */
QUrl LiveApplyFormUrl();
/* True when url is https on the service's web origin (scheme, host and port). */
bool IsServiceOriginUrl(const QUrl &url, const QString &origin);
