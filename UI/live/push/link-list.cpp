/* The link and wait list of the co-host web API: "/m/zubpage/waitList" and its reader,
 * which hands link users, the link map, the online type and the wait list to the
 * caller's callbacks. */
#include "chat-room-manager.h"
#include "text-helpers.h"
#include "user-voice-call.h"
#include "web-api-common.h"

namespace
{

/* A member's text, or null when the member is missing. */
const char *member(const cJSON *object, const char *name)
{
	const cJSON *item = cJSON_GetObjectItemCaseSensitive(object, name);
	if (!item)
		return nullptr;
	// A member that is present but not a string becomes "", so only a missing one makes the
	// callers skip an entry. The pointer refers to the parsed document and is valid only as long
	// as that lives.
	return cJSON_IsString(item) && item->valuestring ? item->valuestring : "";
}

} // namespace

void CUserVoiceCall::GetWaitList(LinkUserCallback link_user, LinkUserCallback wait_user,
				 WaitCountCallback wait_count, LinkMapCallback link_map,
				 OnlineTypeCallback online_type, void *context)
{
	chatRoomManager &store = chatRoomManager::get_instance();
	const std::string url = LiveApiUrl("/m/zubpage/waitList") +
				"?sessionid=" + UrlEncode(store.GetSessionId()) +
				"&roomid=" + UrlEncode(store.GetRoomId()) +
				"&taviid=" + UrlEncode(store.GetTaviid());
	std::string reply;
	// When the request fails, no callback runs, so the caller's lists stay as they were.
	if (!GetWithFallback(url, {200, 304}, reply))
		return;
	// The error code and text end here; the caller learns the outcome only through the callbacks.
	int ec = 0;
	std::string em;
	ParseLinkList(reply, ec, em, link_user, wait_user, wait_count, link_map, online_type,
		      context);
}

int CUserVoiceCall::ParseLinkList(std::string reply, int &ec, std::string &em,
				  LinkUserCallback link_user, LinkUserCallback wait_user,
				  WaitCountCallback wait_count, LinkMapCallback link_map,
				  OnlineTypeCallback online_type, void *context)
{
	if (reply.empty())
		return -1;
	JsonDoc json(reply);
	if (!json || !json.item("ec"))
		return -1;
	ec = JsonInt(json.item("ec"));
	if (ec != 0) {
		em = JsonText(json.item("em"));
		return -1;
	}
	const cJSON *data = json.item("data");
	// data may still be null here; cJSON then answers null, and the check below covers both.
	const cJSON *linked = cJSON_GetObjectItemCaseSensitive(data, "linked_list");
	if (!data || !linked)
		return -1;
	std::map<int, LinkUserRecord> users;
	const cJSON *entry = nullptr;
	cJSON_ArrayForEach(entry, linked)
	{
		const cJSON *index = cJSON_GetObjectItemCaseSensitive(entry, "positionIndex");
		const char *agora_id = member(entry, "agora_taviid");
		const char *avatar = member(entry, "avatar");
		const char *nickname = member(entry, "nickname");
		if (!index || !agora_id || !avatar || !nickname)
			continue;
		// A null context turns off every callback, not just this one.
		if (link_user && context)
			link_user(avatar, nickname, agora_id, context);
		// Entries sharing a positionIndex overwrite each other and the last one stays in the map,
		// although link_user has run for each of them.
		users[JsonInt(index)] = LinkUserRecord{agora_id, avatar, nickname};
	}
	// Runs even when the map is empty, so the receiver also hears that nobody is linked.
	if (link_map && context)
		link_map(users, context);
	const cJSON *config = cJSON_GetObjectItemCaseSensitive(data, "link_model_config");
	if (config) {
		const cJSON *type = cJSON_GetObjectItemCaseSensitive(config, "online_type");
		// A config without online_type ends the read as a success before the wait list, so no wait
		// callback runs. A reply with no config at all goes on to the wait list.
		if (!type)
			return 0;
		if (online_type && context)
			online_type(JsonInt(type), context);
	}
	const cJSON *waiting = cJSON_GetObjectItemCaseSensitive(data, "wait_list");
	// The link callbacks have already run by now, so -1 does not mean that nothing was delivered.
	if (!waiting)
		return -1;
	// Counts every array element, including those skipped below: three entries, one without an
	// avatar, give a count of 3 and two wait_user calls.
	if (wait_count && context)
		wait_count(cJSON_GetArraySize(waiting), context);
	cJSON_ArrayForEach(entry, waiting)
	{
		const char *agora_id = member(entry, "agora_taviid");
		const char *avatar = member(entry, "avatar");
		const char *nickname = member(entry, "nickname");
		if (agora_id && avatar && nickname && wait_user && context)
			wait_user(avatar, nickname, agora_id, context);
	}
	return 0;
}
