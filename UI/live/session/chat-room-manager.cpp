/* The session store: every field under one lock, copies out. */
#include "chat-room-manager.h"

#include "session-crash-ids.h"

#include <cstdlib>

namespace
{

/* Defaults of the media-log settings: the product id of this client and the service's
 * key for media-log and chat-room requests. */
constexpr const char *kDefaultMediaLogAppId = "tcast";
constexpr const char *kDefaultMediaLogSecret = "7cec406bf502f0de1b1e7a03fb57785b";

// A variable that is set but empty counts as unset, so the result is empty only if the fallback
// is.
std::string SettingOr(const char *name, const char *fallback)
{
	const char *value = getenv(name);
	return value && *value ? value : fallback;
}

// Merges and does not update: stored {1: "a"} with given {1: "b", 2: "c"} becomes {1: "a", 2:
// "c"}. Receiving a list twice is therefore harmless, but a changed value under a known key is not
// taken over.
template <typename Map> void MergeMissing(Map &stored, Map &given)
{
	/* insert keeps the stored value of a key that is already there. */
	stored.insert(given.begin(), given.end());
	given.clear();
}

std::string FromCString(const char *text)
{
	// Building a std::string from a null pointer is undefined, so null is stored as an empty text.
	return text ? text : "";
}

} // namespace

// The environment is read once, here; changing the variables later has no effect on the running
// program.
chatRoomManager::chatRoomManager()
    : media_log_app_id_(SettingOr("TAVI_MEDIA_LOG_APP_ID", kDefaultMediaLogAppId)),
      media_log_secret_(SettingOr("TAVI_MEDIA_LOG_SECRET", kDefaultMediaLogSecret))
{
}

// Declares a guard that holds the mutex to the end of the enclosing function, so it has to stand
// before the first access to a field. std::mutex is not recursive: a method that holds it must not
// call another locking method of this class, or it would wait for itself.
#define LOCKED std::lock_guard<std::mutex> lock(mutex_)

void chatRoomManager::SetSessionId(std::string id)
{
	LOCKED;
	// Comes before the move, which would leave id without its text. Being under the lock, the
	// published id and the stored one change in the same order when two threads set it.
	PublishCrashSessionId(id);
	session_id_ = std::move(id);
}

std::string chatRoomManager::GetSessionId() const
{
	LOCKED;
	// The returned copy is made before the guard is released, so the caller has a whole value of
	// its own. Each getter locks separately: two calls in a row, such as session id and room id,
	// may fall on either side of a change.
	return session_id_;
}

void chatRoomManager::SetTaviid(std::string id)
{
	LOCKED;
	PublishCrashTaviid(id);
	taviid_ = std::move(id);
}

std::string chatRoomManager::GetTaviid() const
{
	LOCKED;
	return taviid_;
}

void chatRoomManager::SetRoomId(std::string id)
{
	LOCKED;
	room_id_ = std::move(id);
}

std::string chatRoomManager::GetRoomId() const
{
	LOCKED;
	return room_id_;
}

void chatRoomManager::SetToken(std::string token)
{
	LOCKED;
	token_ = std::move(token);
}

std::string chatRoomManager::GetToken() const
{
	LOCKED;
	return token_;
}

void chatRoomManager::SetEncrypId(std::string id)
{
	LOCKED;
	encryp_id_ = std::move(id);
}

std::string chatRoomManager::GetEncrypId() const
{
	LOCKED;
	return encryp_id_;
}

void chatRoomManager::SetLinkModes(LinkModes modes)
{
	LOCKED;
	// Keys that are already stored keep their value here; SetLinkModeValue is the way to replace
	// one.
	MergeMissing(link_modes_, modes);
}

void chatRoomManager::SetLinkModeValue(int type_id, std::string value)
{
	LOCKED;
	// Overwrites the value of a known type and adds an unknown one.
	link_modes_[type_id] = std::move(value);
}

std::string chatRoomManager::GetLinkModeValue(int type_id) const
{
	LOCKED;
	// find does not insert, as operator[] would. An unknown type gives an empty string, which the
	// caller cannot tell from a stored empty value.
	auto it = link_modes_.find(type_id);
	return it == link_modes_.end() ? std::string() : it->second;
}

void chatRoomManager::SetVideoTags(ChannelTags tags)
{
	LOCKED;
	// Tags add up over several calls, and a tag that is already stored is not changed.
	MergeMissing(video_tags_, tags);
}

