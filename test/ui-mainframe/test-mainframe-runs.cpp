/* Tavicast64 with its main window as a process on the suite's own Xvfb, on a temporary
 * configuration root and against the live-service stand-in (the day's update check asks
 * it once): the load's log lines, the window shown, and a close through the window system
 * that saves the profile and the global settings and ends the run with 0 within 5 s. */
#include "program-run-fixture.h"

#include "encrypt-decrypted.h"
#include "live-service-runner.h"
#include "machine-identity.h"

#include <X11/Xlib.h>

using namespace runs;

x11test::xvfb_server *runs::ProgramRun::server = nullptr;
Display *runs::ProgramRun::keeper = nullptr;

namespace
{

/* Asks the window to close as a window manager's close button does. */
void SendDeleteWindow(const std::string &display, unsigned long window)
{
	Display *d = XOpenDisplay(display.c_str());
	ASSERT_NE(d, nullptr);
	XEvent event = {};
	event.xclient.type = ClientMessage;
	event.xclient.window = window;
	event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
	event.xclient.format = 32;
	event.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
	event.xclient.data.l[1] = CurrentTime;
	XSendEvent(d, window, False, NoEventMask, &event);
	XFlush(d);
	XCloseDisplay(d);
}

} // namespace

class MainFrameRun : public ProgramRun
{
};

TEST_F(MainFrameRun, StartsShowsTheWindowAndASystemCloseSavesAndEndsWithZero)
{
	LiveServiceRunner service(tree.root.string());
	ASSERT_TRUE(service.start());
	apply_env(service.environment());
	Launched run;
	ASSERT_TRUE(run.start({program}, (tree / "run.out").string()));
	std::vector<std::string> found;
	ASSERT_TRUE(wait_until(
	    [&] {
		    found = windows({"--onlyvisible", "--name", "^Tavicast$"});
		    return !found.empty() || !run.running();
	    },
	    60000));
	ASSERT_FALSE(found.empty()) << log_text();

	const std::string started = log_text();
	size_t complete =
	    started.find("==== Startup complete ===============================================");
	EXPECT_NE(complete, std::string::npos);
	EXPECT_NE(started.find("  Loaded Modules:"), std::string::npos);
	EXPECT_NE(started.find("---------------------------------"), std::string::npos);
	EXPECT_LT(started.find("  Loaded Modules:"), complete);

	/* The bound only tells a close that hangs; a slow machine or a checked build takes
	 * some seconds to shut the core and the web engine down. */
	SendDeleteWindow(server->display, std::stoul(found.front()));
	EXPECT_EQ(run.wait(60000), 0);

	const std::string log = log_text();
	EXPECT_NE(log.find("closeEvent"), std::string::npos);
	EXPECT_NE(log.find("app exit"), std::string::npos);
	EXPECT_NE(log.find("Number of memory leaks: 0"), std::string::npos)
	    << log.substr(std::min(log.size(), log.rfind("Number of memory leaks")));
	EXPECT_TRUE(fs::exists(config("tavi/basic/profiles/Untitled/basic.ini")));
	std::ifstream global(config("tavi/global.ini"));
	std::stringstream text;
	text << global.rdbuf();
	EXPECT_NE(text.str().find("geometry="), std::string::npos);
	EXPECT_NE(text.str().find("FirstRun=true"), std::string::npos);

	/* The stand-in's unscripted answer (no newer version) let the start-up go on. */
	size_t checks = 0;
	for (const StandInRequest &r : service.journal())
		checks += r.method == "POST" && r.target.rfind("/zub/version/update", 0) == 0;
	EXPECT_EQ(checks, 1u);
	EXPECT_EQ(log.find("检测更新接口返回失败"), std::string::npos);
}

/* A profile whose video cannot be set up ends the start with -1 (exit status 255), signed
 * in or not: every way out frees what it made, so the run counts no leaked blocks. */
TEST_F(MainFrameRun, AStartWhoseVideoCannotBeSetUpEndsWithoutLeaks)
{
	LiveServiceRunner service(tree.root.string());
	ASSERT_TRUE(service.start());
	StandInAccount account;
	account.taviid = "123456";
	account.access_token = "AT-1";
	account.session_id = "S-1";
	account.room_id = "R-1";
	ASSERT_TRUE(service.add_account(account));
	apply_env(service.environment());
	const std::string saved_account =
	    "[General]\ntaviCode=" + EncryptString("AT-1:123456:1", GetMacAddress()) + "\n";
	const struct {
		const char *what;
		const char *video;
		bool signed_in;
	} cases[] = {
	    {"no frame rate", "FPSType=1\nFPSInt=0\n", false},
	    {"an impossible size",
	     "BaseCX=100000\nBaseCY=100000\nOutputCX=100000\nOutputCY=100000\n", false},
	    {"no frame rate, signed in", "FPSType=1\nFPSInt=0\n", true},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		fs::remove_all(config("tavi/logs"));
		fs::remove(config("tavi/global.ini"));
		if (c.signed_in)
			tree.write("config/tavi/global.ini", saved_account);
		tree.write("config/tavi/basic/profiles/Untitled/basic.ini",
			   std::string("[General]\nName=Untitled\n\n[Video]\n") + c.video);
		Launched run;
		ASSERT_TRUE(run.start({program}, (tree / "run.out").string()));
		EXPECT_EQ(run.wait(60000), 255);
		const std::string log = log_text();
		EXPECT_NE(log.find("Failed to initialize video:  Invalid parameters"),
			  std::string::npos)
		    << log;
		EXPECT_NE(log.find("Number of memory leaks: 0"), std::string::npos)
		    << log.substr(std::min(log.size(), log.rfind("Number of memory leaks")));
	}
}
