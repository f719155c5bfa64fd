/* The host's master engine of link mode 6 as the benchmarks of the co-host layout prepare
 * it: the layout relaying to publishUrl (empty: no relay), CUserVoiceCall's engine with the
 * studio picture as its external capture at width x height and 1000 kb/s. */
#pragma once

#include "agora-object.h"
#include "user-voice-call.h"
#include "video-manage-friends.h"

#include <string>

/* The prepared master object, null (nothing to release) when no engine could be made. */
inline CAgoraObject *PrepareMode6MasterEngine(const std::string &publishUrl, int width,
					      int height)
{
	CVideoManageFriends::get_instance().SetLinkMode(6, publishUrl, nullptr);
	CUserVoiceCall *call = CUserVoiceCall::GetInstance();
	call->set_link_mode(6);
	call->MasterInitSDK("");
	CAgoraObject *object = CAgoraObject::PeekAgoraObject();
	if (!object || !object->GetEngine())
		return nullptr;
	object->SetCameraIndexParam(true);
	object->EnableVideo(true);
	object->SetVideoEncoderConfiguration(width, height, 1000);
	return object;
}
