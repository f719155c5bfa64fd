/* The updater's log: the file's name, the line form with its prefix and "\r\n", the echo
 * on standard error, the pruning of old logs, a missing parent folder, and whole lines
 * from two threads. */
#include "updater-log.h"

#include "temp-tree.h"
#include "updater-test.h"

#include <gtest/gtest.h>

#include <QDebug>
#include <QRegularExpression>

#include <cstdlib>
#include <functional>
#include <thread>
#include <unistd.h>

namespace
{

class UpdaterLogTest : public ::testing::Test
{
      protected:
	// The log folder's parent is made here but not "updater" itself, which Init has to create. The
	// fixed time makes the log's file name and the ages of old logs predictable.
	void SetUp() override
	{
		setenv("TAVI_CONFIG_ROOT", (tree / "config").c_str(), 1);
		fs::create_directories(tree / "config/logs");
		now = QDateTime::fromString("2026_03_15__12_00_00", "yyyy_MM_dd__hh_mm_ss");
	}
	// The message handler and the environment variable are global to the process and would reach
	// into later tests if left in place. nullptr gives Qt its default handler back.
	void TearDown() override
	{
		qInstallMessageHandler(nullptr);
		unsetenv("TAVI_CONFIG_ROOT");
	}

	fs::path log_dir() const { return tree / "config/logs/updater"; }
	std::string name_at(qint64 seconds_before) const
	{
		return now.addSecs(-seconds_before).toString("yyyy_MM_dd__hh_mm_ss").toStdString() +
		       ".log";
	}

