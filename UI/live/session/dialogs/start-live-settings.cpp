/* The start-live dialog's widget-free rules. */
#include "start-live-settings.h"

#include "chat-room-manager.h"
#include "room-permission-flags.h"
#include "save-failure-notice.h"
#include "window-kit-hooks.h"

#include "util/config-file.h"

#include <cstdlib>

// Translates between saved link mode numbers and the dialog's mode choices, and carries the
// confirmed choices through the "General" section into LiveSettings. The two mappings are not
// exact inverses: 1 and 21 both come back as VideoNormal, so co-hosting cannot be recovered from
// the mode alone. The remaining functions copy the room preparation's results into two
// process-wide objects, and build and check the application form's address.
StartLiveMode ModeForSavedLinkMode(int link_mode)
{
	switch (link_mode) {
	case 6:
		return StartLiveMode::VideoMulti;
	case 11:
		return StartLiveMode::RadioMulti;
	case 20:
		return StartLiveMode::RadioNormal;
	default:
		return StartLiveMode::VideoNormal;
	}
}

int LinkModeForChoice(StartLiveMode mode, bool co_hosting)
{
	switch (mode) {
	case StartLiveMode::VideoNormal:
		return co_hosting ? 21 : 1;
	case StartLiveMode::VideoMulti:
		return 6;
	case StartLiveMode::RadioNormal:
		return 20;
	case StartLiveMode::RadioMulti:
		return 11;
	// None gives -1, which ModeForSavedLinkMode would turn back into VideoNormal.
	default:
		return -1;
	}
}

void SaveStartLiveChoices(config_t *config, const StartLiveChoices &choices)
{
	if (!config)
		return;
	config_set_string(config, "General", "RoomTitle", choices.title.c_str());
	config_set_string(config, "General", "TagType", choices.channel.c_str());
	config_set_int(config, "General", "LinkMode", choices.link_mode);
	config_set_int(config, "General", "EnableLink", choices.enable_link ? 1 : 0);
	config_set_int(config, "General", "GroupNode", choices.group_node ? 1 : 0);
	// Comes after all five setters, because they change only the configuration in memory.
	SaveGlobalSettings(config);
}

bool ReadStartLiveSettings(config_t *config, LiveSettings &settings)
{
	if (!config)
		return false;
	// A null means neither a value nor a default exists; the guard keeps the caller's text and
	// avoids building a std::string from null.
	if (const char *title = config_get_string(config, "General", "RoomTitle"))
		settings.RoomTitle = title;
	if (const char *tag = config_get_string(config, "General", "TagType"))
		settings.TagType = tag;
	// Numbers have no such guard: a key without value or default reads as 0, so these fields are
	// overwritten even when the key is absent.
	settings.LinkMode = (int32_t)config_get_int(config, "General", "LinkMode");
	settings.EnableLink = config_get_int(config, "General", "EnableLink") != 0;
	settings.EnableNotifyFans = config_get_int(config, "General", "EnableNotifyFans") != 0;
	settings.GroupNode = config_get_int(config, "General", "GroupNode") != 0;
	return settings.GroupNode;
}

void StoreLivePrepareInfo(std::map<int, std::string> link_modes,
			  std::map<std::string, std::string> video_tags,
			  std::map<std::string, std::string> radio_tags, bool share_audio_allow,
			  bool share_allow, std::string share_audio_limit_text,
			  std::string share_limit_text, std::string title)
{
	chatRoomManager &store = chatRoomManager::get_instance();
	store.SetLinkModes(std::move(link_modes));
	store.SetVideoTags(std::move(video_tags));
	store.SetRadioTags(std::move(radio_tags));
	store.SetFollowerShareAudioAllow(share_audio_allow);
	store.SetFollowerShareAllow(share_allow);
	store.SetFollowerShareAudioLimitText(share_audio_limit_text.c_str());
	store.SetFollowerShareLimitText(share_limit_text.c_str());
	store.SetRoomTitle(title.c_str());
}

void StoreLivePermissions(bool link, bool radio, bool mode20, bool mode11, bool mode33,
			  bool mode21, bool mode6)
{
	RoomPermissionFlags *flags = RoomPermissionFlags::Instance();
	flags->linkEnable = link;
	flags->radioEnable = radio;
	flags->linkMode20Enable = mode20;
	flags->linkMode11Enable = mode11;
	flags->linkMode33Enable = mode33;
	flags->linkMode21Enable = mode21;
	flags->linkMode6Enable = mode6;
}

QUrl LiveApplyFormUrl()
{
	const char *setting = getenv("TAVI_LIVE_APPLY_URL");
	// A variable that is set but empty counts as unset.
	if (setting && *setting)
		return QUrl(QString::fromUtf8(setting));
	return QUrl(LiveWebOrigin() + "/zub/live/apply");
}

bool IsServiceOriginUrl(const QUrl &url, const QString &origin)
{
	const QUrl base(origin);
	return url.isValid() && base.isValid() && url.scheme() == "https" &&
	       base.scheme() == "https" && !url.host().isEmpty() &&
	       url.host().compare(base.host(), Qt::CaseInsensitive) == 0 &&
	       url.port(443) == base.port(443) && url.userInfo().isEmpty();
}
