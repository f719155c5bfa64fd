/* The real taviPlugIn of the run tree on the program's own Xvfb, started through the
 * companion seam's launcher beside the studio's local server and the live-service stand-in:
 * it authenticates and asks for the room's gift list, its window
 * is 774 x 110 at (5, 40) with the two cards of mode 2 after the 170 px margin (screenshot
 * kept in tests/artifacts/vote-companion/), and "plug_stop" during the count-down ends it
 * normally with status 0. */
#include "live-service-runner.h"
#include "peer-process.h"
#include "process-events-until.h"
#include "ssl-echo-server.h"
#include "studio-local-server.h"
#include "vote-companion-launcher.h"
#include "widget-test.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace
{

/* The id of the top-level window of this size and place, 0 when there is none. */
unsigned long FindWindow(const std::string &geometry)
{
	const peer::Result tree =
	    peer::run({"xwininfo", "-display", widgettest::xvfb_display(), "-root", "-tree"});
	std::istringstream lines(tree.output);
	for (std::string line; std::getline(lines, line);)
		if (line.find(" " + geometry + " ") != std::string::npos ||
		    line.find(geometry + "  ") != std::string::npos)
			return std::stoul(line.substr(line.find("0x")), nullptr, 16);
	return 0;
}

bool Near(uint32_t pixel, uint32_t rgb, int tolerance = 24)
{
	for (int shift : {0, 8, 16})
		if (std::abs(int(pixel >> shift & 0xff) - int(rgb >> shift & 0xff)) > tolerance)
			return false;
	return true;
}

} // namespace

TEST(VoteProgram, StartedThroughTheSeamShownAndStopped)
{
	/* The companion inherits the environment that points it at the live-service
	 * stand-in, which answers its gift list once the studio accepted it. */
	LiveServiceRunner ls;
	ASSERT_TRUE(ls.start());
	ls.export_environment();
	const std::string root = ls.dir() + "/config";
	setenv("TAVI_CONFIG_ROOT", root.c_str(), 1);
	StandInScript list;
	list.path = "/zub/pay/lists";
	list.body = R"({"ec":0,"em":"","data":{"products":[]}})";
	ASSERT_TRUE(ls.script(list));
	CIMtavi *studio = StartStudioLocalServer();
	ASSERT_TRUE(studio->LocalServer() && studio->LocalServer()->IsListening());

	VoteCompanionLauncher launcher(TAVI_VOTE_BIN_DIR);
	VoteCompanionSeamSlot::Install(&launcher);
	ASSERT_TRUE(VoteCompanionSeamSlot::Get().StartCompanion(1, 2, 0, 1, 100));
	QList<QProcess *> children = qApp->findChildren<QProcess *>();
	ASSERT_EQ(children.size(), 1);
	QProcess *companion = children[0];
	int exit_code = -1;
	QProcess::ExitStatus exit_status = QProcess::CrashExit;
	bool ended = false;
	QObject::connect(companion,
			 QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished),
			 [&](int code, QProcess::ExitStatus status) {
				 exit_code = code;
				 exit_status = status;
				 ended = true;
			 });
	EXPECT_EQ(companion->arguments(), QStringList({"1", "2", "0", "1", "100"}));
	EXPECT_EQ(companion->workingDirectory(), QString(TAVI_VOTE_BIN_DIR));

	ASSERT_TRUE(process_events_until(
	    [&] { return studio->LocalServer()->ClientCount() == 1; }, 15000));
	ASSERT_TRUE(ls.wait_journal(1));
	const StandInRequest asked = ls.journal()[0];
	EXPECT_EQ(asked.target, "/zub/pay/lists?sessionid=session-1&taviid=100&roomid=900&selectList=1");

	unsigned long id = 0;
	ASSERT_TRUE(process_events_until([&] { return (id = FindWindow("774x110+5+40")) != 0; },
					 10000));
	const peer::Result info = peer::run(
	    {"xwininfo", "-display", widgettest::xvfb_display(), "-id", std::to_string(id)});
	EXPECT_NE(info.output.find("Absolute upper-left X:  5\n"), std::string::npos) << info.output;
	EXPECT_NE(info.output.find("Absolute upper-left Y:  40\n"), std::string::npos);
	EXPECT_NE(info.output.find("Width: 774\n"), std::string::npos);
	EXPECT_NE(info.output.find("Height: 110\n"), std::string::npos);
	EXPECT_NE(info.output.find("IsViewable"), std::string::npos);

	QTest::qWait(500);
	const QImage image = QGuiApplication::primaryScreen()->grabWindow(id).toImage();
	ASSERT_EQ(image.size(), QSize(774, 110));
	QDir().mkpath("artifacts/vote-companion");
	EXPECT_TRUE(image.save("artifacts/vote-companion/board-mode2.png"));

	/* The team area's middle row: its own colour up to the 170 px margin, then the gift
	 * pictures of teams 1 and 2 (rose, microphone) and nothing of team 3's. */
	const int row = 41 + 30;
	const auto pixel = [&](int x) { return image.pixel(x, row) & 0xffffff; };
	for (int x = 23 + 25; x < 23 + 170; x++)
		ASSERT_TRUE(Near(pixel(x), 0xD73A9A)) << "x " << x << " " << std::hex << pixel(x);
	bool rose = false, microphone = false, third = false;
	for (int x = 23 + 170; x < 23 + 730; x++) {
		rose |= Near(pixel(x), 0xE0245E, 10);
		microphone |= Near(pixel(x), 0xE8A317, 10);
		third |= Near(pixel(x), 0x3C9EE7, 10);
	}
	EXPECT_TRUE(rose);
	EXPECT_TRUE(microphone);
	EXPECT_FALSE(third);

	VoteCompanionSeamSlot::Get().SendCommand("plug_stop");
	ASSERT_TRUE(process_events_until([&] { return ended; }, 30000));
	EXPECT_EQ(exit_status, QProcess::NormalExit);
	EXPECT_EQ(exit_code, 0);
	EXPECT_TRUE(process_events_until([&] { return studio->LocalServer()->ClientCount() == 0; }));
	VoteCompanionSeamSlot::Install(nullptr);
	CIMtavi::DestroyInstance();
}
