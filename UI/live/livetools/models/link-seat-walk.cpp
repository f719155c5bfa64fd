/* The seat-table walk and the guest request sequences. */
#include "link-seat-walk.h"

#include "link-grid.h"

#include "chat-room-manager.h"
#include "user-voice-call.h"

namespace
{

/* The service's answer to an order-out of a guest whose link is already gone: the link is
 * then closed as well. */
constexpr int kOrderOutClose = 60102;

class VoiceCallService : public LinkGuestService
{
      public:
	std::string ToId(const std::string &user_id) override
	{
		// The record is local and read straight after the call, so this relies on the request
		// being synchronous. The call's own result is not used: an empty toId is what signals
		// failure.
		XorPeerRecord peer;
		CUserVoiceCall::GetInstance()->SendVideoCallInfo("/ext/report/getXorTaviid",
								 user_id, "", 0, "encrypt", &peer);
		return peer.toId;
	}
	std::string RoomId() override
	{
		return Singleton<chatRoomManager>::get_instance().GetRoomId();
	}
	int Report(const std::string &path, const std::string &room_id, const std::string &to_id,
		   int value, std::string &error) override
	{
		return CUserVoiceCall::GetInstance()->ReportVideoCallUser(path, room_id, to_id,
									  value, error, nullptr, 0);
	}
};

} // namespace

std::vector<LinkCardUpdate>
LinkSeatUpdates(int link_mode, const std::map<int, LinkUserRecord> &seats,
		const std::function<std::string(const std::string &)> &avatar_url)
{
	std::vector<LinkCardUpdate> updates;
	// Seats count from 1 and cards from 0, so seat 3 updates card 2. Mode 11 gives eight updates,
	// mode 6 none, and table entries outside the range are ignored.
	for (int seat = 1; seat <= LinkSeatsFilled(link_mode); seat++) {
		LinkCardUpdate update;
		update.index = seat - 1;
		auto found = seats.find(seat);
		if (found != seats.end()) {
			update.linked = 1;
			update.userid = found->second.agora_taviid;
			// avatar_url is called for occupied seats alone; an empty std::function would throw
			// here.
			update.avatar_url = avatar_url(found->second.avatar);
			update.nick = found->second.nickname;
		}
		// Free seats are pushed too, with linked 0 and empty texts, so a card whose guest has left
		// is cleared.
		updates.push_back(update);
	}
	return updates;
}

LinkGuestService &DefaultLinkGuestService()
{
	static VoiceCallService service;
	return service;
}

LinkGuestResult ConfirmLinkApplicant(LinkGuestService &service, const std::string &user_id, int &ec,
				     std::string &error)
{
	// The encrypted id comes first because the report addresses the guest by it. On NoToId, ec and
	// error are left untouched, so they hold an answer only after Sent.
	const std::string to_id = service.ToId(user_id);
	if (to_id.empty())
		return LinkGuestResult::NoToId;
	ec = service.Report("/zub/link/confirm", service.RoomId(), to_id, 0, error);
	return LinkGuestResult::Sent;
}

LinkGuestResult OrderLinkGuestOut(LinkGuestService &service, const std::string &user_id)
{
	const std::string to_id = service.ToId(user_id);
	if (to_id.empty())
		return LinkGuestResult::NoToId;
	// Read once, so that the order-out and a following close name the same room.
	const std::string room_id = service.RoomId();
	std::string error;
	// Sent means the request went out, not that the service agreed: other codes and the error text
	// are dropped here.
	if (service.Report("/m/zubpage/orderSlaveOut", room_id, to_id, 0, error) == kOrderOutClose)
		service.Report("/m/zubpage/close", room_id, to_id, 0, error);
	return LinkGuestResult::Sent;
}
