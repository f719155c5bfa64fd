/* The update check against the live-service stand-in, in a temporary run tree whose fake
 * updater records its arguments and working folder: the daily gate, every kind of
 * answer, the prompt answered by the harness, updater.json written whole or not at all,
 * and a missing updater that leaves the studio running. */
#include "application-dir.h"
#include "chat-room-manager.h"
#include "check-updater.h"

#include "live-net/live-net-fixture.h"
#include "log-capture.h"
#include "widget-test.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QLabel>
#include <QPushButton>
#include <QtTest/QTest>

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{

const char *const kUpdatePath = "/zub/version/update";
// A printf template: the %d takes is_download, so a literal percent sign added here must be
// doubled.
const char *const kData = R"({"is_update":1,"is_download":%d,"update_version":"5.5.0.1",)"
			  R"("update_desc":"修复","update_type":0,)"
			  R"("full_data":{"file_name":"a b.pkg","download_url":"https://x/y",)"
			  R"("file_md5":"00"}})";

// With 0 the check puts up the prompt; with 1 it starts the updater without asking.
std::string Data(int is_download)
{
	char buf[512];
	snprintf(buf, sizeof buf, kData, is_download);
	return buf;
}

// Puts data into the reply envelope unchanged, so that updater.json, which keeps the data object
// alone, can be compared with Data() byte for byte.
std::string Answer(const std::string &data)
{
	return R"({"ec":0,"em":"","data":)" + data + "}";
}

class UpdateCheckTest : public LiveNetTest
{
      protected:
	void SetUp() override
	{
		LiveNetTest::SetUp();
		// Counts up over the tests of one process, so each gets its own tree and no record or
		// updater.json of an earlier one.
		static int n = 0;
		base = scratch_dir("update-" + std::to_string(++n));
		app_dir = base + "/bin/64bit";
		std::string config = base + "/config";
		mkdir((base + "/bin").c_str(), 0700);
		mkdir(app_dir.c_str(), 0700);
		setenv("TAVI_CONFIG_ROOT", config.c_str(), 1);
		updater_dir = config + "/tavi/temp/updater/";
		record = base + "/record";
		// The script writes to a .tmp name and renames it at the end, so WaitRecord never reads
		// half a record. The single quotes keep a path with spaces in one piece.
		write_file(app_dir + "/updater",
			   "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"$a\"; done; } > '" +
			       record + ".tmp' && mv '" + record + ".tmp' '" + record + "'\n");
		chmod((app_dir + "/updater").c_str(), 0755);
		SetLiveApplicationDir(app_dir);
		ends.clear();
		// Records the exit status instead of ending the test process.
		CheckUpdater::SetEndProgram([this](int status) { ends.push_back(status); });
		chatRoomManager &m = Singleton<chatRoomManager>::get_instance();
		// The space, & and = are there to show the form encoding in
		// RequestCarriesEncodedFormValues.
		m.SetTaviid("12 34&x=1");
		m.SetCharmLevel(7);
	}

	void TearDown() override
	{
		// The hook holds this fixture's pointer and must go before the fixture does.
		CheckUpdater::SetEndProgram(nullptr);
		SetLiveApplicationDir("");
	}

	void Script(int status, const std::string &body)
	{
		ASSERT_TRUE(ls().script(reply(kUpdatePath, status, body, "POST")));
	}

	size_t Requests()
	{
		size_t n = 0;
		// Matches by prefix because the recorded target ends in "?".
		for (const StandInRequest &r : ls().journal())
			n += r.target.rfind(kUpdatePath, 0) == 0;
		return n;
	}

	/* The fake updater's record: working folder, then one line per argument. */
	std::string WaitRecord()
	{
		// The updater is a process of its own and may write after CheckUpdate has returned; this
		// waits up to 500 x 10 ms, about five seconds.
		for (int i = 0; i < 500 && !exists(record); i++)
			QTest::qWait(10);
		return read_file(record);
	}

	std::string Ini() { return read_file(updater_dir + "updater.ini"); }
	static std::string Today()
	{
		return QDate::currentDate().toString("yyyy-MM-dd").toStdString();
	}

	std::string base, app_dir, updater_dir, record;
	std::vector<int> ends;
};

/* Presses the prompt's button named text once it shows, checking its question. */
void AnswerPrompt(const char *text, std::string *question)
{
	// Must be set up before CheckUpdate, which does not return while the prompt is open. The
	// lambda copies the question pointer, so the string has to outlive the prompt.
	widgettest::answer_next_modal([=](QWidget *modal) {
		for (QLabel *l : modal->findChildren<QLabel *>())
			if (!l->text().isEmpty())
				*question += l->text().toStdString();
		for (QPushButton *b : modal->findChildren<QPushButton *>())
			if (b->text() == QString::fromUtf8(text)) {
				b->click();
				return;
			}
		ADD_FAILURE() << "no button " << text;
	});
}

} // namespace

