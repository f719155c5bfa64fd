// The push controller's PK battle: the PK channel's start after the battle push query,
// the hand-over from RTMP once the channel publishes, the key renewal, and the way back to
// RTMP with the preview restored.
#include "normal-video-mode.h"

#include "main-window-services.h"
#include "pk-api.h"
#include "pk-wnd.h"
#include "user-voice-call.h"

#include <util/base.h>

#include <QWidget>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace
{

constexpr int kPushLevel = 250;

/* The decimal value of a whole text; false for no number or one outside int32. */
bool ParseInt32(const std::string &text, int32_t &out)
{
	if (text.empty())
		return false;
	errno = 0;
	char *end = nullptr;
	const long long value = strtoll(text.c_str(), &end, 10);
	if (errno != 0 || *end != '\0' || value < INT32_MIN || value > INT32_MAX)
		return false;
	out = (int32_t)value;
	return true;
}

} // namespace

PKWnd *NormalVideoMode::CreatePkChannel()
{
	auto *pk = new PKWnd(m_pMainFrame);
	/* The channel's publishing thread waits until the RTMP push is stopped and the
	 * preview is in the battle layout; the gate lets the destructor end that wait. */
	connect(
	    pk, &PKWnd::signal_StreamPublished, this,
	    [this] { m_gui.Call([this] { on_PK_StreamPublished(); }); }, Qt::DirectConnection);
	connect(
	    pk, &PKWnd::send_PusherError, this,
	    [this](int err) { onPushError(PUSH_PK, err, "PKWnd PushError"); }, Qt::AutoConnection);
	connect(pk, &PKWnd::send_LocalJoinChannel, this, &NormalVideoMode::onLocalJoinChannel,
		Qt::AutoConnection);
	return pk;
}

void NormalVideoMode::onPKStart(PK::IM_MSG::StarPkLinkSuccess::MainStruct)
{
	m_pkStopGuard = false;
	if (m_pushState == PUSH_PK)
		return;
	Queue(PUSH_PK, [this] { PkStartTask(); });
}

void NormalVideoMode::PkStartTask()
{
	ReleasePkChannel();
	/* The channel takes the main window as parent, so it is made on the interface
	 * thread, where its deferred deletion also runs. */
	PKWnd *pk = nullptr;
	if (!m_gui.Call([this, &pk] { pk = CreatePkChannel(); }))
		return;
	{
		std::lock_guard<std::mutex> lock(m_pushMutex);
		m_pPKWnd = pk;
	}
	if (StartPK() < 0)
		return;
	std::string error;
	CUserVoiceCall::GetInstance()->SendStreamInfo(error);
	blog(kPushLevel, "NormalVideoMode::onPKStart OK");
}

int NormalVideoMode::StartPK()
{
	PK_QueryPub query;
	int code = -1;
	std::string error;
	PKApi::get_instance().PKQueryPub(query, 0, m_linkMode, code, error);
	blog(kPushLevel, "PKQueryPub: Error: %d, ErrorDesc:%s, push type:%d", code, error.c_str(),
	     query.agora.push_type);
	if (code < 0) {
		onPushError(PUSH_PK, code, "PKWnd PushError");
		return code;
	}
	if (query.agora.push_type != 1)
		return code;

	PusherParams params = m_params;
	params.encodeParam.EncodeWidth = query.star_encode_config.width;
	params.encodeParam.EncodeHeight = query.star_encode_config.height;
	params.encodeParam.FPS = query.star_encode_config.frame_rate;
	params.encodeParam.VideoBitRate = query.star_encode_config.vbit_rate / 1000;
	params.encodeParam.AuidoBitRate = 128;
	params.transcodeParam.EncodeWidth = query.star_mix_config.width;
	params.transcodeParam.EncodeHeight = query.star_mix_config.height;
	params.transcodeParam.FPS = query.star_mix_config.frame_rate;
	params.transcodeParam.VideoBitRate = query.star_mix_config.vbit_rate / 1000;
	params.appId = query.dynamic_key_appid;
	params.dynamicKey = query.dynamic_key;
	params.channelName = query.conf_roomid;
	params.mediaShowid = query.mediaShowid;
	params.businessType = 130;
	blog(LOG_INFO, "NormalVideoMode::StartPK, %s", LogRecordParameters(params).c_str());
	ParseInt32(query.provider, params.provider);

	/* rtmp://h/a/n: server "rtmp://h/a/", key "n"; a link without '/' changes neither. */
	const std::string &link = query.rtmp_pub_link;
	const size_t last = link.rfind('/');
	if (last != std::string::npos) {
		params.pushServer = link.substr(0, last + 1);
		params.pushKey = link.substr(last + 1);
	}

	m_switching = true;
	PKWnd *pk = PkChannel();
	if (pk)
		pk->StartPK(params);
	m_pushState = PUSH_PK;
	return code;
}

void NormalVideoMode::on_PK_StreamPublished()
{
	DeleteRtmpPusher(true);
	if (m_services)
		m_services->PreviewToPk();
	m_switching = false;
	m_pkPreview = true;
}

void NormalVideoMode::onPKStop(PK::IM_MSG::StarPkLink_Stop::MainStruct)
{
	if (m_pkStopGuard || !PkChannel())
		return;
	m_pkStopGuard = true;
	if (m_pushState != PUSH_RTMP)
		Queue(PUSH_RTMP, [this] { PkStopTask(); });
}

void NormalVideoMode::on_pk_closed()
{
	blog(kPushLevel, "NormalVideoMode::on_pk_closed");
	onPKStop(PK::IM_MSG::StarPkLink_Stop::MainStruct());
}

int NormalVideoMode::PkStopTask()
{
	if (PKWnd *pk = PkChannel())
		pk->RemoveRawVideo();
	const bool restored = RestorePreview();
	ReleasePkChannel();
	/* The controller is closing: no new push, the destructor restores the preview. */
	if (!restored)
		return 0;
	blog(LOG_INFO, "========================onPKStop");
	m_pushState = kNoPushActive;
	blog(kPushLevel, "NormalVideoMode::onPKStop, PreviewToNormal");
	StartPush_Rtmp();
	m_pushState = PUSH_RTMP;
	/* A battle that never published left the flag set: RTMP errors must prompt again. */
	m_switching = false;
	return 0;
}

void NormalVideoMode::ReleasePkChannel()
{
	PKWnd *pk = TakeLocked(m_pPKWnd);
	if (!pk)
		return;
	pk->StopPK();
	pk->deleteLater();
}

bool NormalVideoMode::RestorePreview()
{
	if (!m_pkPreview)
		return true;
	if (!m_gui.Call([this] {
		    if (m_services)
			    m_services->PreviewToNormal();
	    }))
		return false;
	m_pkPreview = false;
	return true;
}

void NormalVideoMode::on_dynamic_key(std::string key, int retCode, std::string)
{
	if (retCode != 0) {
		blog(LOG_ERROR, "======== PKWnd::on_dynamic_key 接口访问错误");
		return;
	}
	if (key.empty()) {
		blog(LOG_ERROR, "======== PKWnd::on_dynamic_key token为空");
		return;
	}
	/* The channel is deleted later on this (the interface) thread, so it outlives this
	 * call; the engine is asked outside the push mutex. */
	if (PKWnd *pk = PkChannel())
		pk->RenewToken(key);
}
