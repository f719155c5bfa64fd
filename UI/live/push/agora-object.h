/* CAgoraObject: the process-wide RTC engine of the host's master channel with its camera
 * observer, and the master channel's engine operations.  The object and its engine are
 * made on first use (interface thread) and live until ReleaseAgoraObject; the event
 * handler of the master engine lives for the whole process.
 *
 * Operations answer true when the engine returned 0.  Those that use the engine need it
 * to exist (GetAgoraObject made it), except LeaveChannel, which treats a missing engine
 * as success.  Channel keys are handed to the engine and logged nowhere. */
#pragma once

#include "ag-engine-event-handler.h"
#include "extend-video-frame-observer.h"
#include "rtc-sdk.h"

#include <cstdint>
#include <string>

class CAgoraMediaLog;
class QObject;

class CAgoraObject
{
      public:
	/* The object, made with its engine when absent.  With an application id (UTF-8)
	 * the engine is also initialised with it (failures are logged; the later steps
	 * still run). */
	static CAgoraObject *GetAgoraObject(const std::string &app_id = std::string());
	/* The object or null. */
	static CAgoraObject *PeekAgoraObject();
	/* Releases the engine (asynchronously: no callback starts after this returns) and
	 * destroys the object. */
	static void ReleaseAgoraObject();
	/* The master engine's event handler (the whole process's). */
	static CAGEngineEventHandler &EventHandler();

	/* The engine, made through the SDK factory when absent (null when that fails). */
	agora::rtc::IRtcEngine *GetEngine();

	bool EnableVideo(bool on);
	/* On: camera index 1024, then the frame observer registered with the media engine;
	 * off: the observer unregistered, camera index 0, the audio observer unregistered.
	 * The result of the last registration; false without a media engine. */
	bool SetCameraIndexParam(bool on);
	bool SetKeepPrerotation(bool on);
	/* Width, height and bitrate (kbit/s); the engine always gets 24 fps. */
	bool SetVideoEncoderConfiguration(int width, int height, int bitrate);
	/* 1 broadcaster, 2 audience. */
	bool SetClientRole(int role);
	/* Music, high quality, stereo for game streaming. */
	bool SetAudioProfile();
	bool SetAudioHighQuality(bool full_band, bool stereo, bool full_bitrate);
	void SetLocalViewMirror(bool on);
	/* The engine's log file: the path when that file exists, else "AgoraSDK.log" in the
	 * program's folder.  False for a path of 260 bytes or more or a refusal. */
	bool SetLogFile(const std::string &path = std::string());
	/* Joins the channel (name cut to 127 bytes) as uid; an empty key joins without one. */
	bool JoinChannel(const std::string &channel, uint32_t uid, const std::string &key);
	/* stopPreview, then leaveChannel; true without an engine. */
	bool LeaveChannel();
	/* The engine's result of renewToken. */
	int RenewToken(const std::string &key);
	/* The statistics sink and notification target of the master engine's handler. */
	void SetEventTargets(CAgoraMediaLog *sink, QObject *target);
	/* SetEventTargets under the name the main window's live start uses. */
	void SetExternalVideoSource(CAgoraMediaLog *sink, QObject *target)
	{
		SetEventTargets(sink, target);
	}
	/* The "che.audio.volume_indication" object (initialisation sets 400, 3, 0). */
	bool EnableAudioVolumeIndication(int interval = 400, int smooth = 3, int vad = 0);
	/* The master channel's last send rate in kbit/s. */
	int GetTxBitrate() const;

      private:
	CAgoraObject() = default;
	~CAgoraObject() = default;
	void Initialize(const std::string &app_id);

	agora::rtc::IRtcEngine *engine_ = nullptr;
	CExtendVideoFrameObserver observer_;
};
