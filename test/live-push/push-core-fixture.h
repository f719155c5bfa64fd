/* What the output handler and RTMP pusher tests share: the core started once per test
 * program (harness-core.h) with the stream, encoder and media modules, test types
 * registered beside them, a profile with the main window's defaults, and recorders of
 * the owner's notifications and the handler's events.
 *
 * Test types:
 *   "tavi_test_service": a service whose settings name its output type ("output_type"),
 *       its URL ("server") and whether it recommends 1000/64 kbit/s ("recommend").
 *   "tavi_test_stream": an encoded output of "h264"/"aac" that starts its data capture
 *       at once (so "starting" and "start" follow right away), with the byte count the
 *       test sets (ScriptedTotalBytes). */
#pragma once

#include "harness-core.h"
#include "main-window-services.h"
#include "output-handler.h"
#include "push-interfaces.h"

#include <zub-output.h>
#include <zub-scene.h>
#include <zub-service.h>
#include <util/config-file.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

extern std::atomic<uint64_t> ScriptedTotalBytes;

/* Starts the core (once per process) and registers the test types; false with a reason. */
bool StartPushCore(std::string &error, uint32_t width = 320, uint32_t height = 180);
void StopPushCore();

/* The live show's scene on the main view: a colour background, the show's picture at
 * (320, 120), "Tavicast live show" in DejaVu Sans 48 at (320, 560) and the looped 1 kHz
 * tone.  Null when a source cannot be made; the caller releases it after clearing the
 * output source. */
zub_scene_t *BuildShowScene();

/* A profile "basic.ini" in a fresh folder with the main window's defaults and its
 * recording folder; closed by the destructor. */
class TestProfile
{
      public:
	TestProfile();
	~TestProfile();
	config_t *config() const { return config_; }
	const std::string &folder() const { return folder_; }
	const std::string &recordings() const { return recordings_; }

      private:
	config_t *config_ = nullptr;
	std::string folder_, recordings_;
};

/* The main window as the pusher sees it: only the profile. */
class TestMainWindow : public MainWindowServices
{
      public:
	explicit TestMainWindow(config_t *profile) : profile_(profile) {}
	void SetDisplayAffinity(QWidget *) override {}
	config_t *GetProfileConfig() const override { return profile_; }

      private:
	config_t *profile_;
};

/* Collects event names in order ("name(arg,...)"); wait() is bounded. */
class EventList
{
      public:
	void add(const std::string &event);
	std::vector<std::string> events() const;
	bool wait_for(const std::string &event, int timeout_ms = 10000) const;
	void clear();

      private:
	mutable std::mutex mutex_;
	mutable std::condition_variable changed_;
	std::vector<std::string> events_;
};

/* An owner of the output handler with a profile, an optional global configuration and
 * a service the test sets; its notifications go to the event list. */
class TestOwner : public OutputHandlerOwner
{
      public:
	explicit TestOwner(config_t *profile) : profile_(profile) {}
	config_t *ProfileConfig() const override { return profile_; }
	config_t *GlobalConfig() const override { return global; }
	zub_service_t *CurrentService() const override { return service; }

	void onRtmpDelayStarting(int sec) override;
	void onRtmpDelayStopping(int sec) override;
	void onRtmpStarted() override { events.add("RtmpStarted"); }
	void onRtmpStopping() override { events.add("RtmpStopping"); }
	void onRtmpStopped(int code, QString error) override;
	void onRecordStarted() override { events.add("RecordStarted"); }
	void onRecordStopping() override { events.add("RecordStopping"); }
	void onRecordStopped(int code, QString error) override;

	config_t *global = nullptr;
	zub_service_t *service = nullptr;
	EventList events;

      private:
	config_t *profile_;
};

/* A pusher event handler that lists the RTMP events. */
class TestPusherHandler : public IPusherEventHandler
{
      public:
	void onError(int err, const char *) override;
	void RtmpEncodeError(std::string message) override;
	void RtmpPushError(int code, std::string message) override;
	void RtmpStarting() override { events.add("RtmpStarting"); }
	void RtmpDelayStarting(int sec) override;
	void RtmpDelayStopping(int sec) override;
	void RtmpStarted() override { events.add("RtmpStarted"); }
	void RtmpStopping() override { events.add("RtmpStopping"); }
	void RtmpStopped(int code, std::string error) override;
	void RecordStarted() override { events.add("RecordStarted"); }
	void RecordStopping() override { events.add("RecordStopping"); }
	void RecordStopped(int code, std::string error) override;

	EventList events;
};

/* A service of type id with these settings (new reference). */
zub_service_t *MakeService(const char *id, const std::string &server,
			   const char *output_type = nullptr, bool recommend = false);

/* The integer and text settings of an encoder. */
long long EncoderInt(zub_encoder_t *encoder, const char *name);
std::string EncoderString(zub_encoder_t *encoder, const char *name);
std::string OutputString(zub_output_t *output, const char *name);
