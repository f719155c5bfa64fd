/* RtmpPusher: the push's service, status record, publisher log and output handler, and
 * what it tells its owner. */
#include "rtmp-pusher.h"

#include "body-redact.h"
#include "decimal-id.h"
#include "main-window-services.h"
#include "publisher-log.h"
#include "zub-app.h"

#include <zub-stream-status.h>
#include <util/base.h>

#include <cctype>
#include <cstring>
#include <strings.h>

namespace
{

/* The push and co-host code's own level, between warning and info. */
constexpr int kPushLogLevel = 300;

} // namespace

// A null main window is allowed and leaves the profile null. The members are set before the output
// handler is made, because the handler receives this pusher.
RtmpPusher::RtmpPusher(MainWindowServices *mainWindow_, IPusherEventHandler *handler_)
    : QObject(nullptr), handler(handler_), mainWindow(mainWindow_)
{
	blog(kPushLogLevel, "============== pusher: RtmpPusher New, %p", (void *)this);
	profile = mainWindow ? mainWindow->GetProfileConfig() : nullptr;
	outputHandler = MakeSimpleOutput(this);
}

RtmpPusher::~RtmpPusher()
{
	/* Returns only after a status callback under way ended, so none reaches the pusher
	 * once it is gone. */
	zub_remove_rtmp_status_callback(this);

	if (outputHandler->StreamingActive())
		outputHandler->StopStreaming(false);
	if (outputHandler->RecordingActive())
		outputHandler->StopRecording(true);
	// The output handler goes before the service is released, since its streaming was set up with
	// that service.
	outputHandler.reset();
	blog(kPushLogLevel, "============== pusher: RtmpPusher Release, %p", (void *)this);
	TakePublisherLog().reset();
	zub_service_release(service);
}

// Empties the member under the lock and gives the log to the caller, who destroys it after the
// lock is free. A second call gets null.
std::unique_ptr<zub_publisher_log> RtmpPusher::TakePublisherLog()
{
	std::lock_guard<std::mutex> lock(logMutex);
	return std::move(publisherLog);
}

// The lock covers only the reading of the pointer. The pusher keeps ownership, so the pointer is
// good only until the log is taken or replaced.
zub_publisher_log *RtmpPusher::PublisherLog() const
{
	std::lock_guard<std::mutex> lock(logMutex);
	return publisherLog.get();
}

config_t *RtmpPusher::GlobalConfig() const
{
	return App() ? App()->GlobalConfig() : nullptr;
}

zub_output_t *RtmpPusher::GetStreamOutput() const
{
	return outputHandler ? outputHandler->StreamOutput() : nullptr;
}

// The parameters are stored first because StartRtmp reads the user id, room, business type and
// provider from the member, not from its arguments.
int RtmpPusher::StartPush(const PusherParams &params_)
{
	params = params_;
	return StartRtmp(std::string(params.pushServer), std::string(params.pushKey));
}

bool RtmpPusher::IsRtmpAddress(const std::string &address)
{
	const auto starts = [&](const char *scheme) {
		const size_t n = strlen(scheme);
		return address.size() > n && strncasecmp(address.c_str(), scheme, n) == 0;
	};
	return starts("rtmp://") || starts("rtmps://");
}

