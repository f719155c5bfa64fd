/* The main program as a process: --version and --help, a whole run with the main-window
 * double (log lines in order, the window's end ending the loop, the teardown, no leaks,
 * the profiler dump), a second copy, the update check ending the run, an update left
 * unfinished told once before the splash in the updater's box (read from the screen) with
 * its two answers, a second copy of another runtime folder on the
 * same configuration root, a missing locale,
 * a blocking sign-in under the splash (without arguments: no command-line line), and the
 * program's own sign-in from a saved account against the live-service stand-in, followed
 * by the day's update check for that account; a stop signal idle and during a show
 * pushed to nginx-rtmp, which ends the show, saves and exits with 0, also at the shipped
 * bound against a service that answers the show's end late on every host; the X server
 * lost during a show, which ends the run the same way without a crash. */
/* Qt before Xlib (in the fixture), whose macros clash with Qt's names. */
#include "box-reading.h"
#include "dark-look.h"
#include "font-substitutes.h"
#include "update-journal.h"

#include <QApplication>

#include "program-run-fixture.h"
#include "time-scale.h"

#include "encrypt-decrypted.h"
#include "live-service-runner.h"
#include "live-show-replies.h"
#include "machine-identity.h"
#include "nginx-rtmp.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <regex>

using namespace runs;

x11test::xvfb_server *runs::ProgramRun::server = nullptr;
Display *runs::ProgramRun::keeper = nullptr;

namespace
{

/* Positions of each needle in text, in order; fails the test on a missing one. */
void expect_in_order(const std::string &text, const std::vector<std::string> &needles)
{
	size_t at = 0;
	for (const std::string &needle : needles) {
		size_t found = text.find(needle, at);
		EXPECT_NE(found, std::string::npos)
		    << "missing after offset " << at << ": " << needle;
		if (found != std::string::npos)
			at = found + needle.size();
	}
}

/* At most the empty configuration root exists. */
void expect_no_files_in(const fs::path &root)
{
	std::error_code ec;
	for (auto it = fs::recursive_directory_iterator(root, ec);
	     !ec && it != fs::recursive_directory_iterator(); ++it)
		ADD_FAILURE() << "created: " << it->path();
}

std::string zcat(const fs::path &path)
{
	return peer::run({"zcat", path.string()}, 20000).output;
}

} // namespace

class StartupRun : public ProgramRun
{
      protected:
	void expect_no_files() const { expect_no_files_in(config("")); }

	/* This process's own application on the suite's server, with the program's look, for
	 * reading its boxes. */
	void use_reading_application()
	{
		if (QApplication::instance())
			return;
		setenv("DISPLAY", server->display.c_str(), 1);
		setenv("QT_QPA_PLATFORM", "xcb", 1);
		static int argc = 1;
		static char name[] = "test-ui-startup-runs";
		static char *argv[] = {name, nullptr};
		ASSERT_NE(new QApplication(argc, argv), nullptr);
		InstallFontSubstitutes();
		InstallDarkLook(qApp);
	}

	/* True when the window shows the dark face of a box (once it has been painted). */
	bool shows_dark_box(const std::string &window, const std::string &shot) const
	{
		x11test::xwd_image image;
		if (!x11test::screenshot_window(server->display, std::stoul(window), shot) ||
		    !image.load(shot))
			return false;
		size_t dark = 0;
		for (uint32_t pixel : image.pixels)
			dark += (pixel & 0xffffff) == 0x342d3d;
		return dark > image.pixels.size() / 4;
	}

	/* Starts a second copy of the program while a first one runs: it shows the dark box,
	 * counts down (at least 4 s, rather than ending at once) and ends with 0. */
	void expect_second_copy_counts_down()
	{
		auto started = std::chrono::steady_clock::now();
		Launched second;
		ASSERT_TRUE(second.start({program}, (tree / "second.out").string()));
		std::vector<std::string> found;
		ASSERT_TRUE(wait_until([&] {
			found = windows({"--onlyvisible", "--classname", "Tavicast64"});
			return !found.empty();
		}));
		const std::string shot = (tree / "second-copy.xwd").string();
		EXPECT_TRUE(wait_until([&] { return shows_dark_box(found.front(), shot); }, 4000));
		EXPECT_EQ(second.wait(20000), 0);
		EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - started)
			      .count(),
			  4.0);
	}
};

