// The co-host channel: start and stop of the stay, the members' seats and regions, the
// layout JSON, the link panel's cards, and the studio's picture and sound into the channel.
#include "normal-link-wnd.h"

#include "live-tools-seam.h"
#include "main-window-services.h"
#include "text-helpers.h"
#include "zub-app.h"

#include <zub.h>
#include "util/base.h"

#include <QBoxLayout>
#include <QMetaObject>
#include <QMetaType>

#include <algorithm>
#include <cstring>

namespace
{

constexpr const char *kPlaybackDeviceError =
    "初始化播放设备出错。请检查播放设备是否被其他应用占用，或者尝试重新进入频道";

/* A new region covers the canvas until the layout places it. */
TranscodeRegion FullRegion(uint32_t uid)
{
	TranscodeRegion region;
	region.uid = RegionUidText(uid);
	region.width = region.height = 1.0f;
	return region;
}

} // namespace

NormalLinkWnd::NormalLinkWnd(QWidget *parent, QBoxLayout *layout)
    : QWidget(parent), boxLayout_(layout)
{
	qRegisterMetaType<uint32_t>("uint32_t");
	qRegisterMetaType<std::string>("std::string");
	LiveToolsSeam &tools = LiveToolsSeamSlot::Get();
	linkPanel_ = tools.CreateLink(this);
	if (linkPanel_) {
		tools.LinkInitLayout(linkPanel_, 21);
		if (boxLayout_) {
			boxLayout_->addSpacing(2);
			boxLayout_->addWidget(linkPanel_, 1);
		}
		linkPanel_->show();
	}
	connect(this, &NormalLinkWnd::signal_VideoChannelAdded, this,
		&NormalLinkWnd::on_video_channel_added, Qt::AutoConnection);
	connect(this, &NormalLinkWnd::send_MemberLeaveChannel, this,
		&NormalLinkWnd::on_member_leave_channel, Qt::AutoConnection);
}

NormalLinkWnd::~NormalLinkWnd()
{
	{
		std::lock_guard<std::mutex> lock(rawMutex_);
		if (rawAudioRegistered_)
			zub_remove_raw_audio_callback(1, ZUBAudioRawCallback, this);
		if (rawVideoRegistered_)
			zub_remove_raw_video_callback(ZUBVideoRawCallback, this);
		rawAudioRegistered_ = rawVideoRegistered_ = false;
		stopping_ = true;
	}
	AgoraPusher *pusher;
	{
		std::lock_guard<std::mutex> lock(frameMutex_);
		pusher = m_pAgoraPusher;
		m_pAgoraPusher = nullptr;
	}
	/* Its release waits for the engine's callbacks: no lock of the window is held. */
	delete pusher;
}

MainWindowServices *NormalLinkWnd::MainWindow() const
{
	if (mainWindow_)
		return mainWindow_;
	return App() ? App()->MainWindow() : nullptr;
}

TranscodeLayout NormalLinkWnd::Layout()
{
	std::lock_guard<std::mutex> lock(layoutMutex_);
	return layout_;
}

int NormalLinkWnd::StartPush_Agora(PusherParams &params)
{
	AgoraPusher *pusher = nullptr;
	{
		std::lock_guard<std::mutex> lock(layoutMutex_);
		seats_ = {SeatSlot{0, 0}, SeatSlot{0, 1}};
		params_ = params;
		layout_.relayRegions.clear();
		layout_.layoutRegions.clear();
	}
	{
		std::lock_guard<std::mutex> lock(rawMutex_);
		stopping_ = false;
	}
	/* The old pusher goes outside the locks: its release waits for the engine's
	 * callbacks, and the interface thread takes the stop lock for the bitrate. */
	pusher = new AgoraPusher(this);
	AgoraPusher *old = pusher;
	{
		std::lock_guard<std::mutex> stop(stopMutex_);
		std::lock_guard<std::mutex> frames(frameMutex_);
		std::swap(m_pAgoraPusher, old);
	}
	delete old;
	const int result = pusher->Start(params);
	if (result < 0)
		blog(LOG_ERROR, "StartPush_Agora EnterRoom Error， %d", result);
	if (MainWindowServices *window = MainWindow()) {
		pusher->SetRecordSignalVolume(window->GetMicVolume());
		pusher->SetPlayoutSignalVolume(window->GetPlaybackVolume());
	}
	return result < 0 ? result : 0;
}