TEST_F(UpdateCheckTest, DailyGateCountsFailedChecksAndLeavesTheAboutBoxAlone)
{
	Script(500, "{}");
	LogCapture log;
	EXPECT_EQ(CheckUpdater::CheckUpdate(true), -1);
	EXPECT_TRUE(log.has(LOG_ERROR, "检测更新接口返回失败"));
	EXPECT_EQ(Requests(), 1u);
	// The day is written down although the check failed; that is what closes the gate for the next
	// call.
	EXPECT_NE(Ini().find("last_check=" + Today()), std::string::npos) << Ini();

	/* The same day again: no request. */
	EXPECT_EQ(CheckUpdater::CheckUpdate(true), -1);
	EXPECT_EQ(Requests(), 1u);

	/* The about box checks whenever asked and keeps its hands off the day. */
	write_file(updater_dir + "updater.ini", "[General]\nlast_check=2001-01-01\n");
	Script(200, Answer(R"({"is_update":0})"));
	EXPECT_EQ(CheckUpdater::CheckUpdate(false), 1);
	EXPECT_EQ(CheckUpdater::CheckUpdate(false), 1);
	// One from the failed daily check, none from the gated one, two from the about box.
	EXPECT_EQ(Requests(), 3u);
	EXPECT_EQ(Ini(), "[General]\nlast_check=2001-01-01\n");

	/* Another day's record lets the daily check through. */
	EXPECT_EQ(CheckUpdater::CheckUpdate(true), 1);
	EXPECT_EQ(Requests(), 4u);
	EXPECT_TRUE(ends.empty());
}

TEST_F(UpdateCheckTest, RequestCarriesEncodedFormValues)
{
	/* Unscripted, the stand-in answers "no update". */
	EXPECT_EQ(CheckUpdater::CheckUpdate(false), 1);
	std::vector<StandInRequest> j = ls().journal();
	ASSERT_EQ(j.size(), 1u);
	EXPECT_EQ(j[0].method, "POST");
	EXPECT_EQ(j[0].target, "/zub/version/update?");
	// Unencoded, the & and = in the id would read as a further field x=1.
	EXPECT_EQ(j[0].body, "taviid=12+34%26x%3D1&version=5.4.7.3&level=7");
}

TEST_F(UpdateCheckTest, UnreadableAnswersFailWithoutAFile)
{
	struct Case {
		int status;
		std::string body;
		const char *line;
	};
	// The first body is a good one, so the status alone makes it fail. The last says there is an
	// update but lacks its details, while is_update 0 passes without any.
	const std::vector<Case> cases = {
	    {500, Answer(Data(1)), "检测更新接口返回失败"},
	    {200, "not json", "更新接口返回数据解析失败"},
	    {200, R"({"ec":0})", "更新接口返回数据解析失败"},
	    {200, Answer(R"({"is_download":1})"), "更新接口返回数据解析失败"},
	    {200, Answer(R"({"is_update":1})"), "更新接口返回数据解析失败"},
	};
	for (const Case &c : cases) {
		Script(c.status, c.body);
		// A new capture per case: four of them expect the same line, and an older one must not
		// count.
		LogCapture log;
		EXPECT_EQ(CheckUpdater::CheckUpdate(false), -1) << c.body;
		EXPECT_TRUE(log.has(LOG_ERROR, c.line)) << c.body;
		EXPECT_FALSE(exists(updater_dir + "updater.json")) << c.body;
	}
	EXPECT_TRUE(ends.empty());
	EXPECT_FALSE(exists(record));
}