chatRoomManager::ChannelTags chatRoomManager::GetVideoTags() const
{
	LOCKED;
	return video_tags_;
}

void chatRoomManager::SetRadioTags(ChannelTags tags)
{
	LOCKED;
	MergeMissing(radio_tags_, tags);
}

void chatRoomManager::SetPushServer(std::string server)
{
	LOCKED;
	push_server_ = std::move(server);
}

std::string chatRoomManager::GetPushServer() const
{
	LOCKED;
	return push_server_;
}

void chatRoomManager::SetPushKey(std::string key)
{
	LOCKED;
	push_key_ = std::move(key);
}

std::string chatRoomManager::GetPushKey() const
{
	LOCKED;
	return push_key_;
}

void chatRoomManager::SetPushType(int32_t type)
{
	LOCKED;
	push_type_ = type;
}

void chatRoomManager::SetActiveInterval(int32_t seconds)
{
	LOCKED;
	active_interval_ = seconds;
}

void chatRoomManager::SetLogUploadInterval(int32_t seconds)
{
	LOCKED;
	log_upload_interval_ = seconds;
}

void chatRoomManager::SetRadioHQEnable(int32_t enable)
{
	LOCKED;
	radio_hq_enable_ = enable;
}

void chatRoomManager::SetMediaConfigs(MediaConfigs configs)
{
	LOCKED;
	// Unlike the tags and link modes, this replaces the whole set; entries missing from the new
	// one are gone.
	media_configs_ = std::move(configs);
}

void chatRoomManager::SetAvatar(const char *url)
{
	LOCKED;
	avatar_ = FromCString(url);
}

const char *chatRoomManager::GetAvatar() const
{
	LOCKED;
	return avatar_.c_str();
}

void chatRoomManager::SetNickName(const char *name)
{
	LOCKED;
	nick_name_ = FromCString(name);
}

const char *chatRoomManager::GetNickName() const
{
	LOCKED;
	return nick_name_.c_str();
}

// The audio permission and its limit text are held apart from the general share permission and
// text below; setting one pair does not touch the other.
void chatRoomManager::SetFollowerShareAudioAllow(bool allow)
{
	LOCKED;
	follower_share_audio_allow_ = allow;
}

bool chatRoomManager::GetFollowerShareAudioAllow() const
{
	LOCKED;
	return follower_share_audio_allow_;
}

void chatRoomManager::SetFollowerShareAllow(bool allow)
{
	LOCKED;
	follower_share_allow_ = allow;
}

bool chatRoomManager::GetFollowerShareAllow() const
{
	LOCKED;
	return follower_share_allow_;
}

void chatRoomManager::SetFollowerShareAudioLimitText(const char *text)
{
	LOCKED;
	follower_share_audio_limit_text_ = FromCString(text);
}

std::string chatRoomManager::GetFollowerShareAudioLimitText() const
{
	LOCKED;
	return follower_share_audio_limit_text_;
}

void chatRoomManager::SetFollowerShareLimitText(const char *text)
{
	LOCKED;
	follower_share_limit_text_ = FromCString(text);
}

std::string chatRoomManager::GetFollowerShareLimitText() const
{
	LOCKED;
	return follower_share_limit_text_;
}

void chatRoomManager::SetRoomTitle(const char *title)
{
	LOCKED;
	room_title_ = FromCString(title);
}

std::string chatRoomManager::GetRoomTitle() const
{
	LOCKED;
	return room_title_;
}

std::string chatRoomManager::GetMediaLogAppId() const
{
	/* Fixed since construction: no lock needed. */
	return media_log_app_id_;
}

std::string chatRoomManager::GetMediaLogSecret() const
{
	return media_log_secret_;
}

void chatRoomManager::SetLoginStatus(bool logged_in)
{
	LOCKED;
	// Changes the flag alone: the session id, the taviid and the other account fields keep their
	// values after a logout, so code that needs to know whether someone is signed in must ask for
	// this flag and not test an id for emptiness.
	logged_in_ = logged_in;
}

bool chatRoomManager::GetLoginStatus() const
{
	LOCKED;
	return logged_in_;
}

void chatRoomManager::SetCharmLevel(int32_t level)
{
	LOCKED;
	charm_level_ = level;
}

int32_t chatRoomManager::GetCharmLevel() const
{
	LOCKED;
	return charm_level_;
}
