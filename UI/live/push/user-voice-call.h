/* CUserVoiceCall: the one process-wide object of the live web calls and of the host's RTC
 * master channel.  This file holds its lifetime and the push address query; the master
 * channel and the other web calls join it in their own files.
 *
 * The object is made by the first GetInstance (the main window does that on its interface
 * thread before other threads use it) and lives until ReleaseInstance. */
#pragma once

#include "media-encode-config.h"
#include "query-pub-info.h"
#include "service-answer.h"

#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <string>

/* The co-host calls' peer: filled by ParseCommonReply for "/ext/report/getXorTaviid". */
struct XorPeerRecord {
	std::string toId;
	std::string nickName;
};

/* The room preparation handed to the start-live dialog: the link-mode map (typeid -> the
 * entry's JSON), the video and radio tag maps (itemId -> itemName), the audio and video
 * follower-share flags, their limit texts, and the room title. */
typedef void (*LivePrepareInfoCallback)(std::map<int, std::string> link_modes,
					std::map<std::string, std::string> video_tags,
					std::map<std::string, std::string> radio_tags,
					bool share_audio_allow, bool share_allow,
					std::string share_audio_limit_text,
					std::string share_limit_text, std::string title);
/* The seven permissions: linkEnable, radioEnable, link modes 20, 11 (or 16), 33, 21, 6. */
typedef void (*LivePermissionCallback)(bool link, bool radio, bool mode20, bool mode11,
				       bool mode33, bool mode21, bool mode6);
/* One video of the watch-together list; mv_id and pic_url may be null.  The texts live
 * only during the call. */
typedef void (*VideoListItemCallback)(void *context, const char *mv_id, const char *mv_name,
				      const char *mv_url, const char *pic_url);

/* One co-host of the link list ("linked_list" of "/m/zubpage/waitList"). */
struct LinkUserRecord {
	std::string agora_taviid;
	std::string avatar;
	std::string nickname;
};

/* The link list's callbacks; each runs only when it and the context are both set, on the
 * caller's thread, with texts that live only during the call. */
typedef void (*LinkUserCallback)(const char *avatar, const char *nickname,
				 const char *agora_id, void *context);
typedef void (*WaitCountCallback)(int count, void *context);
/* The link users by position index, ordered. */
typedef void (*LinkMapCallback)(std::map<int, LinkUserRecord> users, void *context);
typedef void (*OnlineTypeCallback)(int online_type, void *context);
/* The push-failure notifier: (0, HTTP status of the failed request, context). */
typedef void (*PushFailureNotifier)(int zero, int http_status, void *context);
/* The link-list notifier: (text, text, int). */
typedef void (*LinkListNotifier)(const std::string &first, const std::string &second, int kind);

/* The 32 lower-case hexadecimal characters of the MD5 of every byte of bytes. */
std::string Md5Hex(const std::string &bytes);

class CUserVoiceCall
{
      public:
	/* The object, made on the first call.  Not guarded: the first call comes from the
	 * interface thread before any other. */
	static CUserVoiceCall *GetInstance();
	/* The object or null; never makes it. */
	static CUserVoiceCall *PeekInstance();
	/* Destroys the object (a later GetInstance makes a new one); nothing without one. */
	static void ReleaseInstance();

	/* Asks the live service where and how to push: "/zub/live/querypub" on the API host,
	 * repeated on the fallback hosts when the API host does not answer, then
	 * parseQuerypub.  0 on success (info filled), -1 on any failure (error holds the
	 * service's text when it gave one).  Blocking; the push controller's worker. */
	int getLiveQuerypub(int pushMode, int linkMode, int businessType, int width, int height,
			    int pushError, QueryPubInfo &info, std::string &error);

	/* Reads a push address reply into info; on success with a push type it also stores the
	 * session-wide part in the session store and sets the seat table up.  0 on success,
	 * the reply's "ec" when it is not 0 (error = its "em"), -1 otherwise (error =
	 * "登录信息已过期，请重新登录" for an empty body).  Each reply advances the process's push
	 * numbering once it has a push URL. */
	int parseQuerypub(const std::string &body, std::string &error, QueryPubInfo &info);

	/* Room preparation and show reports (room-prepare.cpp, prepare-parse.cpp,
	 * show-reports.cpp).  Each blocks its caller for its request (and the fallback hosts
	 * where it has them); every query value is percent-encoded. */

