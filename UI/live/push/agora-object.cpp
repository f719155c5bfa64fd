// The master channel's process-wide RTC engine and its operations.
#include "agora-object.h"

#include "agora-params.h"

#include "util/base.h"

#include <QCoreApplication>

#include <atomic>
#include <unistd.h>

namespace
{

std::atomic<CAgoraObject *> instance{nullptr};
// Ids and channel names are cut to this many bytes, while a log path over its own limit is refused
// instead of cut.
constexpr size_t kMaxIdBytes = 127;
constexpr size_t kMaxPathBytes = 259;

} // namespace

// A call after a failed engine creation tries again, and each call with a non-empty id initialises
// the engine again. Loading and storing the pointer are separate steps, so creation has to stay on
// one thread.
CAgoraObject *CAgoraObject::GetAgoraObject(const std::string &app_id)
{
	CAgoraObject *object = instance.load();
	if (!object) {
		object = new CAgoraObject();
		instance.store(object);
	}
	object->GetEngine();
	if (!app_id.empty())
		object->Initialize(app_id);
	return object;
}

CAgoraObject *CAgoraObject::PeekAgoraObject()
{
	return instance.load();
}

void CAgoraObject::ReleaseAgoraObject()
{
	// The pointer is taken out first, so PeekAgoraObject answers null before the engine goes, and
	// a second release finds nothing to do.
	CAgoraObject *object = instance.exchange(nullptr);
	if (!object)
		return;
	// The engine goes before the object because observer_ is a member the engine may still have
	// registered.
	agora::rtc::IRtcEngine::release(object->engine_, false);
	delete object;
}

CAGEngineEventHandler &CAgoraObject::EventHandler()
{
	// Never deleted, so a callback arriving while the process exits still finds its handler. It is
	// separate from CAgoraObject, so its targets and last bitrate survive ReleaseAgoraObject.
	static CAGEngineEventHandler *handler = new CAGEngineEventHandler();
	return *handler;
}

agora::rtc::IRtcEngine *CAgoraObject::GetEngine()
{
	if (!engine_) {
		engine_ = createAgoraRtcEngine();
		if (!engine_)
			blog(LOG_ERROR, "createAgoraRtcEngine Error");
	}
	return engine_;
}

void CAgoraObject::Initialize(const std::string &app_id)
{
	const std::string id = app_id.substr(0, kMaxIdBytes);
	blog(LOG_INFO, "CAgoraObject::GetAgoraObject:%p", (void *)engine_);
	if (!engine_)
		return;
	agora::rtc::RtcEngineContext context;
	context.eventHandler = &EventHandler();
	// The context only points into id, which therefore has to live until initialize returns.
	context.appId = id.c_str();
	context.context = nullptr;
	context.areaCode = 0xFFFFFFFF;
	context.logConfig.filePath = nullptr;
	context.logConfig.fileSize = -1;
	context.logConfig.level = 1;
	const int result = engine_->initialize(context);
	if (result < 0)
		blog(LOG_ERROR, "CAgoraObject::initialize Error:%d", result);
	EnableAudioVolumeIndication(400, 3, 0);
}

bool CAgoraObject::EnableAudioVolumeIndication(int interval, int smooth, int vad)
{
	return AgoraSetObject(engine_, "che.audio.volume_indication",
			      "{\"interval\":%d,\"smooth\":%d,\"vad\":%d}", interval, smooth,
			      vad) == 0;
}

bool CAgoraObject::EnableVideo(bool on)
{
	return (on ? engine_->enableVideo() : engine_->disableVideo()) == 0;
}

bool CAgoraObject::SetCameraIndexParam(bool on)
{
	agora::media::IMediaEngine *media = AgoraMediaEngine(engine_);
	if (!media)
		return false;
	int result;
	if (on) {
		AgoraSetParameters(engine_, "{\"che.video.local.camera_index\":1024}");
		// The engine keeps a pointer to the member observer_, so this object must outlive the
		// registration. The camera parameter's own result is not part of the answer.
		result = media->registerVideoFrameObserver(&observer_);
	} else {
		// Undone in reverse order: the observer goes before the camera index is reset.
		media->registerVideoFrameObserver(nullptr);
		AgoraSetParameters(engine_, "{\"che.video.local.camera_index\":0}");
		result = media->registerAudioFrameObserver(nullptr);
	}
	media->release();
	return result == 0;
}

