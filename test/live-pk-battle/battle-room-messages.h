/* Battle messages as the room receives them: the IM client signed in to the live-service
 * stand-in's IM WebSocket for the test's room, and units sent through the stand-in's
 * control interface, which the client hands to PKApi as in a live room. */
#pragma once

#include "live-service-runner.h"

#include <memory>
#include <string>

class CIMtavi;

namespace battletest
{

class RoomMessages
{
      public:
	RoomMessages();
	~RoomMessages();

	/* Adds the account (taviid, room, token) to the stand-in, points the IM client at it
	 * and signs in; true once the stand-in counts the signed-in link of the room (a
	 * message sent before the sign-in arrived would be lost).  Interface thread. */
	bool SignIn(LiveServiceRunner &service, const std::string &taviid, const std::string &room,
		    const std::string &token);
	/* For an IM client the program made itself (CIMtavi::CreateInstance): sends to room
	 * through the stand-in; true once the stand-in counts that client's signed-in link.
	 * Interface thread. */
	bool Attach(LiveServiceRunner &service, const std::string &room);
	/* Closes the IM client's link.  Interface thread. */
	void SignOut();
	/* One message of a group from sender with one unit; false when the stand-in refused. */
	bool Send(const std::string &sender, const std::string &unit,
		  const std::string &nick = "s");

	/* A "StarPkLink_Success" unit. */
	static std::string LinkSuccess(const std::string &master_room, const std::string &slave_room,
				       const std::string &nick);
	/* A "StarPkLink_Stop" unit. */
	static std::string LinkStop();
	/* A "RoundPkInfo" unit: stage, status, time in seconds, round and result. */
	static std::string Round(int stage, int status, int time, int round, int ret = 0);

      private:
	int RoomConnections() const;

	LiveServiceRunner *service_ = nullptr;
	std::string room_;
	std::unique_ptr<CIMtavi> im_;
};

} // namespace battletest
