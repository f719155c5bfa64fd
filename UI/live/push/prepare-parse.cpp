/* The reading of a room preparation reply: the link modes with their permissions, the
 * channel tags, the follower-share settings and the room title.  Widget-free. */
#include "user-voice-call.h"
#include "web-api-common.h"

namespace
{

// Turns the reply text into plain values through the out parameters. The result is the text to
// show the host, and an empty result means the reply was accepted. The mode list is required and
// is read first together with the permissions; the tags, share settings and title after it are
// optional. Out parameters filled before a failure keep what they got, so a caller uses them only
// when the result is empty.
const char *const kPrepareFailed = "获取开播信息失败，请重新开播";
const char *const kDefaultLimitText = "一天最多3次，间隔为1小时";

/* The tags of one array: itemId -> itemName, the first name of an id kept. */
void read_tags(const cJSON *array, std::map<std::string, std::string> &tags)
{
	const cJSON *entry = nullptr;
	cJSON_ArrayForEach(entry, array)
	{
		const char *id = JsonCText(cJSON_GetObjectItemCaseSensitive(entry, "itemId"));
		const char *name = JsonCText(cJSON_GetObjectItemCaseSensitive(entry, "itemName"));
		if (id && name)
			tags.emplace(id, name);
	}
}

} // namespace

std::string CUserVoiceCall::ParseLivePrepare(const std::string &reply,
					     std::map<int, std::string> &link_modes,
					     std::map<std::string, std::string> &video_tags,
					     std::map<std::string, std::string> &radio_tags,
					     int permissions[7], bool &share_allow,
					     bool &share_audio_allow, std::string &share_limit_text,
					     std::string &share_audio_limit_text, std::string &title)
{
	JsonDoc json(reply);
	if (reply.empty() || !json || !json.item("ec"))
		return kPrepareFailed;
	if (JsonInt(json.item("ec")) != 0) {
		/* A refusal without a text of its own still fails. */
		const std::string em = JsonText(json.item("em"));
		return em.empty() ? kPrepareFailed : em;
	}
	const cJSON *data = json.item("data");
	if (!data)
		return kPrepareFailed;
	// Slots 0 and 1 come from the data object itself. The loop below fills slots 2 to 6 by link
	// mode, and a slot whose mode is not listed keeps the caller's value.
	permissions[0] = JsonInt(cJSON_GetObjectItemCaseSensitive(data, "linkEnable"));
	permissions[1] = JsonInt(cJSON_GetObjectItemCaseSensitive(data, "radioEnable"));
	const cJSON *modes = cJSON_GetObjectItemCaseSensitive(data, "linkModes");
	if (!modes)
		return kPrepareFailed;
	const cJSON *entry = nullptr;
	cJSON_ArrayForEach(entry, modes)
	{
		const cJSON *type_id = cJSON_GetObjectItemCaseSensitive(entry, "typeid");
		if (!type_id)
			return kPrepareFailed;
		const int t = JsonInt(type_id);
		const int enable = JsonInt(cJSON_GetObjectItemCaseSensitive(entry, "enable"));
		switch (t) {
		case 20:
			permissions[2] = enable;
			break;
		// Modes 11 and 16 share slot 3, so when both are listed the later entry decides it.
		case 11:
		case 16:
			permissions[3] = enable;
			break;
		case 33:
			permissions[4] = enable;
			break;
		case 21:
			permissions[5] = enable;
			break;
		case 6:
			permissions[6] = enable;
			break;
		default:
			break;
		}
		// A repeated mode has already updated its permission above, but the text stored for it
		// stays the first one.
		if (link_modes.count(t))
			continue;
		// The entry belongs to the reply's tree, so the change is made on a copy:
		// {"typeid":21,"enable":1} is stored as {"enable":1,"type":21}.
		cJSON *copy = cJSON_Duplicate(entry, true);
		cJSON_DeleteItemFromObjectCaseSensitive(copy, "typeid");
		cJSON_AddNumberToObject(copy, "type", t);
		char *text = cJSON_PrintUnformatted(copy);
		link_modes[t] = text ? text : "";
		cJSON_free(text);
		cJSON_Delete(copy);
	}
	// Mode 8 is offered even when the service does not list it; emplace leaves a listed one as it
	// is.
	link_modes.emplace(8, "{\"type\":8}");

	const cJSON *tags = cJSON_GetObjectItemCaseSensitive(data, "tags");
	// Without tags the reading still succeeds, and the share settings and the title keep the
	// caller's values.
	if (!cJSON_IsObject(tags))
		return std::string();
	read_tags(cJSON_GetObjectItemCaseSensitive(tags, "video"), video_tags);
	read_tags(cJSON_GetObjectItemCaseSensitive(tags, "radio"), radio_tags);
	const cJSON *allow = cJSON_GetObjectItemCaseSensitive(data, "followerShareAllow");
	share_allow = allow && JsonInt(allow) != 0;
	const cJSON *audio_allow = cJSON_GetObjectItemCaseSensitive(data, "followerShareAudioAllow");
	share_audio_allow = audio_allow && JsonInt(audio_allow) != 0;
	const cJSON *limit = cJSON_GetObjectItemCaseSensitive(data, "followerShareLimitText");
	share_limit_text = limit ? JsonText(limit) : kDefaultLimitText;
	const cJSON *audio_limit =
	    cJSON_GetObjectItemCaseSensitive(data, "followerShareAudioLimitText");
	share_audio_limit_text = audio_limit ? JsonText(audio_limit) : kDefaultLimitText;
	const cJSON *room = cJSON_GetObjectItemCaseSensitive(data, "room");
	// cJSON finds nothing in a null object, so a reply without a room simply leaves the title
	// alone.
	const cJSON *room_title = cJSON_GetObjectItemCaseSensitive(room, "title");
	if (room_title)
		title = JsonText(room_title);
	return std::string();
}
