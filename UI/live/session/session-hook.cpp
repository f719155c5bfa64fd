/* The live session hook answered from chatRoomManager. */
#include "session-hook.h"

#include "chat-room-manager.h"
#include "live-session-hook.h"

namespace
{

chatRoomManager &store()
{
	return Singleton<chatRoomManager>::get_instance();
}

} // namespace

void InstallLiveSessionHook()
{
	LiveSessionHook hook;
	hook.get_login_status = [] { return store().GetLoginStatus(); };
	hook.set_login_status = [](bool logged_in) { store().SetLoginStatus(logged_in); };
	/* The avatar and nickname are set on the interface thread, where the windows read
	 * them, so the stored characters are copied before any further set. */
	hook.get_avatar = [] { return std::string(store().GetAvatar()); };
	hook.get_tavi_id = [] { return store().GetTaviid(); };
	hook.get_nickname = [] { return std::string(store().GetNickName()); };
	SetLiveSessionHook(hook);
}
