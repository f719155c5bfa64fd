/* CUserVoiceCall: the one process-wide object of the live web calls and of the host's RTC
 * master channel.  This file holds its lifetime and the push address query; the master
 * channel and the other web calls join it in their own files.
 *
 * The object is made by the first GetInstance (the main window does that on its interface
 * thread before other threads use it) and lives until ReleaseInstance. */
#pragma once

#include "query-pub-info.h"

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
	 * ReportStreamStatus. */
	int SendStreamInfo(std::string &em);
	/* Reports the stream up ("/zub/live/streamUp", with the saved channel's tag id) or down
	 * ("/zub/live/streamDown"); 0 whenever the reply held "ec" (em and ec then tell a
	 * refusal), -1 without a usable reply. */
	int ReportStreamStatus(const std::string &path, const std::string &stream_name,
			       std::string &em, int &ec);
	/* Fire-and-forget POST of "/zub/log/dot" (quality null: left out), bounded to 3 s. */
	void ReportLogDot(const char *action_name, const char *quality);
	/* The host's feedback; the reply's "ec" (em its "em"), or -1 without a usable reply. */
	int SendFeedback(const std::string &text, std::string &em);
	/* The watch-together list: item called per usable entry; 0 or -1. */
	int GetVideoList(void *context, VideoListItemCallback item);
	/* The phone-live status into status (unchanged when the reply has none); 0 or -1. */
	int GetPhoneInfo(int &status);
	/* The co-host calls' reply check: 0, or -1 (ec and em filled when the service
	 * refused).  For "/ext/report/getXorTaviid" fills peer; for "/zub/fulltime/createRoom"
	 * stores the push server and key of "pub"."rtmp_pub_link". */
	static int ParseCommonReply(const std::string &path, const std::string &reply, int &ec,
				    std::string &em, XorPeerRecord &peer);

	/* The room's link mode, -1 until the main window sets it for the master channel. */
	int link_mode() const { return link_mode_; }
	void set_link_mode(int mode) { link_mode_ = mode; }

      private:
	CUserVoiceCall() = default;
	~CUserVoiceCall() = default;

	int link_mode_ = -1;
	/* The co-host web API's pending link list, under list_mutex_. */
	std::mutex list_mutex_;
	std::list<std::string> pending_links_;
};