TEST_F(StartupRun, VersionPrintsItsLineAndCreatesNothing)
{
	apply_env();
	peer::Result run = peer::run({program, "--version"}, 30000);
	EXPECT_EQ(run.exit_status, 0);
	std::vector<std::string> lines = split_lines(run.output);
	ASSERT_FALSE(lines.empty());
	EXPECT_EQ(lines.back(), "ZUB Studio - 5.4.7.3 (64-bit, windows)");
	EXPECT_EQ(run.output.back(), '\n');
	expect_no_files();
}

TEST_F(StartupRun, HelpAfterPortableShowsTheBoxAndExitsWithoutFiles)
{
	apply_env();
	Launched help;
	ASSERT_TRUE(help.start({program, "--portable", "--help"}, (tree / "help.out").string()));
	/* The box is answered with Return once it is shown (and again should the key come
	 * before it could take it). */
	EXPECT_TRUE(wait_until([&] {
		for (const std::string &box : windows({"--onlyvisible", "--name", "^Help$"}))
			xdotool({"key", "--window", box, "Return"});
		return !help.running();
	}));
	EXPECT_EQ(help.wait(), 0);
	expect_no_files();
}

TEST_F(StartupRun, AWholeRunLogsInOrderAndTearsDownWhenTheWindowCloses)
{
	const std::string close_file = (tree / "close").string();
	apply_env({{"TAVI_TEST_CLOSE_FILE", close_file}});
	/* Twelve of each kind of crash file: the start leaves the newest ten ("MaxLogs"). */
	for (int day = 1; day <= 12; day++) {
		char date[16];
		snprintf(date, sizeof(date), "2020-01-%02d", day);
		tree.write("config/tavi/crashes/Crash " + std::string(date) + " 00-00-00.dmp", "d");
		tree.write("config/tavi/crashes/Crash_" + std::string(date) + "_00-00-00.txt", "t");
		tree.write("config/tavi/crashes/Crash_" + std::string(date) + "_00-00-00.zip", "z");
	}
	Launched run;
	ASSERT_TRUE(run.start({double_program, "--verbose", "--scene", "Intro"},
			      (tree / "run.out").string()));
	ASSERT_TRUE(wait_until([&] { return log_has("double: main window started"); }, 60000))
	    << log_text();
	EXPECT_TRUE(run.running());
	EXPECT_EQ(count_in(config("tavi/profiler_data")), 0u);
	tree.write("close", "");
	EXPECT_EQ(run.wait(60000), 0);
	EXPECT_EQ(count_in(config("tavi/crashes")), 30u);
	EXPECT_FALSE(fs::exists(config("tavi/crashes/Crash_2020-01-02_00-00-00.zip")));
	EXPECT_TRUE(fs::exists(config("tavi/crashes/Crash_2020-01-03_00-00-00.zip")));

	const std::string log = log_text();
	expect_in_order(log, {
				 "Command Line Arguments: --verbose --scene Intro",
				 "Current Date/Time: ",
				 "Browser Hardware Acceleration: ",
				 "Hide ZUB windows from screen capture: false",
				 "Qt Version: 5.15.",
				 "Portable mode: false",
				 "double: main window started",
				 "double: destroyed",
				 "Freeing ZUB context data",
				 "== Profiler Results",
				 "run_program_init",
				 "Number of memory leaks: 0",
			     });
	/* The toolkit this build was compiled against, Debian 12's. */
	std::smatch qt;
	ASSERT_TRUE(std::regex_search(log, qt,
				      std::regex("Qt Version: (5\\.15\\.\\d+) \\(runtime\\), "
						 "(5\\.15\\.\\d+) \\(compiled\\)")));
	std::vector<std::string> lines = split_lines(log);
	ASSERT_FALSE(lines.empty());
	EXPECT_NE(lines.back().find("Number of memory leaks: 0"), std::string::npos);

	/* The dump carries the log file's date and time. */
	std::string stem = log_file().stem().string();
	fs::path dump = config("tavi/profiler_data/" + stem + ".csv.gz");
	ASSERT_TRUE(fs::exists(dump)) << dump;
	EXPECT_NE(zcat(dump).find("run_program_init"), std::string::npos);
}

