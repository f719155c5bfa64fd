/* The studio's side for the companion tests: its IM client with the local server on the
 * studio's port 11111 (or the one given) and the run's token, the room side left
 * unconnected. */
#pragma once

#include "chat-room-manager.h"
#include "im-settings.h"
#include "im-tavi.h"

/* The process-wide client (CIMtavi::DestroyInstance ends it). */
inline ::CIMtavi *StartStudioLocalServer(int port = 11111)
{
	ImSettings s;
	s.plug_port = port;
	s.host = "127.0.0.1:9";
	s.plug_auth_ms = 5000;
	s.reconnect_ms = 60000;
	SetImSettings(s);
	chatRoomManager &store = chatRoomManager::get_instance();
	store.SetTaviid("100");
	store.SetRoomId("900");
	store.SetSessionId("session-1");
	return ::CIMtavi::CreateInstance(nullptr);
}