	TempTree tree;
	QDateTime now;
};

/* Runs f with standard error going to a file; what it wrote there. */
std::string capture_stderr(const fs::path &file, const std::function<void()> &f)
{
	// Bytes buffered before the switch would end up in the file, and bytes still buffered at the
	// end would miss it, so stderr is flushed on both sides. Swapping descriptor 2 itself also
	// catches output from other threads.
	fflush(stderr);
	int saved = dup(2);
	FILE *out = fopen(file.c_str(), "w");
	dup2(fileno(out), 2);
	f();
	fflush(stderr);
	dup2(saved, 2);
	close(saved);
	fclose(out);
	return ReadFileBytes(file.string());
}

TEST_F(UpdaterLogTest, FileNameLineFormAndEcho)
{
	Log::Instance()->Init(now);
	EXPECT_EQ(Log::Instance()->FilePath().toStdString(),
		  (log_dir() / "2026_03_15__12_00_00.log").string());

	// Expected in the log with the folders cut off after either separator, this path giving
	// download.cpp, and with the function's signature whole.
	QMessageLogContext with_source("C:\\src\\updater\\download.cpp", 42, "bool f()", "default");
	QMessageLogContext unix_source("/src/updater/log.cpp", 7, "g", "default");
	QMessageLogContext none;
	const std::string echoed = capture_stderr(tree / "stderr", [&] {
		Log::MessageHandler(QtDebugMsg, none, "更新失败！");
		Log::MessageHandler(QtWarningMsg, with_source, "w");
		Log::MessageHandler(QtCriticalMsg, unix_source, "c");
		Log::MessageHandler(QtInfoMsg, none, "i");
	});
	// The echo carries the bare message and "\n"; the prefix and "\r\n" belong to the file.
	EXPECT_EQ(echoed, "更新失败！\nw\nc\ni\n");

	const QString text = QString::fromStdString(
	    ReadFileBytes((log_dir() / "2026_03_15__12_00_00.log").string()));
	const QRegularExpression form(
	    "^\\[Debug File: Line:0 Func: Time:\\d\\d:\\d\\d:\\d\\d\\]更新失败！\r\n"
	    "\\[Warning File:download.cpp Line:42 Func:bool f\\(\\) "
	    "Time:\\d\\d:\\d\\d:\\d\\d\\]w\r\n"
	    "\\[Critical File:log.cpp Line:7 Func:g Time:\\d\\d:\\d\\d:\\d\\d\\]c\r\n"
	    "\\[Info File: Line:0 Func: Time:\\d\\d:\\d\\d:\\d\\d\\]i\r\n$");
	EXPECT_TRUE(form.match(text).hasMatch()) << text.toStdString();

	/* Through Qt's debug stream once installed. */
	qInstallMessageHandler(Log::MessageHandler);
	capture_stderr(tree / "stderr", [] {
		qDebug().noquote() << "Updater::OnStart"
				   << "x";
	});
	EXPECT_NE(ReadFileBytes((log_dir() / "2026_03_15__12_00_00.log").string())
		      .find("]Updater::OnStart x\r\n"),
		  std::string::npos);
}

TEST_F(UpdaterLogTest, PruningCases)
{
	fs::create_directories(log_dir());
	// With now on 15 March at 12:00, a log exactly ten days old is removed and one an hour younger
	// is kept. A ".log" name that is not a time goes too, while the ".old.log" file stays although
	// its date is 14 days back.
	const struct {
		std::string name;
		bool kept;
	} files[] = {
	    {name_at(11 * 86400), false},
	    {"plainword.log", false},
	    {"2026_03_01__12_00_00.old.log", true},
	    {name_at(86400), true},
	    {name_at(10 * 86400), false},
	    {name_at(10 * 86400 - 3600), true},
	    {name_at(-86400), false}, /* later than now */
	    {"notes.txt", true},
	};
	for (const auto &f : files)
		WriteFileBytes((log_dir() / f.name).string(), "x");
	Log::Instance()->Init(now);
	for (const auto &f : files)
		EXPECT_EQ(fs::exists(log_dir() / f.name), f.kept) << f.name;
	EXPECT_TRUE(fs::exists(log_dir() / "2026_03_15__12_00_00.log"));
}

TEST_F(UpdaterLogTest, MissingParentGivesNoFileOnlyTheEcho)
{
	// Init creates its own folder but not the parent, and an empty FilePath must replace any path
	// left by an earlier Init on the same instance.
	fs::remove_all(tree / "config/logs");
	Log::Instance()->Init(now);
	EXPECT_TRUE(Log::Instance()->FilePath().isEmpty());
	EXPECT_FALSE(fs::exists(tree / "config/logs"));
	const std::string echoed = capture_stderr(tree / "stderr", [] {
		Log::MessageHandler(QtDebugMsg, QMessageLogContext(), "still echoed");
	});
	EXPECT_EQ(echoed, "still echoed\n");
}

TEST_F(UpdaterLogTest, TwoThreadsGiveWholeLines)
{
	Log::Instance()->Init(now);
	qInstallMessageHandler(Log::MessageHandler);
	const int per_thread = 400;
	const std::string long_text(300, 'z');
	capture_stderr(tree / "stderr", [&] {
		auto writer = [&](char id) {
			for (int i = 0; i < per_thread; i++)
				qDebug().noquote() << QString("%1-%2-%3")
							  .arg(id)
							  .arg(i)
							  .arg(QString::fromStdString(long_text));
		};
		// Both threads are joined inside the capture, so nothing is written after stderr is
		// restored or while the log is read.
		std::thread a(writer, 'A'), b(writer, 'B');
		a.join();
		b.join();
	});
	const QString text = QString::fromStdString(
	    ReadFileBytes((log_dir() / "2026_03_15__12_00_00.log").string()));
	QStringList lines = text.split("\r\n");
	// The last line ends in "\r\n" too, so the split leaves an empty last element; removing it
	// must leave 2 * 400 = 800 lines.
	ASSERT_EQ(lines.takeLast(), "");
	ASSERT_EQ(lines.size(), 2 * per_thread);
	// Anchored at both ends, so two mixed messages fail the match. The order between the threads
	// is left open.
	const QRegularExpression whole("^\\[Debug File:[^ ]* Line:\\d+ Func:.* "
				       "Time:\\d\\d:\\d\\d:\\d\\d\\][AB]-\\d+-z{300}$");
	for (const QString &line : lines)
		ASSERT_TRUE(whole.match(line).hasMatch()) << line.toStdString();
}

} // namespace