	/* Fetches "/zub/live/prepare"; on success hands the maps (with "000" -> "无" added to
	 * both tag maps) to info and the seven permissions to permissions (either may be
	 * null) and returns 0.  On failure shows a message box and returns -1.  Interface
	 * thread. */
	int GetLivePrepare(LivePrepareInfoCallback info, LivePermissionCallback permissions);
	/* Reads a prepare reply into the outputs; the error text, empty on success. */
	std::string ParseLivePrepare(const std::string &reply, std::map<int, std::string> &link_modes,
				     std::map<std::string, std::string> &video_tags,
				     std::map<std::string, std::string> &radio_tags,
				     int permissions[7], bool &share_allow, bool &share_audio_allow,
				     std::string &share_limit_text,
				     std::string &share_audio_limit_text, std::string &title);
	/* Sends the start-show information; message boxes on failure.  Interface thread. */
	void UpdateStartShowInfo(const std::string &title, bool notify_fans,
				 const std::string &channel_name);
	/* Stream up for the session store's push key (up to its first "?"); the result of
	 * ReportStreamStatus, with the reply's "ec" in *ec when ec is given. */
	int SendStreamInfo(std::string &em, int *ec = nullptr);
	/* Reports the stream up ("/zub/live/streamUp", with the saved channel's tag id) or down
	 * ("/zub/live/streamDown"); 0 whenever the reply held "ec" (em and ec then tell a
	 * refusal), -1 without a usable reply. */
	int ReportStreamStatus(const std::string &path, const std::string &stream_name,
			       std::string &em, int &ec);
	/* Fire-and-forget POST of "/zub/log/dot" (quality null: left out), bounded to 3 s. */
	void ReportLogDot(const char *action_name, const char *quality);
	/* The host's feedback, sent to the API host and, when it gives no 200, to the
	 * fallback hosts.  Blocks for the requests (any thread but the interface one). */
	ServiceAnswer SendFeedback(const std::string &text);
	/* The watch-together list: item called per usable entry; 0 or -1. */
	int GetVideoList(void *context, VideoListItemCallback item);
	/* The phone-live status into status (unchanged when the reply has none); 0 or -1. */
	int GetPhoneInfo(int &status);
	/* The co-host calls' reply check: 0, or -1 (ec and em filled when the service
	 * refused).  For "/ext/report/getXorTaviid" fills peer; for "/zub/fulltime/createRoom"
	 * stores the push server and key of "pub"."rtmp_pub_link". */
	static int ParseCommonReply(const std::string &path, const std::string &reply, int &ec,
				    std::string &em, XorPeerRecord &peer);

	/* Co-host web API (co-host-reports.cpp, link-list.cpp, link-user-events.cpp).  Each
	 * blocks its caller for its request and the fallback hosts; every query and body
	 * value is percent-encoded and URLs reach log lines masked.  Any thread. */

	/* A link report of "/zub/link/confirm", "/m/zubpage/connSuccess", "/m/zubpage/close",
	 * "/m/zubpage/orderSlaveOut", "/zub/link/setConfig" or "/m/zubpage/setting"; value is
	 * the position index, reason or type by path, link_type the link-mode typeid whose
	 * stored value "setConfig" sends.  The reply's "ec" (error = its "em"); -1 with
	 * "本地网络不好，上报连麦状态失败" when no host answered, -1 for a reply without "ec" and
	 * for another path (nothing sent).  peer may be null. */
	int ReportVideoCallUser(std::string path, std::string room_id, std::string remote_id,
				int value, std::string &error, XorPeerRecord *peer, int link_type);
	/* A report of the full-time room ("/zub/fulltime/..."; another path is sent without a
	 * query).  The reply's "ec"; -1 with "本地网络不好，上报24小时房状态失败" when no host
	 * answered, -1 for a reply without "ec".  A created room's push address goes to the
	 * session store.  peer may be null. */
	int ReportFullTimeAPI(std::string path, std::string room_id, std::string &error,
			      XorPeerRecord *peer);
	/* A signed report under "/ext/report/": "zubLinkMode" (id = room id, status),
	 * "linkCallBack" (id, remote id, status) or "getXorTaviid" (id = the source id,
	 * type), which fills peer.  Signed with the stream name, "127.0.0.1", the signing key
	 * and the time; silent when no host answers; another path sends nothing. */
	void SendVideoCallInfo(std::string path, std::string id, std::string remote_id,
			       uint32_t status, const char *type, XorPeerRecord *peer);
	/* Fetches the link and wait list and hands it to ParseLinkList; no callback runs when
	 * no host answers. */
	void GetWaitList(LinkUserCallback link_user, LinkUserCallback wait_user,
			 WaitCountCallback wait_count, LinkMapCallback link_map,
			 OnlineTypeCallback online_type, void *context);
	/* Reads a wait-list reply into the callbacks: 0, or -1 (ec and em passed out when the
	 * reply had them). */
	int ParseLinkList(std::string reply, int &ec, std::string &em, LinkUserCallback link_user,
			  LinkUserCallback wait_user, WaitCountCallback wait_count,
			  LinkMapCallback link_map, OnlineTypeCallback online_type, void *context);
	/* The RTC channel key of the room into key: 0, -1, or the service's non-zero "ec".
	 * Every -1 also reaches the push-failure notifier. */
	int getDynamicKey(const char *room_id, const char *session_id, std::string &key);
	/* Reads a dynamic-key reply: 0 with key, -1, or the non-zero "ec". */
	int parseDynamicKey(std::string reply, std::string &key);
	/* The RTC engine asked for a new channel key: getDynamicKey with the store's room
	 * and session ids, and a non-empty key goes straight to the master engine's
	 * renewToken.  Nothing else on failure.  Blocks the engine's event thread
	 * (agora-object library, renew-channel-key.cpp). */
	void RenewChannelKey();
	/* A remote user joined the master channel: the XOR id, then the connect report,
	 * escalated to "orderSlaveOut" and on 60102 to "close".  Nothing in link mode 20 or
	 * 11.  The RTC thread. */
	void OnLinkUserJoined(uint32_t uid);
	/* A remote user left: the close report; a refusal is shown to the host in a box
	 * posted to the interface thread (not awaited).  Nothing in link mode 20 or 11. */
	void OnLinkUserLeft(uint32_t uid);
	/* Tells the link-list notifier (when installed) "clear", "clear", 3 and appends value
	 * to the pending link list under the lock. */
	void ClearLinkList(int32_t value);
	/* A copy of the pending link list, taken under the lock. */
	std::list<int32_t> PendingLinkList();

