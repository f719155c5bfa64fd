/* Crashes of the running program (the entry with the main-window double) sent SIGSEGV:
 * the dump, the report text and the log copy, the archive and its upload to the
 * live-service stand-in, the notice and its OK, the crash folder's trimming, the ids
 * after sign-in and an unreachable service. */
#include "live-service-runner.h"
#include "program-run-fixture.h"

#include <csignal>
#include <regex>

using namespace runs;

namespace
{

std::string read_bytes(const fs::path &path)
{
	std::ifstream in(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

class CrashRun : public ProgramRun
{
      protected:
	/* Starts the double, waits for its window, crashes it and waits for the notice;
	 * the notice's window id (empty on failure). */
	std::string crash_to_notice(Launched &run)
	{
		EXPECT_TRUE(run.start({double_program}, (tree / "run.out").string()));
		EXPECT_TRUE(
		    wait_until([&] { return log_has("double: main window started"); }, 60000));
		kill(run.pid, SIGSEGV);
		std::vector<std::string> found;
		bool shown = wait_until(
		    [&] {
			    found = windows({"--onlyvisible", "--classname", "tavi-crash-report"});
			    return !found.empty();
		    },
		    30000);
		EXPECT_TRUE(shown) << run.output();
		return shown ? found.front() : std::string();
	}

	/* Presses the notice's OK and expects the crashed program to end with -1. */
	void press_ok(Launched &run, const std::string &notice)
	{
		EXPECT_TRUE(run.running());
		EXPECT_EQ(xdotool({"mousemove", "--window", notice, "137", "135", "click", "1"}),
			  0);
		EXPECT_EQ(run.wait(30000), 255);
	}

	std::vector<std::string> crash_files(const std::string &pattern) const
	{
		std::vector<std::string> names;
		std::regex re(pattern);
		for (const auto &entry : fs::directory_iterator(config("tavi/crashes")))
			if (std::regex_match(entry.path().filename().string(), re))
				names.push_back(entry.path().filename().string());
		std::sort(names.begin(), names.end());
		return names;
	}
};

TEST_F(CrashRun, ACrashLeavesItsFilesUploadsThemAndEndsAfterTheNotice)
{
	LiveServiceRunner service(tree.root.string());
	ASSERT_TRUE(service.start());
	apply_env(service.environment());
	/* Ten older dumps and texts with "MaxLogs" 10: the new ones remove the oldest. */
	tree.write("config/tavi/global.ini", "[General]\nMaxLogs=10\n");
	for (int day = 1; day <= 10; day++) {
		char name[96];
		snprintf(name, sizeof(name), "config/tavi/crashes/Crash 2026-01-%02d 00-00-00.dmp",
			 day);
		tree.write(name, "old dump");
		snprintf(name, sizeof(name), "config/tavi/crashes/Crash_2026-01-%02d_00-00-00.txt",
			 day);
		tree.write(name, "old text");
	}

	Launched run;
	std::string notice = crash_to_notice(run);
	ASSERT_FALSE(notice.empty());

	const std::string stamp = "\\d{4}-\\d\\d-\\d\\d";
	const std::string clock = "\\d\\d-\\d\\d-\\d\\d";
	std::vector<std::string> dumps = crash_files("Crash " + stamp + " " + clock + "\\.dmp");
	std::vector<std::string> texts = crash_files("Crash_" + stamp + "_" + clock + "\\.txt");
	std::vector<std::string> archives = crash_files("Crash_" + stamp + "_" + clock + "\\.zip");
	ASSERT_EQ(dumps.size(), 10u);
	EXPECT_EQ(dumps.front(), "Crash 2026-01-02 00-00-00.dmp");
	ASSERT_EQ(texts.size(), 10u);
	EXPECT_EQ(texts.front(), "Crash_2026-01-02_00-00-00.txt");
	ASSERT_EQ(archives.size(), 1u);
	const std::string dump = dumps.back(), text = texts.back(), archive = archives.back();
	EXPECT_EQ(text.substr(6, 19), archive.substr(6, 19));
	EXPECT_EQ(dump.substr(6, 10), text.substr(6, 10));
	EXPECT_GT(fs::file_size(config("tavi/crashes/" + dump)), 0u);
	EXPECT_NE(read_bytes(config("tavi/crashes/" + text)).find("Unhandled exception: c0000005"),
		  std::string::npos);

	const std::string log_name = log_file().filename().string();
	const fs::path copy = config("tavi/logs/" + log_name + "2.txt");
	ASSERT_TRUE(fs::exists(copy));
	EXPECT_NE(read_bytes(copy).find("double: main window started"), std::string::npos);

	peer::Result listed =
	    peer::run({"unzip", "-Z1", config("tavi/crashes/" + archive).string()}, 20000);
	EXPECT_EQ(split_lines(listed.output),
		  (std::vector<std::string>{text, dump, log_name + "2.txt"}));

	/* The upload: the query as the service expects it, ids empty before sign-in, and the
	 * stored part equal to the archive. */
	ASSERT_TRUE(service.wait_journal(1));
	std::vector<StandInRequest> journal = service.journal();
	ASSERT_EQ(journal.size(), 1u);
	EXPECT_EQ(journal[0].method, "POST");
	EXPECT_TRUE(std::regex_match(journal[0].target,
				     std::regex("/zub/live/upload\\?sessionid=&&taviid=&&datetime="
						"\\d+&&version=5\\.4\\.7\\.3")))
	    << journal[0].target;
	EXPECT_EQ(journal[0].content_type.rfind("multipart/form-data", 0), 0u);
	EXPECT_EQ(journal[0].status, 200);
	EXPECT_EQ(read_bytes(service.dir() + "/uploads/1-file.bin"),
		  read_bytes(config("tavi/crashes/" + archive)));

	/* The notice's dark face and its accent OK button, once it has been painted. */
	const std::string shot = (tree / "notice.xwd").string();
	uint32_t face = 0, button = 0;
	wait_until([&] {
		x11test::xwd_image image;
		if (!x11test::screenshot_window(server->display, std::stoul(notice), shot) ||
		    !image.load(shot) || image.width < 200 || image.height < 160)
			return false;
		face = image.pixels[30 * image.width + 30] & 0xffffff;
		button = image.pixels[135 * image.width + 100] & 0xffffff;
		return face == 0x342d3d && button == 0xf32a79;
	});
	EXPECT_EQ(face, 0x342d3du);
	EXPECT_EQ(button, 0xf32a79u);

	press_ok(run, notice);
}

TEST_F(CrashRun, TheUploadCarriesTheSessionIdsAfterSignIn)
{
	LiveServiceRunner service(tree.root.string());
	ASSERT_TRUE(service.start());
	std::vector<std::pair<std::string, std::string>> extra = service.environment();
	extra.emplace_back("TAVI_TEST_SESSION_ID", "s-1&x");
	extra.emplace_back("TAVI_TEST_TAVI_ID", "1234");
	apply_env(extra);
	Launched run;
	std::string notice = crash_to_notice(run);
	ASSERT_FALSE(notice.empty());
	ASSERT_TRUE(service.wait_journal(1));
	std::vector<StandInRequest> journal = service.journal();
	ASSERT_EQ(journal.size(), 1u);
	EXPECT_EQ(journal[0].target.rfind(
		      "/zub/live/upload?sessionid=s-1%26x&&taviid=1234&&datetime=", 0),
		  0u)
	    << journal[0].target;
	press_ok(run, notice);
}

TEST_F(CrashRun, AnUnreachableServiceStillShowsTheNotice)
{
	LiveServiceRunner service(tree.root.string());
	ASSERT_TRUE(service.start());
	std::vector<std::pair<std::string, std::string>> extra = service.environment();
	const int closed = peer::free_port();
	for (auto &kv : extra) {
		if (kv.first == "TAVI_LIVE_API_HOST")
			kv.second = "api.tavi.test:" + std::to_string(closed);
		if (kv.first == "TAVI_LIVE_RESOLVE")
			kv.second = "api.tavi.test:" + std::to_string(closed) + ":127.0.0.1";
	}
	apply_env(extra);
	Launched run;
	std::string notice = crash_to_notice(run);
	ASSERT_FALSE(notice.empty());
	EXPECT_EQ(crash_files(".*\\.zip").size(), 1u);
	EXPECT_TRUE(service.journal().empty());
	press_ok(run, notice);
}