int NormalLinkWnd::StopPush_Agora()
{
	std::lock_guard<std::mutex> stop(stopMutex_);
	if (!m_pAgoraPusher)
		return 0;
	{
		std::lock_guard<std::mutex> lock(rawMutex_);
		stopping_ = true;
		if (rawVideoRegistered_) {
			zub_remove_raw_video_callback(ZUBVideoRawCallback, this);
			rawVideoRegistered_ = false;
		}
		if (rawAudioRegistered_) {
			zub_remove_raw_audio_callback(1, ZUBAudioRawCallback, this);
			rawAudioRegistered_ = false;
		}
	}
	m_pAgoraPusher->Release();
	audioMix_.Clear();
	/* The controller's worker may not touch the panel: the interface thread hides it. */
	if (linkPanel_)
		QMetaObject::invokeMethod(linkPanel_, "hide", Qt::AutoConnection);
	return 0;
}

int NormalLinkWnd::ApplyToPusher(const std::function<int(AgoraPusher &)> &op)
{
	/* The stop holds this lock while the engine is released, and the start while it
	 * replaces the pusher: the pusher is neither released nor deleted under op. */
	std::unique_lock<std::mutex> stop(stopMutex_, std::try_to_lock);
	if (!stop.owns_lock())
		return -2;
	return m_pAgoraPusher ? op(*m_pAgoraPusher) : -1;
}

int NormalLinkWnd::GetPushBitrate()
{
	/* Asked every second on the interface thread, which must not wait for a stop (the
	 * engine's release): the last figure stands meanwhile. */
	std::unique_lock<std::mutex> stop(stopMutex_, std::try_to_lock);
	if (!stop.owns_lock())
		return lastBitrate_;
	lastBitrate_ = m_pAgoraPusher ? m_pAgoraPusher->GetPushBitrate() : 0;
	return lastBitrate_;
}

void NormalLinkWnd::ApplyLayoutLocked(bool relayout)
{
	const int32_t width = params_.encodeParam.EncodeWidth;
	const int32_t height = params_.encodeParam.EncodeHeight;
	if (relayout) {
		LayoutLinkRegions(layout_.relayRegions, width, height, ownUid_);
		LayoutLinkRegions(layout_.layoutRegions, width, height, ownUid_);
	}
	layout_.extraInfo = BuildLinkLayoutJson(layout_, width, height, params_.accountId, ownUid_,
						clock_ ? clock_ : GetLocalTimeMs);
	/* The events come from the current pusher's engine, which lives until its release
	 * has waited for them. */
	if (m_pAgoraPusher)
		m_pAgoraPusher->SetTranscodeLayout(layout_);
}

void NormalLinkWnd::onLocalJoinChannel(std::string, uint32_t uid, int)
{
	std::lock_guard<std::mutex> lock(layoutMutex_);
	ownUid_ = (int32_t)uid;
	params_.encodeParam.EncodeWidth = RaiseToMultipleOf32(params_.encodeParam.EncodeWidth);
	{
		std::lock_guard<std::mutex> raw(rawMutex_);
		if (!stopping_ && !rawVideoRegistered_) {
			struct video_scale_info conversion = {};
			conversion.format = VIDEO_FORMAT_I420;
			conversion.width = (uint32_t)params_.encodeParam.EncodeWidth;
			conversion.height = (uint32_t)params_.encodeParam.EncodeHeight;
			conversion.range = VIDEO_RANGE_DEFAULT;
			conversion.colorspace = VIDEO_CS_DEFAULT;
			encodeHeight_ = params_.encodeParam.EncodeHeight;
			zub_add_raw_video_callback(&conversion, ZUBVideoRawCallback, this);
			rawVideoRegistered_ = true;
		}
	}
	const EncodeParam &relay = params_.transcodeParam;
	layout_.width = relay.EncodeWidth;
	layout_.height = relay.EncodeHeight;
	layout_.videoBitrate = relay.VideoBitRate;
	layout_.audioSampleRate = relay.sampleRate;
	layout_.audioChannels = relay.audioChannel;
	layout_.audioBitrate = relay.AuidoBitRate;
	layout_.relayRegions.push_back(FullRegion(uid));
	layout_.layoutRegions.push_back(FullRegion(uid));
	ApplyLayoutLocked(false);
	blog(LOG_INFO, "onLocalJoinChannel, %d", (int)uid);
}

void NormalLinkWnd::onLocalLeaveChannel(int first, int, int)
{
	blog(LOG_INFO, "onLocalLeaveChannel, %d", first);
}

void NormalLinkWnd::onMemberJoinChannel(std::string, uint32_t uid, TXLivePushType)
{
	std::lock_guard<std::mutex> lock(layoutMutex_);
	memberCount_++;
	for (SeatSlot &seat : seats_)
		if (seat.uid <= 0) {
			seat.uid = (int32_t)uid;
			break;
		}
	layout_.relayRegions.push_back(FullRegion(uid));
	layout_.layoutRegions.push_back(FullRegion(uid));
	ApplyLayoutLocked(true);
	blog(LOG_INFO, "onMemberJoinChannel, %d", (int)uid);
}

