/* The walk over the service's seat table that fills the link panel's cards, and the two
 * request sequences on a guest (confirming an applicant, ordering a linked guest out) that
 * the panel and the applicants popup share.  Widget-free; the requests run synchronously on
 * the caller's thread. */
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

struct LinkUserRecord;

/* One five-argument card update: index = seat - 1; linked 0 with empty texts for a free
 * seat. */
struct LinkCardUpdate {
	int index = 0;
	int linked = 0;
	std::string userid;
	std::string avatar_url;
	std::string nick;
};

/* The card updates for seats 1 to LinkSeatsFilled(mode); avatar_url turns an avatar id
 * into its URL. */
std::vector<LinkCardUpdate>
LinkSeatUpdates(int link_mode, const std::map<int, LinkUserRecord> &seats,
		const std::function<std::string(const std::string &)> &avatar_url);

/* What the sequences need of the live service. */
class LinkGuestService
{
      public:
	virtual ~LinkGuestService() = default;
	/* The guest's encrypted id from its RTC user id, empty when none came back. */
	virtual std::string ToId(const std::string &user_id) = 0;
	virtual std::string RoomId() = 0;
	/* A link report: the reply's "ec", error = its "em". */
	virtual int Report(const std::string &path, const std::string &room_id,
			   const std::string &to_id, int value, std::string &error) = 0;
};

/* The service over CUserVoiceCall and the session store. */
LinkGuestService &DefaultLinkGuestService();

enum class LinkGuestResult {
	/* No encrypted id: nothing was sent after asking for it. */
	NoToId,
	Sent,
};

/* getXorTaviid, then "/zub/link/confirm"; ec and error hold the confirmation's answer. */
LinkGuestResult ConfirmLinkApplicant(LinkGuestService &service, const std::string &user_id, int &ec,
				     std::string &error);
/* getXorTaviid, then "/m/zubpage/orderSlaveOut", and "/m/zubpage/close" with reason 0 when
 * that answers 60102. */
LinkGuestResult OrderLinkGuestOut(LinkGuestService &service, const std::string &user_id);
