/* CUserVoiceCall: the one process-wide object of the live web calls and of the host's RTC
 * master channel.  This file holds its lifetime and the push address query; the master
 * channel and the other web calls join it in their own files.
 *
 * The object is made by the first GetInstance (the main window does that on its interface
 * thread before other threads use it) and lives until ReleaseInstance. */
#pragma once

#include "query-pub-info.h"

#include <list>
#include <mutex>
#include <string>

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
