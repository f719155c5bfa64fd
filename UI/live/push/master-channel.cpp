/* The host's RTC master channel through CUserVoiceCall: the engine prepared with the
 * application id and the studio's devices, join and leave, the release of the engine, and
 * the co-host seat changes handed to the six-seat layout. */
#include "agora-object.h"
#include "agora-params.h"
#include "chat-room-manager.h"
#include "rtc-app-id.h"
#include "user-voice-call.h"
#include "video-manage-friends.h"

#include "util/base.h"

#include <cerrno>
#include <cstdlib>

namespace
{

/* The master engine's device managers, process-wide; null when the engine had none. */
agora::rtc::IAudioDeviceManager *audio_devices = nullptr;
agora::rtc::IVideoDeviceManager *video_devices = nullptr;

template <class T> T *query(agora::rtc::IRtcEngine *engine, agora::rtc::RTC_INTERFACE_ID iid)
{
	void *inter = nullptr;
	if (!engine || engine->queryInterface(iid, &inter) != 0)
		return nullptr;
	return static_cast<T *>(inter);
}

/* The encrypted id as the channel's uid: false unless it is a decimal number that fits. */
bool uid_of(const std::string &text, uint32_t &uid)
{
	if (text.empty() || text[0] < '0' || text[0] > '9')
		return false;
	errno = 0;
	char *end = nullptr;
	const unsigned long long value = strtoull(text.c_str(), &end, 10);
	if (errno != 0 || *end != '\0' || value > UINT32_MAX)
		return false;
	uid = (uint32_t)value;
	return true;
}

} // namespace

int CUserVoiceCall::MasterInitSDK(const std::string &app_id)
{
	std::string id = app_id;
	if (id.empty())
		id = RtcAppId();
	else
		blog(LOG_INFO, "MasterInitSDK, key:%s", id.c_str());
	CAgoraObject *object = CAgoraObject::GetAgoraObject(id);
	agora::rtc::IRtcEngine *engine = object->GetEngine();
	/* Without an engine there is nothing to prepare; the join then fails. */
	if (!engine)
		return 1;
	object->SetLogFile();
	engine->setChannelProfile(1);
	object->EnableVideo(false);
	object->SetClientRole(1);
	object->SetLocalViewMirror(false);
	audio_devices = query<agora::rtc::IAudioDeviceManager>(
	    engine, agora::rtc::RTC_IID_AUDIO_DEVICE_MANAGER);
	video_devices = query<agora::rtc::IVideoDeviceManager>(
	    engine, agora::rtc::RTC_IID_VIDEO_DEVICE_MANAGER);
	return 1;
}

int CUserVoiceCall::SetRecordingDevice(const std::string &device_id)
{
	if (audio_devices)
		audio_devices->setRecordingDevice(device_id.c_str());
	return 0;
}

int CUserVoiceCall::SetPlaybackDevice(const std::string &device_id)
{
	if (audio_devices)
		audio_devices->setPlaybackDevice(device_id.c_str());
	return 0;
}

bool CUserVoiceCall::MasterJoinChannel(const std::string &key)
{
	CAgoraObject *object = CAgoraObject::PeekAgoraObject();
	agora::rtc::IRtcEngine *engine = object ? object->GetEngine() : nullptr;
	if (!engine) {
		blog(LOG_ERROR, "MasterJoinChannel: the master engine is not prepared");
		return false;
	}
	AgoraSetParameters(engine, "{\"che.audio.high.quality.mode\":true}");
	object->SetAudioHighQuality(true, true, true);
	object->SetAudioProfile();
	chatRoomManager &store = chatRoomManager::get_instance();
	uint32_t uid = 0;
	if (!uid_of(store.GetEncrypId(), uid)) {
		blog(LOG_ERROR, "MasterJoinChannel: the encrypted id is not a number");
		return false;
	}
	return object->JoinChannel(store.GetRoomId(), uid, key);
}

int CUserVoiceCall::MasterLeaveChannel()
{
	CAgoraObject *object = CAgoraObject::PeekAgoraObject();
	if (object)
		object->LeaveChannel();
	return 1;
}

void CUserVoiceCall::ReleaseDeviceManagers()
{
	if (audio_devices)
		audio_devices->release();
	if (video_devices)
		video_devices->release();
	audio_devices = nullptr;
	video_devices = nullptr;
	CAgoraObject::GetAgoraObject();
	CAgoraObject::ReleaseAgoraObject();
}

void CUserVoiceCall::UpdateLinkSeat(uint32_t uid, int change, int seat)
{
	if (link_mode_ == 6)
		CVideoManageFriends::get_instance().UpdateSeat(uid, change, seat);
}