bool CAgoraObject::SetKeepPrerotation(bool on)
{
	return AgoraSetParameters(engine_, on ? "{\"che.video.keep_prerotation\":true}"
					      : "{\"che.video.keep_prerotation\":false}") == 0;
}

bool CAgoraObject::SetVideoEncoderConfiguration(int width, int height, int bitrate)
{
	agora::rtc::VideoEncoderConfiguration config;
	config.dimensions.width = width;
	config.dimensions.height = height;
	config.frameRate = 24;
	config.minFrameRate = -1;
	config.bitrate = bitrate;
	config.minBitrate = 200;
	config.orientationMode = 1;
	config.degradationPreference = 0;
	config.mirrorMode = 0;
	return engine_->setVideoEncoderConfiguration(config) == 0;
}

bool CAgoraObject::SetClientRole(int role)
{
	return engine_->setClientRole(role) == 0;
}

bool CAgoraObject::SetAudioProfile()
{
	return engine_->setAudioProfile(5, 3) == 0;
}

bool CAgoraObject::SetAudioHighQuality(bool full_band, bool stereo, bool full_bitrate)
{
	// The flags go in as bare JSON words, so (true, true, false) gives
	// {"fullband":true,"stereo":true,"fullBitrate":false}.
	return AgoraSetObject(engine_, "che.audio.codec.hq",
			      "{\"fullband\":%s,\"stereo\":%s,\"fullBitrate\":%s}",
			      full_band ? "true" : "false", stereo ? "true" : "false",
			      full_bitrate ? "true" : "false") == 0;
}

void CAgoraObject::SetLocalViewMirror(bool on)
{
	AgoraParameters parameters(engine_);
	if (parameters.get())
		parameters.get()->setString("che.video.localViewMirrorSetting",
					    on ? "forceMirror" : "disableMirror");
}

bool CAgoraObject::SetLogFile(const std::string &path)
{
	std::string file = path;
	// F_OK asks only whether the path exists, so a log file that has yet to be created is replaced
	// by the default one.
	if (file.empty() || access(file.c_str(), F_OK) != 0)
		file = QCoreApplication::applicationDirPath().toStdString() + "/AgoraSDK.log";
	for (char &c : file)
		if (c == '\\')
			c = '/';
	if (file.size() > kMaxPathBytes)
		return false;
	AgoraParameters parameters(engine_);
	if (!parameters.get())
		return false;
	// Holds 259 bytes and the terminator. When the conversion fails, the unconverted path is used.
	char converted[kMaxPathBytes + 1] = {0};
	if (parameters.get()->convertPath(file.c_str(), converted) == 0)
		file = converted;
	return parameters.get()->setString("rtc.log_file", file.c_str()) == 0;
}

bool CAgoraObject::JoinChannel(const std::string &channel, uint32_t uid, const std::string &key)
{
	const std::string name = channel.substr(0, kMaxIdBytes);
	// True means only that the engine accepted the request; the join itself is reported later
	// through onJoinChannelSuccess.
	return engine_->joinChannel(key.empty() ? nullptr : key.c_str(), name.c_str(),
				    "{\"owner\":true,\"width\":640,\"height\":480,\"bitrate\":500}",
				    uid) == 0;
}

bool CAgoraObject::LeaveChannel()
{
	if (!engine_)
		return true;
	engine_->stopPreview();
	return engine_->leaveChannel() == 0;
}

int CAgoraObject::RenewToken(const std::string &key)
{
	return engine_->renewToken(key.c_str());
}

void CAgoraObject::SetEventTargets(CAgoraMediaLog *sink, QObject *target)
{
	// The handler exists without an engine, so targets can be set before the first GetAgoraObject.
	// They also stay set after a release, so the sink's owner has to clear them before the sink
	// goes.
	EventHandler().SetEventTargets(sink, target);
}

int CAgoraObject::GetTxBitrate() const
{
	// Leaving a channel does not reset this figure; it stays until the next statistics report.
	return EventHandler().TxBitrate();
}