void NormalLinkWnd::onMemberLeaveChannel(uint32_t uid, int reason, int)
{
	{
		std::lock_guard<std::mutex> lock(layoutMutex_);
		memberCount_--;
		RemoveRegionOf(layout_.relayRegions, uid);
		RemoveRegionOf(layout_.layoutRegions, uid);
		ApplyLayoutLocked(true);
	}
	emit send_MemberLeaveChannel(uid, reason);
	if (memberCount_ < 1)
		emit send_AllMemberLeave();
	blog(LOG_INFO, "onMemberLeaveChannel, %d", (int)uid);
}

void NormalLinkWnd::on_member_leave_channel(uint32_t uid, int)
{
	{
		std::lock_guard<std::mutex> lock(layoutMutex_);
		for (SeatSlot &seat : seats_)
			if (seat.uid == (int32_t)uid) {
				seat.uid = 0;
				break;
			}
	}
	if (linkPanel_)
		LiveToolsSeamSlot::Get().LinkUpdateCard(linkPanel_, std::to_string(uid));
}

void NormalLinkWnd::onVideoChannelAdded(uint32_t uid, int elapsed)
{
	emit signal_VideoChannelAdded(uid, elapsed);
}

void NormalLinkWnd::on_video_channel_added(uint32_t uid, int)
{
	int index = 0;
	{
		std::lock_guard<std::mutex> lock(layoutMutex_);
		for (const SeatSlot &seat : seats_)
			if (seat.uid == (int32_t)uid)
				index = seat.index;
	}
	LiveToolsSeam &tools = LiveToolsSeamSlot::Get();
	if (linkPanel_ && linkPanel_->isHidden())
		linkPanel_->show();
	const unsigned long long window =
	    tools.LinkGetCardWinId(linkPanel_, index, std::to_string(uid));
	/* The interface thread does not wait for a stop under way (the engine's release
	 * waits for callbacks that may wait for this thread); a stopping channel needs no
	 * remote picture. */
	std::unique_lock<std::mutex> stop(stopMutex_, std::try_to_lock);
	if (!stop.owns_lock()) {
		blog(LOG_INFO, "on_video_channel_added, %d: the channel is stopping", (int)uid);
		return;
	}
	if (m_pAgoraPusher)
		m_pAgoraPusher->setupRemoteVideo(uid, (void *)(uintptr_t)window, 2);
}

void NormalLinkWnd::onError(int err, const char *)
{
	if (err == 1008) {
		blog(LOG_ERROR, "%s", kPlaybackDeviceError);
		return;
	}
	emit send_PusherError(err, std::string());
	blog(LOG_INFO, "onError, %d", err);
}

bool NormalLinkWnd::onAudioFrame(int *samplesPerChannel, int *bytesPerSample, int *channels,
				 int *samplesPerSec, void *buffer)
{
	{
		std::lock_guard<std::mutex> lock(rawMutex_);
		if (!rawAudioRegistered_ && !stopping_) {
			struct audio_convert_info conversion = {};
			conversion.samples_per_sec = (uint32_t)*samplesPerSec;
			conversion.format = AUDIO_FORMAT_16BIT;
			conversion.speakers = *channels == 1 ? SPEAKERS_MONO : SPEAKERS_STEREO;
			audioFrameChannels_ = *channels == 1 ? 1 : 2;
			zub_add_raw_audio_callback(1, &conversion, ZUBAudioRawCallback, this);
			rawAudioRegistered_ = true;
		}
	}
	const size_t bytes = (size_t)*samplesPerChannel * (size_t)*channels * (size_t)*bytesPerSample;
	if (buffer && *bytesPerSample == 2)
		audioMix_.MixInto(static_cast<int16_t *>(buffer), bytes);
	return true;
}

void NormalLinkWnd::ZUBAudioRawCallback(void *param, size_t, struct audio_data *data)
{
	auto *self = static_cast<NormalLinkWnd *>(param);
	const size_t bytes = (size_t)data->frames * (size_t)self->audioFrameChannels_ * 2;
	self->audioMix_.Append(data->data[0], bytes);
}

void NormalLinkWnd::ZUBVideoRawCallback(void *param, struct video_data *frame)
{
	auto *self = static_cast<NormalLinkWnd *>(param);
	std::lock_guard<std::mutex> lock(self->frameMutex_);
	if (self->m_pAgoraPusher)
		self->m_pAgoraPusher->PushVideoFrame(frame, self->encodeHeight_);
}
