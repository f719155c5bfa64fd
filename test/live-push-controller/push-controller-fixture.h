/* What the push controller tests share: a main window that records every slot the
 * controller invokes by name and every preview call (with the thread it came on), the
 * core with the live show's scene, nginx-rtmp as the ingest of the live-service
 * stand-in's push addresses, and a controller per test with short pauses. */
#pragma once

#include "co-host-fixture.h"
#include "main-window-services.h"
#include "nginx-rtmp.h"
#include "normal-video-mode.h"
#include "pk-im-records.h"
#include "push-core-fixture.h"

#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class RecordingMainFrame : public QWidget, public MainWindowServices
{
	Q_OBJECT

      public:
	explicit RecordingMainFrame(config_t *profile) : profile_(profile) {}
	void SetDisplayAffinity(QWidget *) override {}
	config_t *GetProfileConfig() const override { return profile_; }
	void PreviewToPk() override { add("PreviewToPk"); }
	void PreviewToNormal() override
	{
		if (onPreviewToNormal)
			onPreviewToNormal();
		add("PreviewToNormal");
	}
	/* Runs inside PreviewToNormal (the interface thread). */
	std::function<void()> onPreviewToNormal;

	std::vector<std::string> calls() const;
	int count(const std::string &call) const;
	/* Calls that came on another thread than the interface thread. */
	int off_thread() const;
	void clear();

      public slots:
	void popUpPrompt(QString strInfo) { add("popUpPrompt(" + strInfo.toStdString() + ")"); }
	void onPKStop(PK::IM_MSG::StarPkLink_Stop::MainStruct) { add("onPKStop"); }
	void UpdateLinkUI(bool bShowLinkUI)
	{
		add(std::string("UpdateLinkUI(") + (bShowLinkUI ? "true" : "false") + ")");
	}
	void onJoinedChannel(int uid) { add("onJoinedChannel(" + std::to_string(uid) + ")"); }
	void ResetLinkWnd(uint32_t uid) { add("ResetLinkWnd(" + std::to_string(uid) + ")"); }

      private:
	void add(const std::string &call);
	config_t *profile_;
	mutable std::mutex mutex_;
	std::vector<std::string> calls_;
	int offThread_ = 0;
};

class PushControllerTest : public CoHostTest
{
      protected:
	static void SetUpTestSuite();
	static void TearDownTestSuite();
	void SetUp() override;
	void TearDown() override;

	/* A controller on the main window with pauses of 300 ms and switchMs. */
	NormalVideoMode *Make(int switchMs = 1500, int startMs = 300);
	/* The show's parameters: 1280x720 at 25 fps, 1500 kbit/s, clarity 2. */
	static PusherParams Params();
	static LiveSettings Settings(int linkMode = 1, bool groupNode = false);
	/* StartPush and a wait for the stream at nginx and for its first bytes; the stream
	 * name. */
	std::string StartShow(NormalVideoMode *mode, const LiveSettings &settings = Settings());

	/* Journal targets of a path, oldest first. */
	std::vector<std::string> targets_of(const std::string &path);
	bool wait_targets(const std::string &path, size_t n, int timeout_ms = 20000);
	/* The stream name of the push key the session store holds. */
	static std::string stream_name();
	/* Waits until nginx logged a publish of name. */
	bool wait_published(const std::string &name, int timeout_ms = 20000);
	/* Runs events until the main window recorded call n times. */
	bool wait_call(const std::string &call, int n = 1, int timeout_ms = 20000);

	NginxRtmp nginx;
	TestProfile profile;
	std::unique_ptr<RecordingMainFrame> frame;
	QVBoxLayout *box = nullptr;
	std::unique_ptr<NormalVideoMode> mode;
};
