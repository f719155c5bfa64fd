/* The program's unit targets: the link adaptor and the PK API, each through its
 * process-wide instance (constructed on first use). */
#include "im-message-router.h"

#include "pk-api.h"
#include "tavi-media-link-adaptor.h"

namespace
{

// Forwards each routed unit to the link adaptor or the PK API, looking up the process-wide
// instance on every call and keeping no state of its own. The router has already picked the
// method; UnitMessage and PkUnit then pick the entry point by comparing the exact type again. A
// type that matches no branch there is dropped without a log line, so a type added to the router's
// tables for these two methods needs a branch here as well.
class AdaptorPkTargets final : public ImUnitTargets
{
      public:
	void ChatMessage(const std::string &kind, const std::string &taviid,
			 const std::string &nick, const std::string &roomid,
			 const cJSON *json) override
	{
		Adaptor().ParseChatMessage(kind, taviid, nick, roomid, json);
	}
	void PayGift(const std::string &type, const std::string &taviid, const std::string &nick,
		     const std::string &roomid, const int64_t *serverTime,
		     const cJSON *unit) override
	{
		Adaptor().ParsePayGift(type, taviid, nick, roomid, serverTime, unit);
	}
	void GiftV3(int64_t serverTime, const std::string &taviid, const std::string &nick,
		    const std::string &roomid, const std::string &unitText) override
	{
		Adaptor().ParseGiftV3(serverTime, taviid, nick, roomid, unitText);
	}
	/* The adaptor refreshes the whole link list whatever the unit says. */
	void LinkMessage(const std::string &, const std::string &, const std::string &,
			 const std::string &, const cJSON *) override
	{
		Adaptor().PostMessageTask();
	}
	void UnitMessage(const std::string &type, const cJSON *unit) override
	{
		TaviMediaLinkAdaptor &a = Adaptor();
		if (type == "GangUpApplyRefresh")
			a.OnGamesRefreshQueue(unit);
		else if (type == "GangUpNoticeToStar")
			a.ParseGangUpNoticeToStar(unit);
		else if (type == "Thumbs")
			a.ParseThumbs(unit);
		else if (type == "WarningWindow")
			a.ParseWarningWindow(unit);
		else if (type == "SuspendTips")
			a.ParseSuspendTips(unit);
		else if (type == "Version")
			a.ParseVersion(unit);
	}
	void Kick(const cJSON *root) override { Adaptor().ParseKick(root); }
	void PkUnit(const std::string &type, const std::string &taviid, const std::string &roomid,
		    const std::string &content) override
	{
		PKApi &pk = PKApi::get_instance();
		if (type == "StarPkArenaLink_Apply")
			pk.StarPkArenaLink_Apply(taviid, roomid, content);
		else if (type == "StarPkArenaLink_CancelApply")
			pk.StarPkArenaLink_CancelApply(taviid, roomid, content);
		else if (type == "StarPkArenaLink_Refuse")
			pk.StarPkArenaLink_Refuse(taviid, roomid, content);
		else if (type == "PkActivity")
			pk.PkActivity(taviid, roomid, content);
		else if (type == "StarPkMatchSuccess")
			pk.StarPkMatchSuccess(taviid, roomid, content);
	}
	void PkMessage(const char *type, cJSON *root) override
	{
		// The router still owns root and deletes it once routing ends, so the handler must neither
		// free nor keep it.
		PKApi::get_instance().HandleImMessage(type, root);
	}

      private:
	static TaviMediaLinkAdaptor &Adaptor() { return TaviMediaLinkAdaptor::get_instance(); }
};

} // namespace

ImUnitTargets &LiveImTargets()
{
	// Built on the first call, which C++ makes safe when threads race; having no data members, the
	// one object can serve several routers.
	static AdaptorPkTargets targets;
	return targets;
}