int RtmpPusher::StartRtmp(const std::string &server, const std::string &key)
{
	if (server.empty() || key.empty())
		return -1;
	if (!IsRtmpAddress(server)) {
		blog(LOG_ERROR, "RtmpPusher StartRtmp: refused a push address that is not RTMP");
		return -1;
	}
	/* The output is chosen by the scheme as written: it goes in small letters. */
	std::string target = server;
	const size_t scheme = target.find("://");
	for (size_t i = 0; i < scheme; i++)
		target[i] = (char)tolower((unsigned char)target[i]);
	/* Checked before any step, so a bad id leaves nothing registered or running. */
	int32_t userId = 0;
	if (!ReadDecimalInt32(params.encrypId, userId)) {
		blog(LOG_ERROR, "RtmpPusher StartRtmp: the user id is not a decimal int32");
		return -1;
	}

	zub_data_t *settings = zub_data_create();
	zub_data_set_string(settings, "server", target.c_str());
	zub_data_set_string(settings, "key", key.c_str());
	zub_service_t *created =
	    zub_service_create("rtmp_custom", "default_service", settings, nullptr);
	zub_data_release(settings);
	// The old service is released only once a new one exists, so the member never points to a
	// released service.
	if (created) {
		zub_service_release(service);
		service = created;
	}

	const struct rtmp_status_callbacks callbacks = {
	    this,       OnRtmpIp, OnRtmpConnectDuration, OnRtmpTotalSize, OnRtmpConnectStatus,
	    OnRtmpError};
	// Registered before streaming starts, so that the server address and connect time of this
	// connection are not missed. The first field, this pusher, is also what the removal is given.
	zub_add_rtmp_status_callback(&callbacks);

	mediaLog.SetPusher(this);
	// Business type 121 is logged as it is, any other as 111; a push with 130 is therefore logged
	// as 111.
	const int32_t businessType = params.businessType == 121 ? 121 : 111;

	TakePublisherLog().reset();
	// The log is set up completely while still local and becomes the member only afterwards, so a
	// status callback never meets a half-prepared one.
	auto log = std::make_unique<zub_publisher_log>("nonConf", params.roomid.c_str(), userId, 5,
						       false, businessType, params.provider);
	log->SetPublisherEvent(&mediaLog);
	log->SetPushSizes(params);
	log->SetEventSource(this);
	log->SignalEvent();
	{
		std::lock_guard<std::mutex> lock(logMutex);
		publisherLog = std::move(log);
	}

	// StartStreaming is tried only when the setup succeeded; a failure of either gives up the log
	// and returns -1.
	if (!outputHandler->SetupStreaming(service) || !outputHandler->StartStreaming(service)) {
		/* No push ran: the service hears nothing of it. */
		TakePublisherLog().reset();
		return -1;
	}
	blog(kPushLogLevel, "============== pusher: RtmpPusher StartRtmp, %s/%s",
	     RedactUrlForLog(server).c_str(), "***");
	return 0;
}

void RtmpPusher::StopRtmp()
{
	outputHandler->StopStreaming(true);
	// Removal waits for a callback under way, so after this line no status callback can change
	// stopCode or write to the log.
	zub_remove_rtmp_status_callback(this);

	std::unique_ptr<zub_publisher_log> log = TakePublisherLog();
	// A push that never started, or was already stopped, has no log and gets no stop record.
	if (!log)
		return;
	log->WritePushStopV2(stopCode);
	log->ResetEventFlag();
	log.reset();
	blog(kPushLogLevel, "============== pusher: RTMP Stop, %p", (void *)this);
}

// Ends only the streaming. The status callback and the publisher log stay until StopRtmp, a new
// start or the destructor deals with them.
void RtmpPusher::CancelRtmp()
{
	outputHandler->StopStreaming(true);
}

void RtmpPusher::StartRecord()
{
	/* A recording asked to stop stays active until its end has been written, which can be
	 * after its stop was reported: a new one starts all the same (the core's start waits
	 * for the old one to end). */
	if (outputHandler->RecordingActive() && !recordStopAsked)
		return;
	// Cleared before the start so that RecordingActive tells of the new recording rather than the
	// one still ending.
	recordStopAsked = false;
	if (!outputHandler->StartRecording() && handler)
		handler->onError(0, "the recording could not start");
}

// Answers false from the moment a stop was asked, even while the output is still writing the end
// of the file.
bool RtmpPusher::RecordingActive() const
{
	return outputHandler->RecordingActive() && !recordStopAsked;
}

void RtmpPusher::StopRecord()
{
	if (outputHandler->RecordingActive()) {
		outputHandler->StopRecording(true);
		recordStopAsked = true;
	}
}

int RtmpPusher::GetBitrateKbps()
{
	zub_output_t *output = GetStreamOutput();
	if (!output)
		return 0;
	// The count is cut to 32 bits and the difference is unsigned, so it stays right when the
	// counter wraps.
	const uint32_t total = (uint32_t)zub_output_get_total_bytes(output);
	const uint32_t delta = total - lastTotalBytes;
	lastTotalBytes = total;
	// The bytes since the last call are not divided by the time passed, so this is kbit/s only
	// when called once a second: 200000 bytes give 1600. Each call moves the starting point, so a
	// second caller would shorten the first one's count.
	const int32_t kbps = (int32_t)(delta * 8u) / 1000;
	// A counter that started again yields a value out of range and reads as 0: from 5000000 down
	// to 100000 bytes gives -39200.
	return kbps >= 0 && kbps <= 10000 ? kbps : 0;
}

int RtmpPusher::GetFramesDropped()
{
	zub_output_t *output = GetStreamOutput();
	return output ? zub_output_get_frames_dropped(output) : 0;
}

float RtmpPusher::GetCongestion()
{
	zub_output_t *output = GetStreamOutput();
	return output ? zub_output_get_congestion(output) : 0.0f;
}

