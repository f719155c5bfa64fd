/* The battle tests' room messages through the IM client. */
#include "battle-room-messages.h"

#include "chat-room-manager.h"
#include "im-settings.h"
#include "im-tavi.h"
#include "process-events-until.h"

#include <cstdlib>

namespace battletest
{

namespace
{

/* The text as a JSON string's content. */
std::string Quoted(const std::string &text)
{
	std::string out;
	for (char c : text) {
		// Only quotes and backslashes are escaped, so {"a":1} becomes {\"a\":1}. Control
		// characters pass through unchanged, and the text must not contain them.
		if (c == '"' || c == '\\')
			out += '\\';
		out += c;
	}
	return out;
}

} // namespace

RoomMessages::RoomMessages() = default;

// Defined here because the header only declares CIMtavi, and destroying the unique_ptr needs the
// complete type.
RoomMessages::~RoomMessages() = default;

bool RoomMessages::SignIn(LiveServiceRunner &service, const std::string &taviid,
			  const std::string &room, const std::string &token)
{
	service_ = &service;
	room_ = room;
	StandInAccount account;
	account.taviid = taviid;
	account.room_id = room;
	account.token = token;
	account.session_id = "battle-session";
	if (!service.add_account(account))
		return false;
	chatRoomManager &session = chatRoomManager::get_instance();
	session.SetTaviid(taviid);
	session.SetRoomId(room);
	session.SetToken(token);
	ImSettings settings;
	settings.host = "127.0.0.1:" + std::to_string(service.port());
	settings.ca_bundle = service.ca_path();
	settings.plug_port = 0;
	SetImSettings(settings);
	im_ = std::make_unique<CIMtavi>(nullptr);
	im_->Start();
	return process_events_until([this] { return im_->IsConnected(); }, 15000) &&
	       process_events_until([this] { return RoomConnections() == 1; }, 15000);
}

bool RoomMessages::Attach(LiveServiceRunner &service, const std::string &room)
{
	// im_ stays as it was: the client belongs to the program, so SignOut() does not close a client
	// that was only attached.
	service_ = &service;
	room_ = room;
	return process_events_until([this] { return RoomConnections() == 1; }, 15000);
}

void RoomMessages::SignOut()
{
	// Destroying the client ends its link, and a second call does nothing. service_ and room_ are
	// kept.
	im_.reset();
}

// Returns -1 when there is no service or the reply holds no count. The waits for exactly 1 then
// simply go on until their time-out.
int RoomMessages::RoomConnections() const
{
	if (!service_)
		return -1; /* neither signed in nor attached: a test that failed before */
	const std::string reply = service_->control_get("/im/connections?roomid=" + room_);
	const size_t at = reply.find("\"connections\"");
	const size_t colon = at == std::string::npos ? at : reply.find(':', at);
	// atoi skips blanks after the colon and stops at the first character that is no digit, so
	// "connections": 1} gives 1.
	return colon == std::string::npos ? -1 : atoi(reply.c_str() + colon + 1);
}

bool RoomMessages::Send(const std::string &sender, const std::string &unit, const std::string &nick)
{
	if (!service_)
		return false; /* neither signed in nor attached: a test that failed before */
	/* Message ids stay unique across the program's clients. */
	static int msgid = 1;
	// The message is itself JSON and travels as a string inside the JSON body, hence the Quoted()
	// below. At this inner level sender, nick and unit go in unescaped: a nick containing a quote
	// would break the message.
	const std::string text = "{\"type\":\"group\",\"server_time\":1,\"groups\":[{\"msgid\":\"" +
				 std::to_string(msgid++) + "\",\"taviid\":\"" + sender +
				 "\",\"roomid\":\"" + room_ + "\",\"nick\":\"" + nick +
				 "\",\"units\":[" + unit + "]}]}";
	const std::string body =
	    "{\"roomid\":\"" + room_ + "\",\"texts\":[\"" + Quoted(text) + "\"]}";
	// Any status other than 200 counts as a refusal.
	return service_->control("POST", "/im/send", body, service_->token()) == 200;
}

std::string RoomMessages::LinkSuccess(const std::string &master_room,
				      const std::string &slave_room, const std::string &nick)
{
	// The rooms and the nickname are strings, PKTYPE is a bare number. The arguments are inserted
	// unescaped.
	return "{\"type\":\"StarPkLink_Success\",\"Link.StarPkLink_Success.data\":{"
	       "\"master_roomid\":\"" +
	       master_room + "\",\"slave_roomid\":\"" + slave_room + "\",\"other_nickname\":\"" +
	       nick + "\",\"PKTYPE\":1}}";
}

std::string RoomMessages::LinkStop()
{
	return "{\"type\":\"StarPkLink_Stop\",\"Link.StarPkLink_Stop.data\":{\"stopType\":\"1\","
	       "\"pkResult\":\"\",\"pkResultStarid\":\"\",\"rewardPunishmentTime\":0,"
	       "\"pkType\":1}}";
}

std::string RoomMessages::Round(int stage, int status, int time, int round, int ret)
{
	// All five values are written as bare numbers, so a receiver sees "time":300 and not
	// "time":"300".
	return "{\"type\":\"RoundPkInfo\",\"RoundPkInfo.roundPkInfo\":{\"stage\":" +
	       std::to_string(stage) + ",\"status\":" + std::to_string(status) +
	       ",\"time\":" + std::to_string(time) + ",\"round\":" + std::to_string(round) +
	       ",\"ret\":" + std::to_string(ret) + "}}";
}

} // namespace battletest
