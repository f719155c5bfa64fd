/* The in-process main-window tests: an Xvfb of the program's own, the application
 * object on a temporary configuration root, and per test the core started with the run
 * tree's modules, a CMainFrame on a profile of the test's own and the window's end. */
#pragma once

#include "mainframe.h"

#include "im-settings.h"
#include "log-capture.h"
#include "temp-tree.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace mainframetest
{

/* The configuration root of the run ("<root>/tavi/..."). */
const fs::path &ConfigRoot();

/* Runs the event loop until done() or timeout_ms; false on time-out. */
bool WaitFor(const std::function<bool()> &done, int timeout_ms = 10000);

/* A signed-in window's IM client opens the vote companion's local server; by default on
 * the studio's port 11111, which the tests holding the lock "tavi-plug-port" need for the
 * real companion.  The signed-in fixtures let the system choose the port (a test that
 * needs a given one sets it afterwards). */
inline void UseAnyCompanionPort()
{
	ImSettings settings = GetImSettings();
	settings.plug_port = 0;
	SetImSettings(settings);
}

/* The window's IM client pointed at a live-service stand-in on 127.0.0.1 (port, CA bundle),
 * its companion server on plugPort (0: any). */
inline void PointImClientAt(int port, const std::string &caBundle, int plugPort = 0)
{
	ImSettings settings;
	settings.host = "127.0.0.1:" + std::to_string(port);
	settings.ca_bundle = caBundle;
	settings.plug_port = plugPort;
	SetImSettings(settings);
}

/* The locale the core starts in: "en-US", or the application's in a program built for
 * another language (TAVI_TEST_LANGUAGE, the desktop language it runs with). */
const char *TestLocale();

/* Threads of this process. */
int ThreadCount();

/* A message box the window opened, answered from inside its own event loop. */
struct AnsweredBox {
	bool seen = false;
	bool onInterfaceThread = false;
	QString text; /* its labels' texts together, without line breaks */
};
/* Runs trigger, then closes the first message box (TAVIMessageBox or CWndRemind) that
 * shows within 10 s. */
AnsweredBox AnswerNextBox(const std::function<void()> &trigger);

class MainFrameTest : public ::testing::Test
{
      protected:
	void SetUp() override;
	void TearDown() override;

	/* Starts the core as the start-up does; false when it did not start. */
	bool StartCore();
	/* Builds the window (registered with the application) and checks that its two
	 * pools and its download thread started. */
	CMainFrame *Build();
	/* Runs ZUBInit; the thrown text, empty when it succeeded. */
	std::string Init();
	/* Destroys the window and checks that its threads ended with it. */
	void Destroy();

	config_t *Global() const;
	/* The text of a file under the configuration root, empty when missing. */
	std::string FileText(const std::string &relative) const;
	bool FileExists(const std::string &relative) const;

	std::string profileDir;
	CMainFrame *window = nullptr;
	LogCapture log;
	bool coreStarted = false;
};

} // namespace mainframetest