int RtmpPusher::GetTotalFrames()
{
	zub_output_t *output = GetStreamOutput();
	return output ? zub_output_get_total_frames(output) : 0;
}

const char *RtmpPusher::GetVideoCodecs()
{
	zub_output_t *output = GetStreamOutput();
	return output ? zub_output_get_supported_video_codecs(output) : nullptr;
}

void RtmpPusher::GetVideoInfo(struct zub_video_info *ovi)
{
	zub_get_video_info(ovi);
}

// The status callbacks are static; param is the pusher registered in StartRtmp, and they pass the
// values on to its media log record.
void RtmpPusher::OnRtmpIp(const char *ip, void *param)
{
	if (param)
		static_cast<RtmpPusher *>(param)->mediaLog.SetServerIp(ip);
}

void RtmpPusher::OnRtmpConnectDuration(uint32_t msec, void *param)
{
	if (param)
		static_cast<RtmpPusher *>(param)->mediaLog.SetConnectDuration((int32_t)msec);
}

void RtmpPusher::OnRtmpTotalSize(uint32_t bytes, void *param)
{
	if (param)
		static_cast<RtmpPusher *>(param)->mediaLog.SetTotalSize((int32_t)bytes);
}

void RtmpPusher::OnRtmpConnectStatus(int connected, void *param)
{
	RtmpPusher *self = static_cast<RtmpPusher *>(param);
	if (!self || !connected)
		return;
	// Held while the start record is written, so StopRtmp or a new start cannot take and destroy
	// the log in the middle of it.
	std::lock_guard<std::mutex> lock(self->logMutex);
	if (self->publisherLog)
		self->publisherLog->WritePushStartV2(
		    (self->params.pushServer + "/" + self->params.pushKey).c_str());
}

void RtmpPusher::OnRtmpError(int code, void *param)
{
	RtmpPusher *self = static_cast<RtmpPusher *>(param);
	if (!self)
		return;
	// Only remembered here: StopRtmp puts the code into the stop record, and the owner is not told
	// by this callback.
	self->stopCode = code;
	blog(LOG_ERROR, "RtmpPusher onError:%d", code);
}

void RtmpPusher::onMediaLogPushZeroError()
{
	if (handler)
		handler->RtmpPushError(100, "onMediaLogPushZeroError");
}

// This and the following output events are passed on to the owner; without a handler they do
// nothing.
void RtmpPusher::onRtmpStarting()
{
	if (!handler)
		return;
	handler->RtmpStarting();
	blog(kPushLogLevel, "onRtmpStarting");
}

void RtmpPusher::onRtmpDelayStarting(int nDelaySec)
{
	if (!handler)
		return;
	blog(kPushLogLevel, "onRtmpDelayStarting");
	handler->RtmpDelayStarting(nDelaySec);
}

void RtmpPusher::onRtmpDelayStopping(int nDelaySec)
{
	if (handler)
		handler->RtmpDelayStopping(nDelaySec);
}

void RtmpPusher::onRtmpStarted()
{
	if (!handler)
		return;
	blog(kPushLogLevel, "onRtmpStarted");
	handler->RtmpStarted();
}

void RtmpPusher::onRtmpStopping()
{
	if (!handler)
		return;
	blog(kPushLogLevel, "onRtmpStopping");
	handler->RtmpStopping();
}

void RtmpPusher::onRtmpStopped(int errorcode, QString last_error)
{
	if (!handler)
		return;
	blog(kPushLogLevel, "onRtmpStopped");
	const std::string text = last_error.toStdString();
	// An error is reported first by its own event, then RtmpStopped follows in every case. Code 0
	// gives RtmpStopped alone, so an owner that reacts to both must expect two calls for one
	// failure.
	if (errorcode == ZUB_OUTPUT_ENCODE_ERROR)
		handler->RtmpEncodeError(text);
	else if (errorcode != 0)
		handler->RtmpPushError(errorcode, text);
	handler->RtmpStopped(errorcode, text);
}

void RtmpPusher::onRecordStarted()
{
	if (!handler)
		return;
	blog(kPushLogLevel, "onRecordStarted");
	handler->RecordStarted();
}

void RtmpPusher::onRecordStopping()
{
	if (!handler)
		return;
	blog(kPushLogLevel, "onRecordStopping");
	handler->RecordStopping();
}

// Unlike a stream's end, a recording's end makes a single call, and the owner finds a failure in
// its code.
void RtmpPusher::onRecordStopped(int errorcode, QString last_error)
{
	if (!handler)
		return;
	blog(kPushLogLevel, "onRecordStopped");
	handler->RecordStopped(errorcode, last_error.toStdString());
}
