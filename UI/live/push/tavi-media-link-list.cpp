/* TaviMediaLinkAdaptor's co-host link lists: the refresh task that requests the wait list
 * on the adaptor's worker, the reply's parsing and the avatars of its entries. */
#include "tavi-media-link-adaptor.h"

#include "chat-room-manager.h"
#include "config-dirs.h"
#include "http-client.h"
#include "http-download.h"
#include "http-host-fallback.h"
#include "im-json-read.h"
#include "live-endpoints.h"
#include "picture-files.h"
#include "text-helpers.h"

#include <util/bmem.h>
#include <util/redact.h>

#include <cjson/cJSON.h>

using namespace im_json;

// Refreshes the co-host lists in one pass on the worker: the queued task asks the API host, then
// the fallback hosts, parses the reply and emits signal_VideoLinkUpdate. The signal goes out only
// after a complete parse, so a failed refresh sends the receiver nothing. Avatars are fetched
// while the entries are read, which makes ParseLinkList block whichever thread calls it.
void TaviMediaLinkAdaptor::PostMessageTask()
{
	Enqueue(kLinkTask, [this]() { RefreshLinkList(); });
}

int TaviMediaLinkAdaptor::RefreshLinkList()
{
	chatRoomManager &store = chatRoomManager::get_instance();
	const std::string url = "https://" + GetLiveEndpoints().api_host +
				"/m/zubpage/waitList?sessionid=" + UrlEncode(store.GetSessionId()) +
				"&roomid=" + UrlEncode(store.GetRoomId()) +
				"&taviid=" + UrlEncode(store.GetTaviid());
	std::string body;
	long status = 0;
	bool ok = http_request(body, url, false, std::string(), status) &&
		  (status == 200 || status == 304);
	// Any status other than 200 or 304 also leads here. The fallback answers into its own string,
	// so body is replaced only on success.
	if (!ok) {
		std::string reply;
		ok = HttpHostFallback::Instance()->Request(std::string(), url, reply);
		if (ok)
			body = reply;
	}
	if (!ok) {
		// The URL carries the session id, so only its redacted form may reach the log. The caller
		// must free that text with bfree.
		char *redacted = zub_redact_url(url.c_str());
		blog(LOG_WARNING, "RefreshLinkList: no reply from %s", redacted);
		bfree(redacted);
		return -1;
	}
	int ec = -1;
	std::string error;
	VideoLink videoLink;
	if (ParseLinkList(body, ec, error, videoLink) != 0)
		return -1;
	emit signal_VideoLinkUpdate(videoLink);
	return ec;
}

/* The entry's avatar: its image-host URL, then the local file named by the account id
 * once there is a folder and an id that names a file. */
static void ReadLinkAvatar(const cJSON *element, LinkItem &item)
{
	std::string avatar;
	if (!Text(element, "avatar", avatar))
		return;
	item.avatar = GetAvatarUrl(avatar);
	const std::string dir = GetHeadImageDir();
	const std::string stem = SafeFileStem(item.taviid);
	if (dir.empty() || stem.empty())
		return;
	const std::string path = dir + stem + ".jpg";
	DownloadFileIfMissing(item.avatar, path);
	item.avatar = path;
}

static LinkItem ReadLinkItem(const cJSON *element, bool linked)
{
	LinkItem item;
	if (linked)
		Int(element, "positionIndex", item.positionIndex);
	Text(element, "taviid", item.taviid);
	Text(element, "agora_taviid", item.agora_taviid);
	Text(element, "nickname", item.nickname);
	// Must follow the read of taviid, which names the avatar's local file.
	ReadLinkAvatar(element, item);
	return item;
}

int TaviMediaLinkAdaptor::ParseLinkList(const std::string &body, int &ec, std::string &error,
					VideoLink &videoLink)
{
	cJSON *root = body.empty() ? nullptr : cJSON_Parse(body.c_str());
	int result = -1;
	if (root && Int(root, "ec", ec)) {
		if (ec != 0) {
			Text(root, "em", error);
		} else {
			const cJSON *data = cJSON_GetObjectItemCaseSensitive(root, "data");
			const cJSON *element = nullptr;
			// The loop accepts a null array, so a reply without "linked_list" simply adds no
			// linked entries.
			cJSON_ArrayForEach(element, At(data, "linked_list"))
				videoLink.linked.push_back(ReadLinkItem(element, true));
			Int(At(data, "link_model_config"), "online_type", videoLink.online_type);
			const cJSON *wait = At(data, "wait_list");
			// Success depends on "wait_list" being present: an empty array gives 0, a missing one
			// -1, even though linked entries may already have been added.
			if (wait) {
				cJSON_ArrayForEach(element, wait)
					videoLink.wait.push_back(ReadLinkItem(element, false));
				result = 0;
			}
		}
	}
	cJSON_Delete(root);
	return result;
}
