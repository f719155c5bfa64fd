/* What the going-live tests of CMainFrame share: a host signed in at the live-service
 * stand-in with the window loaded, the journal read by path, the saved start-live choices,
 * modal boxes and dialogs answered from inside their own loops, and a probe of how long
 * the interface thread went without answering. */
#pragma once

#include "mainframe-ingest-test.h"

#include "chat-room-manager.h"
#include "encrypt-decrypted.h"
#include "live-endpoints.h"
#include "live-service-runner.h"
#include "live-show-replies.h"
#include "login-module.h"
#include "machine-identity.h"
#include "nginx-rtmp.h"
#include "rtc-test-control.h"
#include "scene-add-source.h"
#include "web-api-common.h"
#include "x11-screen-image.h"
#include "zub-app.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace mainframetest
{

inline std::string QueryValue(const StandInRequest &r, const std::string &name)
{
	for (const auto &field : r.query)
		if (field.first == name)
			return field.second;
	return "<none>";
}

/* The texts of a widget's labels together, without line breaks. */
inline std::string LabelTexts(QWidget *widget)
{
	QString text;
	for (QLabel *label : widget->findChildren<QLabel *>())
		text += label->text().remove('\n');
	return text.toStdString();
}

/* Clicks the button of widget whose text is text; false when there is none. */
inline bool ClickButton(QWidget *widget, const char *text)
{
	for (QAbstractButton *button : widget->findChildren<QAbstractButton *>())
		if (button->text() == QString::fromUtf8(text)) {
			button->click();
			return true;
		}
	return false;
}

/* Hands each modal widget that shows, once, to answer (from inside the modal's own event
 * loop), until the object goes. */
class ModalAnswers
{
      public:
	explicit ModalAnswers(std::function<void(QWidget *)> answer) : answer_(std::move(answer))
	{
		QObject::connect(&poll_, &QTimer::timeout, [this]() {
			QWidget *modal = QApplication::activeModalWidget();
			if (!modal || !modal->isVisible())
				return;
			for (const QPointer<QWidget> &done : handled_)
				if (done == modal)
					return;
			handled_.push_back(modal);
			answer_(modal);
		});
		poll_.start(20);
	}
	int count() const { return (int)handled_.size(); }

      private:
	std::function<void(QWidget *)> answer_;
	std::vector<QPointer<QWidget>> handled_;
	QTimer poll_;
};

/* The longest the interface thread may go unanswered in these tests.  The faults they are
 * written for hold it for at least one service call's deadline (3 s a host); a busy
 * scheduler delays a 50 ms timer by far less (1.6 s seen at a load of 60 on 8 CPUs). */
constexpr qint64 kAnswerBoundMs = 2500;

/* The longest time the interface thread went without running a 50 ms timer. */
class GuiProbe
{
      public:
	GuiProbe()
	{
		QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
		clock_.start();
		timer_.start(50);
	}
	void Reset()
	{
		worst_ = 0;
		last_ = clock_.elapsed();
	}
	qint64 Worst()
	{
		Tick();
		return worst_;
	}

      private:
	void Tick()
	{
		const qint64 now = clock_.elapsed();
		worst_ = std::max(worst_, now - last_);
		last_ = now;
	}
	QTimer timer_;
	QElapsedTimer clock_;
	qint64 last_ = 0;
	qint64 worst_ = 0;
};

class MainFrameLive : public MainFrameTest
{
      protected:
	void TearDown() override
	{
		SetLiveGlobalConfigSource(nullptr);
		CMainFrame::SetTickCall(nullptr);
		CMainFrame::SetPromptSeconds(10);
		if (window)
			window->m_bStreaming = false;
		MainFrameTest::TearDown();
	}

	/* The stand-in with a signed-in host, and the window loaded. */
	void StartSignedIn(LiveServiceRunner &service)
	{
		ASSERT_TRUE(service.start());
		ASSERT_TRUE(service.add_account(ShowAccount()));
		service.export_environment();
		UseAnyCompanionPort();
		/* The endpoints are read once per process: this test's stand-in replaces the
		 * last one's. */
		SetLiveEndpoints(LiveEndpointsFromEnvironment());
		ASSERT_TRUE(
		    LoginModule::LoginAtStartup(EncryptString("AT-1:123456:1", GetMacAddress())));
		/* As the program does: the start-live choices come from the application's
		 * settings. */
		SetLiveGlobalConfigSource(
		    []() -> config_t * { return App() ? App()->GlobalConfig() : nullptr; });
		ASSERT_TRUE(StartCore());
		Build();
		ASSERT_EQ(Init(), "");
	}

	/* Ends the show as the stop button does (after whatever the work pool still runs)
	 * and waits until the RTC engines are gone, so that the window's end counts only its
	 * own threads. */
	void EndLive()
	{
		window->m_bStreaming = true;
		window->StopLive();
		ASSERT_TRUE(WaitFor([this] { return !window->m_bStreaming.load(); }, 15000));
		EXPECT_TRUE(rtc_test::wait_no_engines(15000));
	}

	static std::vector<StandInRequest> Requests(const LiveServiceRunner &service,
						    const std::string &path)
	{
		std::vector<StandInRequest> found;
		for (const StandInRequest &r : service.journal())
			if (r.target.rfind(path, 0) == 0)
				found.push_back(r);
		return found;
	}

	bool WaitForRequests(const LiveServiceRunner &service, const std::string &path,
			     size_t count, int timeout_ms = 15000)
	{
		return WaitFor([&] { return Requests(service, path).size() >= count; }, timeout_ms);
	}

	void SaveLinkMode(int linkMode)
	{
		config_set_int(Global(), "General", "LinkMode", linkMode);
		config_set_int(Global(), "General", "GroupNode", 0);
		config_set_uint(window->ProfileConfig(), "Video", "OutputCX", 1280);
		config_set_uint(window->ProfileConfig(), "Video", "OutputCY", 720);
	}
};

/* The scene's colour (ABGR), drawn over any canvas size by FillScene. */
constexpr uint32_t kSceneColour = 0xFF5A3A1E;

/* c is the scene's colour, give or take the preview's scaling and conversion. */
inline bool IsSceneColour(QRgb c)
{
	return std::abs(qRed(c) - 0x1E) <= 12 && std::abs(qGreen(c) - 0x3A) <= 12 &&
	       std::abs(qBlue(c) - 0x5A) <= 12;
}

/* The part rect of the screen as it shows (a compositor's blend included), or a null
 * image when the grab failed. */
inline QImage ScreenPart(const QRect &rect)
{
	const char *display = getenv("DISPLAY");
	return x11test::screen_part(display ? display : "", rect);
}

/* The going-live fixture with nginx-rtmp as the ingest of the stand-in's push addresses. */
class MainFrameLiveIngest : public MainFrameLive
{
      protected:
	/* The scene's colour over the whole scene, whatever the canvas size. */
	void FillScene()
	{
		ZUBSource program(window->GetCurrentScene());
		zub_scene_t *scene = zub_scene_from_source(program);
		ASSERT_NE(scene, nullptr);
		zub_data_t *colour = zub_data_create();
		zub_data_set_int(colour, "color", kSceneColour);
		zub_data_set_int(colour, "width", 4096);
		zub_data_set_int(colour, "height", 4096);
		ASSERT_TRUE(AddSourceToSceneAt(scene, "color_source", "Background", colour, 0, 0));
		UnselectAllItems(scene);
	}

	/* The signed-in window, nginx as the ingest of the stand-in's push addresses, and
	 * the replies of the show's reports. */
	void StartWithIngest(LiveServiceRunner &service)
	{
		ASSERT_NO_FATAL_FAILURE(StartSignedIn(service));
		ASSERT_TRUE(nginx.start());
		ASSERT_TRUE(service.set_ingest_port(nginx.port()));
		ASSERT_TRUE(ScriptShowReplies(service));
	}

	static std::string StreamName() { return PushedStreamName(); }

	/* Waits until nginx logged a publish of a stream other than before; its name, "" on
	 * time-out. */
	std::string WaitPublished(const std::string &before = std::string())
	{
		return mainframetest::WaitPublished(nginx, before);
	}

	NginxRtmp nginx;
};

} // namespace mainframetest
