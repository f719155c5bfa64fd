/* chatRoomManager: the one process-wide store of the signed-in account and of the host's
 * room.  Sign-in fills the identifiers every live-service request carries (account id,
 * session id, room id, token) and the profile; room preparation fills the title, tags,
 * link modes and follower-share settings; the push address query fills the push fields.
 * It holds values only: no request, no signal.
 *
 * Fields are written on one thread (sign-in and room preparation on the interface thread,
 * the push address on the push worker) and read on any: every field sits under one lock
 * and getters of texts and maps return copies.  GetAvatar and GetNickName return the
 * stored characters, valid until the next set of that field (callers copy them at once).
 * Setters of the five identifiers, push server and push key take their text by value;
 * the other text setters copy a C string (null is taken as empty).
 *
 * The media-log product id and key come from the settings (environment
 * TAVI_MEDIA_LOG_APP_ID, TAVI_MEDIA_LOG_SECRET) over their defaults, read once when the
 * store is built; they never change afterwards.  Every member may be called from any
 * thread. */
#pragma once

#include "media-config.h"
#include "singleton.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

class chatRoomManager : public Singleton<chatRoomManager>
{
	friend class Singleton<chatRoomManager>;
	friend struct ChatRoomManagerInspector; /* tests read the write-only fields */

      public:
	using LinkModes = std::map<int, std::string>;           /* typeid -> value */
	using ChannelTags = std::map<std::string, std::string>; /* itemId -> itemName */
	using MediaConfigs = std::map<int, MediaConfig>; /* position in the reply -> record */

	void SetSessionId(std::string id);
	std::string GetSessionId() const;
	void SetTaviid(std::string id);
	std::string GetTaviid() const;
	void SetRoomId(std::string id);
	std::string GetRoomId() const;
	void SetToken(std::string token);
	std::string GetToken() const;
	void SetEncrypId(std::string id);
	std::string GetEncrypId() const;

	/* Adds every given entry whose key is not stored yet; stored entries keep their value
	 * and nothing is removed.  The given map is consumed. */
	void SetLinkModes(LinkModes modes);
	/* Replaces (or adds) the value of one typeid. */
	void SetLinkModeValue(int type_id, std::string value);
	/* The value of a typeid, empty when none is stored (nothing is added). */
	std::string GetLinkModeValue(int type_id) const;

	/* Merges like SetLinkModes. */
	void SetVideoTags(ChannelTags tags);
	ChannelTags GetVideoTags() const;
	void SetRadioTags(ChannelTags tags);

	void SetPushServer(std::string server);
	std::string GetPushServer() const;
	void SetPushKey(std::string key);
	std::string GetPushKey() const;
	void SetPushType(int32_t type);
	void SetActiveInterval(int32_t seconds);
	void SetLogUploadInterval(int32_t seconds);
	void SetRadioHQEnable(int32_t enable);
	/* Drops every stored configuration, then keeps a copy of each given one. */
	void SetMediaConfigs(MediaConfigs configs);

	void SetAvatar(const char *url);
	const char *GetAvatar() const;
	void SetNickName(const char *name);
	const char *GetNickName() const;

	void SetFollowerShareAudioAllow(bool allow);
	bool GetFollowerShareAudioAllow() const;
	void SetFollowerShareAllow(bool allow);
	bool GetFollowerShareAllow() const;
	void SetFollowerShareAudioLimitText(const char *text);
	std::string GetFollowerShareAudioLimitText() const;
	void SetFollowerShareLimitText(const char *text);
	std::string GetFollowerShareLimitText() const;
	void SetRoomTitle(const char *title);
	std::string GetRoomTitle() const;

	std::string GetMediaLogAppId() const;
	std::string GetMediaLogSecret() const;

	void SetLoginStatus(bool logged_in);
	bool GetLoginStatus() const;
	void SetCharmLevel(int32_t level);
	int32_t GetCharmLevel() const;

      private:
	chatRoomManager();
	~chatRoomManager() override = default;

	mutable std::mutex mutex_;
	std::string session_id_;
	std::string taviid_;
	std::string room_id_;
	std::string token_;
	std::string encryp_id_;
	LinkModes link_modes_;
	ChannelTags video_tags_;
	ChannelTags radio_tags_;
	std::string push_server_;
	std::string push_key_;
	int32_t push_type_ = 1;
	int32_t active_interval_ = 5;
	int32_t log_upload_interval_ = 30;
	int32_t radio_hq_enable_ = 1;
	MediaConfigs media_configs_;
	std::string avatar_;
	std::string nick_name_;
	bool follower_share_audio_allow_ = false;
	bool follower_share_allow_ = false;
	std::string follower_share_audio_limit_text_;
	std::string follower_share_limit_text_;
	std::string room_title_;
	std::string media_log_app_id_;
	std::string media_log_secret_;
	bool logged_in_ = false;
	int32_t charm_level_ = 0;
};