TEST_F(StartupRun, UpdateAnswerZeroEndsAtOnceWithoutDump)
{
	apply_env({{"TAVI_TEST_UPDATE_ANSWER", "0"}});
	Launched run;
	ASSERT_TRUE(run.start({double_program, "--verbose"}, (tree / "run.out").string()));
	EXPECT_EQ(run.wait(60000), 0);
	std::string log = log_text();
	EXPECT_NE(log.find("Command Line Arguments: --verbose"), std::string::npos);
	EXPECT_EQ(log.find("Current Date/Time"), std::string::npos);
	EXPECT_EQ(log.find("double: main window started"), std::string::npos);
	EXPECT_EQ(log.find("Number of memory leaks"), std::string::npos);
	EXPECT_EQ(count_in(config("tavi/profiler_data")), 0u);
}

TEST_F(StartupRun, ASecondCopyCountsDownAndLeavesTheFirstAlone)
{
	const std::string close_file = (tree / "close").string();
	apply_env({{"TAVI_TEST_CLOSE_FILE", close_file}});
	Launched first;
	ASSERT_TRUE(first.start({double_program}, (tree / "first.out").string()));
	ASSERT_TRUE(wait_until([&] { return log_has("double: main window started"); }, 60000));
	const std::string first_log = log_text();

	expect_second_copy_counts_down();

	EXPECT_TRUE(first.running());
	EXPECT_EQ(count_in(config("tavi/logs")), 1u);
	EXPECT_EQ(count_in(config("tavi/profiler_data")), 0u);
	/* The first copy's log is its own: the second neither cut nor rewrote it, nor wrote
	 * a start of its own into it.  The first copy may still be adding lines of its own
	 * (its start-up continues on other threads), so what was read stays its beginning. */
	const std::string log = log_text();
	EXPECT_EQ(log.compare(0, first_log.size(), first_log), 0) << log;
	EXPECT_EQ(log.find("Current Date/Time: ", first_log.size()), std::string::npos) << log;

	tree.write("close", "");
	EXPECT_EQ(first.wait(60000), 0);
}

/* The lock belongs to the configuration root: a second copy of another runtime folder, or
 * of none, on the same root ends with the box as well and leaves every file of the first
 * as it was. */
TEST_F(StartupRun, ASecondCopyOfAnotherRuntimeFolderOnTheSameRootEndsAsWell)
{
	const std::string close_file = (tree / "close").string();
	apply_env({{"TAVI_TEST_CLOSE_FILE", close_file}});
	Launched first;
	ASSERT_TRUE(first.start({double_program}, (tree / "first.out").string()));
	ASSERT_TRUE(wait_until([&] { return log_has("double: main window started"); }, 60000));

	/* The first copy's files, its log aside (it may still be adding lines). */
	auto files = [&] {
		std::map<std::string, std::string> bytes;
		for (const auto &entry : fs::recursive_directory_iterator(config("tavi"))) {
			const std::string relative =
			    fs::relative(entry.path(), config("tavi")).string();
			if (entry.is_regular_file() && relative.rfind("logs/", 0) != 0)
				bytes[relative] = tree.read("config/tavi/" + relative);
		}
		return bytes;
	};
	const std::map<std::string, std::string> before = files();
	ASSERT_TRUE(before.count("global.ini"));

	fs::create_directories(tree / "other-runtime");
	chmod((tree / "other-runtime").c_str(), 0700);
	const struct {
		const char *what;
		bool runtime;
	} cases[] = {{"another runtime folder", true}, {"no runtime folder", false}};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		ScopedEnv runtime("XDG_RUNTIME_DIR", (tree / "other-runtime").string());
		if (!c.runtime)
			unsetenv("XDG_RUNTIME_DIR");
		expect_second_copy_counts_down();
		EXPECT_TRUE(first.running());
		EXPECT_EQ(count_in(config("tavi/logs")), 1u);
		EXPECT_TRUE(files() == before);
	}

	tree.write("close", "");
	EXPECT_EQ(first.wait(60000), 0);
}

/* An update whose journal was damaged is put back from its backup at the start and told
 * once, in a box before the splash that holds the start (the day's update check comes
 * after it); the next start tells it no more and goes on. */
/* The first start after an update was put back from its backup tells it in the updater's
 * own box, read from the screen: "下载安装包" opens the full installer's page and ends the
 * start, "退出" ends it without a page; either way before the update check.  The next start
 * goes on without a box. */