TEST_F(UpdateCheckTest, SkipKeepsTheAnswerForTheUpdater)
{
	Script(200, Answer(Data(0)));
	std::string question;
	AnswerPrompt("跳过", &question);
	EXPECT_EQ(CheckUpdater::CheckUpdate(false), 2);
	EXPECT_NE(question.find("发现新版本！是否更新？"), std::string::npos) << question;
	EXPECT_EQ(read_file(updater_dir + "updater.json"), Data(0));
	EXPECT_TRUE(ends.empty());
	EXPECT_FALSE(exists(record));
}

TEST_F(UpdateCheckTest, UpdateStartsTheUpdaterWithTheJsonPathInTheProgramFolder)
{
	const std::string json = updater_dir + "updater.json";
	/* The host's "更新", then a forced update that asks nothing. */
	Script(200, Answer(Data(0)));
	std::string question;
	AnswerPrompt("更新", &question);
	EXPECT_EQ(CheckUpdater::CheckUpdate(false), 0);
	EXPECT_EQ(WaitRecord(), app_dir + "\n" + json + "\n");
	EXPECT_EQ(ends, std::vector<int>{0});

	// Otherwise WaitRecord would return the first run's record at once.
	unlink(record.c_str());
	Script(200, Answer(Data(1)));
	EXPECT_EQ(CheckUpdater::CheckUpdate(false), 0);
	EXPECT_EQ(WaitRecord(), app_dir + "\n" + json + "\n");
	EXPECT_EQ(read_file(json), Data(1));
	EXPECT_EQ(ends, (std::vector<int>{0, 0}));
}

TEST_F(UpdateCheckTest, MissingUpdaterLeavesTheStudioRunning)
{
	unlink((app_dir + "/updater").c_str());
	Script(200, Answer(Data(1)));
	LogCapture log;
	EXPECT_EQ(CheckUpdater::CheckUpdate(false), -2);
	EXPECT_TRUE(log.has(LOG_ERROR, "启动更新程序失败"));
	EXPECT_TRUE(ends.empty());
	/* Present but not executable fails the same way. */
	write_file(app_dir + "/updater", "#!/bin/sh\n");
	chmod((app_dir + "/updater").c_str(), 0644);
	// The answer scripted above serves this call too; "no update" would have given 1.
	EXPECT_EQ(CheckUpdater::CheckUpdate(false), -2);
	EXPECT_TRUE(ends.empty());
}

TEST_F(UpdateCheckTest, UnwritableTemporaryFileKeepsTheOldJson)
{
	Script(200, Answer(Data(1)));
	EXPECT_EQ(CheckUpdater::CheckUpdate(false), 0);
	const std::string json = updater_dir + "updater.json";
	ASSERT_EQ(read_file(json), Data(1));
	// A folder under the temporary name makes opening it for writing fail, even for root, whom
	// file permissions would not stop.
	ASSERT_EQ(mkdir((json + ".tmp").c_str(), 0700), 0);
	// is_download differs from the saved answer, so an overwritten file would show. No prompt is
	// answered here: the save fails before one is asked.
	Script(200, Answer(Data(0)));
	LogCapture log;
	EXPECT_EQ(CheckUpdater::CheckUpdate(false), -1);
	EXPECT_TRUE(log.has(LOG_ERROR, "保存更新数据到json文件失败"));
	EXPECT_EQ(read_file(json), Data(1));
	EXPECT_EQ(ends, std::vector<int>{0});
}
