// CUserVoiceCall::RenewChannelKey: a fresh channel key for the joined master channel.
#include "agora-object.h"
#include "chat-room-manager.h"
#include "user-voice-call.h"

// Asks for a key with the stored room and session ids and passes it to the engine. A failed query,
// an empty key or a missing engine changes nothing.
void CUserVoiceCall::RenewChannelKey()
{
	chatRoomManager &store = chatRoomManager::get_instance();
	const std::string room_id = store.GetRoomId();
	const std::string session_id = store.GetSessionId();
	std::string key;
	if (getDynamicKey(room_id.c_str(), session_id.c_str(), key) != 0 || key.empty())
		return;
	CAgoraObject *object = CAgoraObject::PeekAgoraObject();
	if (object && object->GetEngine())
		object->RenewToken(key);
}