TEST_F(StartupRun, AnUpdateLeftUnfinishedIsToldOnceBeforeTheSplash)
{
	/* A run tree of its own, its data and modules the build's. */
	const fs::path run_tree = tree / "tree";
	fs::create_directories(run_tree / "bin/64bit");
	const fs::path copy = run_tree / "bin/64bit/Tavicast64";
	fs::copy_file(program, copy);
	fs::permissions(copy, fs::perms::owner_all);
	for (const char *folder : {"data", "zub-plugins"})
		fs::create_directory_symlink(fs::canonical(fs::path(bin) / "../.." / folder),
					     run_tree / folder);
	/* A browser that records the pages it is handed. */
	tree.write("path/xdg-open",
		   "#!/bin/sh\necho \"$@\" >> '" + (tree / "opened").string() + "'\n");
	fs::permissions(tree / "path/xdg-open", fs::perms::owner_all);
	const std::string path = getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin";
	apply_env({{"PATH", (tree / "path").string() + ":" + path},
		   {"TAVI_LIVE_WEB_ORIGIN", "https://downloads.tavi.test:8443"}});
	const fs::path update_check = config("tavi/temp/updater/updater.ini");
	ASSERT_NO_FATAL_FAILURE(use_reading_application());

	const QString title = QString::fromUtf8("错误");
	const QStringList buttons = {QString::fromUtf8("下载安装包"), QString::fromUtf8("退出")};
	/* The other kind 1 texts, so that the text is read rather than any box accepted. */
	const QStringList texts = {QString::fromUtf8("更新新文件失败，请下载安装包重新安装！"),
				   QString::fromUtf8("删除旧文件失败，请下载安装包重新安装！"),
				   QString::fromUtf8(kUnfinishedUpdateText)};
	struct Answer {
		const char *what;
		uint32_t button;
		const char *opened;
	};
	const Answer answers[] = {
	    {"下载安装包", boxreading::kHighlighted, "https://downloads.tavi.test:8443/download\n"},
	    {"退出", boxreading::kPlain, ""},
	};
	int run_count = 0;
	for (const Answer &answer : answers) {
		SCOPED_TRACE(answer.what);
		fs::remove(tree / "opened");
		fs::remove(run_tree / ".update-journal");
		fs::remove_all(run_tree / ".update-backup");
		tree.write("tree/lib/old.so", "new library");
		tree.write("tree/.update-backup/lib/old.so", "old library");
		tree.write("tree/.update-journal", "garbage");

		Launched first;
		const fs::path out = tree / ("first-" + std::to_string(run_count++) + ".out");
		ASSERT_TRUE(first.start({copy.string()}, out.string()));
		std::vector<std::string> found;
		ASSERT_TRUE(wait_until(
		    [&] {
			    found = windows({"--onlyvisible", "--classname", "Tavicast64"});
			    return !found.empty();
		    },
		    60000));
		const unsigned long box = std::stoul(found.front());
		EXPECT_EQ(boxreading::ReadBox(box, title, texts, buttons), 2);
		EXPECT_EQ(tree.read("tree/lib/old.so"), "old library");
		EXPECT_FALSE(fs::exists(update_check)) << "the box holds the start";
		EXPECT_NE(first.output().find(
			      "Install tree: interrupted update's journal cannot be read"),
			  std::string::npos)
		    << first.output();

		EXPECT_TRUE(boxreading::ClickButton(server->display, box, answer.button));
		EXPECT_EQ(first.wait(30000), 0) << first.output();
		EXPECT_FALSE(fs::exists(update_check)) << "the start ended";
		if (*answer.opened)
			EXPECT_TRUE(wait_until([&] { return fs::exists(tree / "opened"); }));
		EXPECT_EQ(tree.read("opened"), answer.opened);
	}

	Launched second;
	ASSERT_TRUE(second.start({copy.string()}, (tree / "second.out").string()));
	EXPECT_TRUE(wait_until([&] { return fs::exists(update_check); }, 60000)) << "held by a box";
	EXPECT_NE(second.output().find("Install tree: unfinished update waiting for a full update"),
		  std::string::npos)
	    << second.output();
	kill(second.pid, SIGKILL);
	second.wait();
	EXPECT_TRUE(fs::exists(run_tree / ".update-journal"));
}

