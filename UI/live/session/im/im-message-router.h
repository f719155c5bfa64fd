/* ImMessageRouter: decodes one text of the room's IM stream and routes its units.
 *
 * A text is a JSON object with "type" and, optionally, "server_time":
 *   "sauth_ret"  data."ec" 200 is the accepted sign-in; anything else is logged
 *   "ws_kick"    the whole message goes to Kick
 *   "group"      "groups" is walked in order; each group carries "taviid", "nick",
 *                "roomid" (the sender; empty when absent), "msgid" (required) and
 *                "units".  A group whose "msgid" equals the last group's ends the
 *                message: neither it nor any later group of the message is handled
 *                (only the last id is remembered, so A B A is handled three times).
 *   others       ignored
 * Every unit of a group goes first to one adaptor entry point chosen by its "type"
 * (Message, EnterRoom, Gift, GiftV3, any type containing "Link", GangUpApplyRefresh,
 * GangUpNoticeToStar, Thumbs, WarningWindow, SuspendTips, Version), then, for the battle
 * types, to the PK API (five queued entry points with the unit as compact JSON, ten types
 * through PkMessage with the whole message).
 *
 * Messages for the room panels (chat, gifts, kicks, links, games notices) therefore reach
 * the main window only through TaviMediaLinkAdaptor's receiver slots and PKApi's
 * signals; this router adds no signal of its own.
 *
 * One router serves one IM client and runs on that client's worker thread only (the last
 * message id and the counts of dropped texts are not locked).  An exception thrown by a
 * target ends the handling of that message with four error lines; the router stays
 * usable.
 *
 * What the room sends must not grow the log with it: a dropped text is logged as its first
 * bytes (control bytes escaped) and its length, and of the texts dropped for one reason
 * only the 1st, 2nd, 4th, 8th ... are logged, each with the count so far. */
#pragma once

#include <cstdint>
#include <map>
#include <string>

struct cJSON;

/* Where units go.  LiveImTargets() is the program's: TaviMediaLinkAdaptor and PKApi,
 * through their process-wide instances; tests record instead.  Every call comes from the
 * router's thread; pointers are valid for the call only. */
class ImUnitTargets
{
      public:
	virtual ~ImUnitTargets() = default;
	virtual void ChatMessage(const std::string &kind, const std::string &taviid,
				 const std::string &nick, const std::string &roomid,
				 const cJSON *json) = 0;
	/* serverTime points at 0 when the message has no "server_time". */
	virtual void PayGift(const std::string &type, const std::string &taviid,
			     const std::string &nick, const std::string &roomid,
			     const int64_t *serverTime, const cJSON *unit) = 0;
	virtual void GiftV3(int64_t serverTime, const std::string &taviid, const std::string &nick,
			    const std::string &roomid, const std::string &unitText) = 0;
	virtual void LinkMessage(const std::string &type, const std::string &taviid,
				 const std::string &nick, const std::string &roomid,
				 const cJSON *unit) = 0;
	/* One of "GangUpApplyRefresh", "GangUpNoticeToStar", "Thumbs", "WarningWindow",
	 * "SuspendTips", "Version": the adaptor entry point of that type. */
	virtual void UnitMessage(const std::string &type, const cJSON *unit) = 0;
	virtual void Kick(const cJSON *root) = 0;
	/* The five queued battle entry points, by type. */
	virtual void PkUnit(const std::string &type, const std::string &taviid,
			    const std::string &roomid, const std::string &content) = 0;
	virtual void PkMessage(const char *type, cJSON *root) = 0;
};

/* The program's targets (a process-wide object). */
ImUnitTargets &LiveImTargets();

/* True when text is a "group" message whose every unit is a plain chat line: a "Message"
 * whose style is not "PAY_MSG" (those carry gifts) or an "EnterRoom".  Such texts are the
 * first to go when the client's queue is full (im-text-queue.h).  Any thread. */
bool ImTextIsChat(const std::string &text);

/* The log's view of texts dropped for a reason, counted per reason.  Not locked. */
class ImDroppedTexts
{
      public:
	/* How many bytes of a text its log line shows at most. */
	static constexpr size_t kExcerptBytes = 120;

	/* Counts text as dropped for reason (the text naming the log line).  Returns what
	 * the line shows of it: its first bytes, "..." when cut, and "(N bytes)", from the
	 * second on with "; C such texts, S not logged" inside the brackets.  Empty when this
	 * one is only counted. */
	std::string Note(const char *reason, const std::string &text);

      private:
	std::map<std::string, uint64_t> counts_;
};

class ImMessageRouter
{
      public:
	explicit ImMessageRouter(ImUnitTargets &targets) : targets_(targets) {}

	/* Decodes and routes one text (UTF-8).  Logs what it drops. */
	void Process(const std::string &text);

      private:
	/* Logs text, dropped, through format (one "%s" for what ImDroppedTexts::Note shows)
	 * when the count of its reason says so. */
	void LogDropped(int level, const char *format, const std::string &text);
	void Route(const std::string &text, cJSON *root);
	void Group(const std::string &text, cJSON *root, int64_t serverTime);
	void Unit(const cJSON *units, const cJSON *unit, cJSON *root, int64_t serverTime,
		  const std::string &taviid, const std::string &nick, const std::string &roomid);

	ImUnitTargets &targets_;
	std::string last_msgid_;
	ImDroppedTexts dropped_;
};