	/* The host's RTC master channel (master-channel.cpp, in the RTC engine library).
	 * Interface thread, in the main window's order: MasterInitSDK, the engine settings,
	 * the devices, MasterJoinChannel; for the stop MasterLeaveChannel, then
	 * ReleaseDeviceManagers and ReleaseInstance. */

	/* Prepares the master engine with app_id (empty: the RTC application id setting):
	 * initialised, logging to "AgoraSDK.log" beside the program, live broadcasting,
	 * video off, broadcaster, no mirroring; keeps its audio and video device managers.
	 * Always 1. */
	int MasterInitSDK(const std::string &app_id);
	/* The device for the master engine's audio device manager, when it has one.  0. */
	int SetRecordingDevice(const std::string &device_id);
	int SetPlaybackDevice(const std::string &device_id);
	/* Joins the master channel: high-quality audio, the store's room id as channel, its
	 * encrypted id as uid, key (empty: none).  False when the engine refused, or when the
	 * encrypted id is not an unsigned 32-bit decimal number (nothing is joined then). */
	bool MasterJoinChannel(const std::string &key);
	/* Leaves the master channel.  1. */
	int MasterLeaveChannel();
	/* Releases both device managers, then the master engine and its object. */
	void ReleaseDeviceManagers();
	/* In link mode 6, the layout manager's seat update of uid (change 1: left, else
	 * joined) on seat; nothing in any other mode.  The thread of the co-host reports. */
	void UpdateLinkSeat(uint32_t uid, int change, int seat);

	/* Media configuration (media-encode-config.cpp).  Blocking on the caller's thread. */

	/* POSTs "/zub/media/config" with the session and room ids and ext_json (every value
	 * percent-encoded), repeated on the fallback hosts, and parses the answer into config.
	 * 0; -1 for no answer or a refusal ("http-failed" then); -2 for an inner config text
	 * that is not JSON. */
	int SetMediaConfig(const std::string &ext_json, MediaEncodeConfig &config);
	/* SetMediaConfig with {"switch":1,"encode":1} (formatted over lines and tabs). */
	int ReportEncodeSwitch(MediaEncodeConfig &config);
	/* SetMediaConfig with {"switch":1,"encode":0}. */
	int ReportEncodeSwitchOff(MediaEncodeConfig &config);
	/* Reads a media configuration reply into config: 0; -1 for an empty or unreadable
	 * reply, a refusal (error = its "em") or a reply without data.config; -2 when the
	 * config text is not JSON.  "enc_cfg" replaces the items; "default" and "selected"
	 * are appended. */
	static int ParseMediaConfig(const std::string &reply, std::string &error,
				    MediaEncodeConfig &config);

	/* The notifiers, installed by the main window before the master channel starts (and
	 * removed with null after it stopped). */
	void SetPushFailureNotifier(PushFailureNotifier notifier, void *context)
	{
		push_failure_ = notifier;
		push_failure_context_ = context;
	}
	void SetLinkListNotifier(LinkListNotifier notifier) { link_list_notifier_ = notifier; }

	/* The room's link mode, -1 until the main window sets it for the master channel. */
	int link_mode() const { return link_mode_; }
	void set_link_mode(int mode) { link_mode_ = mode; }

      private:
	CUserVoiceCall() = default;
	~CUserVoiceCall() = default;

	int link_mode_ = -1;
	/* The co-host web API's pending link list, under list_mutex_. */
	std::mutex list_mutex_;
	std::list<int32_t> pending_links_;
	PushFailureNotifier push_failure_ = nullptr;
	void *push_failure_context_ = nullptr;
	LinkListNotifier link_list_notifier_ = nullptr;
};