TEST_F(StartupRun, AMissingLocaleEndsWithMinusOneAndNoLogFile)
{
	/* A run tree of its own whose data has no locale folder. */
	fs::create_directories(tree / "tree/bin/64bit");
	fs::copy_file(program, tree / "tree/bin/64bit/Tavicast64");
	fs::permissions(tree / "tree/bin/64bit/Tavicast64", fs::perms::owner_all);
	fs::create_directories(tree / "tree/data/tavi");
	fs::copy_file(std::string(TAVI_DATA) + "/locale.ini", tree / "tree/data/tavi/locale.ini");
	apply_env();
	peer::Result run = peer::run({(tree / "tree/bin/64bit/Tavicast64").string()}, 60000);
	EXPECT_EQ(run.exit_status, 255);
	EXPECT_EQ(count_in(config("tavi/logs")), 0u);
	EXPECT_EQ(count_in(config("tavi/profiler_data")), 0u);
}

TEST_F(StartupRun, ABlockingSignInKeepsTheSplashShown)
{
	const std::string close_file = (tree / "close").string();
	apply_env({{"TAVI_TEST_CLOSE_FILE", close_file}, {"TAVI_TEST_LOGIN_BLOCK_MS", "3000"}});
	Launched run;
	ASSERT_TRUE(run.start({double_program}, (tree / "run.out").string()));
	ASSERT_TRUE(wait_until([&] { return log_has("double: sign-in started"); }, 60000));
	EXPECT_FALSE(log_has("double: sign-in ended"));
	EXPECT_FALSE(log_has("Command Line Arguments")); /* none given */
	EXPECT_FALSE(windows({"--onlyvisible", "--name", "^tavi-test-splash$"}).empty());
	EXPECT_FALSE(log_has("double: sign-in ended"));

	ASSERT_TRUE(wait_until([&] { return log_has("double: main window started"); }, 60000));
	EXPECT_TRUE(wait_until(
	    [&] {
		    return windows({"--onlyvisible", "--name", "^tavi-test-splash$"}).empty();
	    },
	    10000));
	tree.write("close", "");
	EXPECT_EQ(run.wait(60000), 0);
}

TEST_F(StartupRun, TheProgramSignsInFromTheSavedAccountBeforeItsWindow)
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
	/* Saved on this machine, as the dialog login saves it. */
	tree.write("config/tavi/global.ini",
		   "[General]\ntaviCode=" + EncryptString("AT-1:123456:1", GetMacAddress()) + "\n");
	chmod(config("tavi/global.ini").c_str(), 0644);

	/* The sign-in runs before the main window, then the day's update check for the
	 * signed-in account; the run is ended once they are journaled. */
	Launched run;
	ASSERT_TRUE(run.start({program}, (tree / "run.out").string()));
	std::vector<std::string> targets;
	std::string checkBody;
	EXPECT_TRUE(wait_until(
	    [&] {
		    targets.clear();
		    for (const StandInRequest &r : service.journal()) {
			    targets.push_back(r.target);
			    if (targets.size() == 3)
				    checkBody = r.body;
		    }
		    return targets.size() >= 3;
	    },
	    60000));
	kill(run.pid, SIGTERM);
	run.wait(20000);
	targets.resize(std::min<size_t>(targets.size(), 3));
	EXPECT_EQ(targets, (std::vector<std::string>{
			       "/zub/register/quickLogin?taviid=123456&token=AT-1&mac_addr=1",
			       "/zub/user/profile?roomid=R-1&sessionid=S-1",
			       "/zub/version/update?"}));
	EXPECT_EQ(checkBody.rfind("taviid=123456&version=", 0), 0u) << checkBody;
	struct stat st;
	ASSERT_EQ(stat(config("tavi/global.ini").c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 0777, 0600u);
	EXPECT_EQ(log_text().find("AT-1"), std::string::npos);
}

/* The runs of a show: nginx as the ingest of the stand-in's push addresses, the host
 * signed in from the saved account with the normal route saved. */
class ShowRun : public StartupRun
{
      protected:
	ShowRun() : nginx(tree.root.string(), NginxRtmp::Names::hidden), service(tree.root.string())
	{
	}

	/* extra: environment of these runs beyond the stand-in's. */
	void Prepare(const std::vector<std::pair<std::string, std::string>> &extra = {})
	{
		ASSERT_TRUE(nginx.start());
		ASSERT_TRUE(service.start());
		ASSERT_TRUE(service.set_ingest_port(nginx.port()));
		ASSERT_TRUE(service.add_account(mainframetest::ShowAccount()));
		apply_env(service.environment());
		apply_env(extra);
		WriteSettings();
	}

	/* Signed in from the saved account, with the normal route saved; the window's
	 * settings of an earlier run gone. */
	void WriteSettings()
	{
		const std::string code = EncryptString("AT-1:123456:1", GetMacAddress());
		tree.write("config/tavi/global.ini",
			   "[General]\ntaviCode=" + code + "\nLinkMode=1\nGroupNode=0\n");
		chmod(config("tavi/global.ini").c_str(), 0600);
	}

	/* An idle run ended by a stop signal, which makes the scene collection that a show
	 * started from the command line needs; its log is removed afterwards. */
	void RunIdle()
	{
		{
			Launched run;
			ASSERT_TRUE(run.start({program}, (tree / "idle.out").string()));
			ASSERT_TRUE(wait_until(
			    [&] { return log_has("==== Startup complete") || !run.running(); },
			    60000));
			ASSERT_TRUE(
			    wait_until([&] { return fs::exists(collection()) || !run.running(); }));
			ASSERT_TRUE(run.running()) << log_text();
			kill(run.pid, SIGTERM);
			EXPECT_EQ(run.wait(90000), 0) << log_text();
			expect_in_order(
			    log_text(), {"Stop signal 15: the window closes as when the host closes it",
					 "closeEvent", "app exit", "Number of memory leaks: "});
		}
		for (const auto &entry : fs::directory_iterator(config("tavi/logs")))
			fs::remove(entry.path());
		WriteSettings();
	}

	/* A show started by the command line, running once nginx has recorded some video. */
	void StartShow(Launched &run)
	{
		ASSERT_TRUE(run.start({program, "--startstreaming"}, (tree / "run.out").string()));
		ASSERT_TRUE(wait_until(
		    [&] { return nginx.recorded_video_packets() >= 10 || !run.running(); }, 90000))
		    << log_text();
		ASSERT_TRUE(run.running()) << log_text();
	}

	/* The stream-downs the API host was sent from the journal's line first on (each
	 * report reaches it once; a fallback host may hear it again). */
	size_t StreamDowns(size_t first) const
	{
		const std::vector<StandInRequest> all = service.journal();
		size_t downs = 0;
		for (size_t i = first; i < all.size(); i++)
			downs += all[i].listener == "api" &&
				 all[i].target.rfind("/zub/live/streamDown?", 0) == 0;
		return downs;
	}

	fs::path collection() const { return config("tavi/basic/scenes/Untitled.json"); }
	fs::path profile() const { return config("tavi/basic/profiles/Untitled/basic.ini"); }

	/* The scene collection, the profile and the window's settings were written since
	 * the times given. */
	void ExpectSaved(fs::file_time_type collectionBefore, fs::file_time_type profileBefore)
	{
		EXPECT_GT(fs::last_write_time(collection()), collectionBefore);
		EXPECT_GT(fs::last_write_time(profile()), profileBefore);
		std::ifstream global(config("tavi/global.ini"));
		std::stringstream text;
		text << global.rdbuf();
		EXPECT_NE(text.str().find("geometry="), std::string::npos);
	}

	NginxRtmp nginx;
	LiveServiceRunner service;
};

TEST_F(ShowRun, AStopSignalEndsTheRunAsTheWindowsCloseDoesIdleAndDuringAShow)
{
	/* A loaded machine may take some seconds to shut the core down: the bound only
	 * tells a stop that hangs. */
	ASSERT_NO_FATAL_FAILURE(Prepare({{"TAVI_STOP_SIGNAL_BOUND_MS", "60000"}}));
	ASSERT_NO_FATAL_FAILURE(RunIdle());

	/* During a show started by the command line. */
	Launched run;
	ASSERT_NO_FATAL_FAILURE(StartShow(run));
	const auto collectionBefore = fs::last_write_time(collection());
	const auto profileBefore = fs::last_write_time(profile());
	const size_t journaled = service.journal().size();

	kill(run.pid, SIGTERM);
	EXPECT_EQ(run.wait(90000), 0) << log_text();

	const std::string log = log_text();
	expect_in_order(log, {"Stop signal 15: the window closes as when the host closes it",
			      "closeEvent", "StopStreaming, m_bStreaming = false", "app exit",
			      "Number of memory leaks: "});
	/* The service heard of the end after the signal, once. */
	EXPECT_EQ(StreamDowns(journaled), 1u);
	EXPECT_TRUE(nginx.wait_sessions_ended(1, 15000));
	ExpectSaved(collectionBefore, profileBefore);
}

/* At the bound the program ships with, against a service that answers the show's end
 * later than the client waits, on the API host and on each of two fallback hosts: what
 * the host made is saved first, the service calls take their bounded share, and the run
 * ends by itself with 0 well before the signal's bound would end it. */
TEST_F(ShowRun, AStopSignalSavesFirstAndEndsWithinTheShippedBoundAgainstASlowService)
{
	/* The stand-in's fallback address listed twice: two fallback hosts. */
	ASSERT_NO_FATAL_FAILURE(Prepare({{"TAVI_LIVE_FALLBACK_HOSTS", "127.0.0.2,127.0.0.2"}}));
	ASSERT_NO_FATAL_FAILURE(RunIdle());
	StandInScript late;
	late.path = "/zub/live/streamDown";
	late.body = "{\"ec\":0,\"em\":\"\",\"data\":{}}";
	late.delay_ms = 5000;
	ASSERT_TRUE(service.script(late));

	Launched run;
	ASSERT_NO_FATAL_FAILURE(StartShow(run));
	const auto collectionBefore = fs::last_write_time(collection());
	const auto profileBefore = fs::last_write_time(profile());
	const size_t journaled = service.journal().size();

	const auto signalled = std::chrono::steady_clock::now();
	kill(run.pid, SIGTERM);
	EXPECT_EQ(run.wait(30000), 0) << log_text();
	const double seconds =
	    std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
	RecordProperty("seconds_from_signal_to_exit", std::to_string(seconds));
	std::printf("the run ended %.1f s after the stop signal\n", seconds);

	expect_in_order(log_text(), {"Stop signal 15: the window closes as when the host closes it",
				     "closeEvent", "StopStreaming, m_bStreaming = false",
				     "app exit", "Number of memory leaks: "});
	ExpectSaved(collectionBefore, profileBefore);
	/* The report went out (its late answer is not waited for). */
	EXPECT_TRUE(wait_until([&] { return StreamDowns(journaled) == 1; }, 10000));
}

/* The X server goes away during a show: Xlib and the toolkit would each end the process,
 * from two threads at once, with nothing saved and no stream-down.  The run ends by itself
 * through the window's own close instead: what the host made saved, the show's end
 * reported once, the ingest session closed, status 1, no crash report. */
TEST_F(ShowRun, TheXServerGoneDuringAShowEndsTheRunThroughTheWindowsClose)
{
	/* A server of this test's own, kept up between the runs by a connection of ours that
	 * is never used again once the server is gone. */
	x11test::xvfb_server own;
	ASSERT_TRUE(own.start("1024x768x24"));
	ASSERT_NE(XOpenDisplay(own.display.c_str()), nullptr);
	/* A bound that tells an end that hangs, not a loaded machine's slow one. */
	ASSERT_NO_FATAL_FAILURE(
	    Prepare({{"DISPLAY", own.display}, {"TAVI_STOP_SIGNAL_BOUND_MS", "20000"}}));
	ASSERT_NO_FATAL_FAILURE(RunIdle());

	Launched run;
	ASSERT_NO_FATAL_FAILURE(StartShow(run));
	const auto collectionBefore = fs::last_write_time(collection());
	const auto profileBefore = fs::last_write_time(profile());
	const size_t journaled = service.journal().size();

	kill(own.pid, SIGKILL);
	waitpid(own.pid, nullptr, 0);
	own.pid = 0;
	EXPECT_EQ(run.wait(60000), 1) << log_text();

	const std::string log = log_text();
	expect_in_order(log, {"The X display is gone: the window closes as when the host closes it",
			      "closeEvent", "StopStreaming, m_bStreaming = false"});
	/* Then the end: after the close, or at the bound when a thread stuck in a library on
	 * the lost connection held the rest of the close. */
	EXPECT_TRUE(log.find("The X display is gone: the program ends") != std::string::npos ||
		    log.find("The X display is gone: the close did not end within 20000 ms") !=
			std::string::npos)
	    << log;
	/* The graphics stopped drawing on the lost display. */
	EXPECT_NE(log.find("The graphics' X display connection is lost: nothing is shown on it "
			   "any more"),
		  std::string::npos);
	EXPECT_EQ(StreamDowns(journaled), 1u);
	EXPECT_TRUE(nginx.wait_sessions_ended(1, scaled_ms(15000)));
	ExpectSaved(collectionBefore, profileBefore);
	EXPECT_EQ(count_in(config("tavi/crashes")), 0u);
	EXPECT_EQ(run.output().find("malloc"), std::string::npos) << run.output();
}
