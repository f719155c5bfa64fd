/* The updater program as a whole: the built updater copied into a temporary run tree with
 * a fake Tavicast64 recording its working folder and argument count and a recording
 * xdg-open first in PATH, run against the live-service stand-in's update area on an Xvfb
 * of the test program's own.  Its boxes are found with xdotool, photographed with xwd,
 * read by comparing them with the same boxes drawn in this process, and answered by
 * clicking their buttons. */
#pragma once

#include "box-reading.h"
#include "live-service-runner.h"
#include "peer-process.h"
#include "temp-tree.h"
#include "x11-test-server.h"

#include <QImage>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace updatertest
{

/* One entry of an update file, its bytes served from the update area. */
struct Entry {
	std::string file_name;
	std::string download_url;
	std::string file_md5;
	std::string change_type;
};

/* Polls done() every 50 ms; false when timeout_ms ran out. */
bool WaitUntil(const std::function<bool()> &done, int timeout_ms = 30000);

using boxreading::kHighlighted;
using boxreading::kPlain;

class UpdaterProgram : public ::testing::Test
{
      protected:
	static void SetUpTestSuite();
	static void TearDownTestSuite();
	void SetUp() override;
	void TearDown() override;

	/* Serves bytes from the update area under a fresh name: an entry for file_name. */
	Entry Serve(const std::string &file_name, const std::string &bytes,
		    const std::string &change_type = "add");
	/* Writes an incremental update file of entries; its path. */
	std::string WriteUpdateFile(const std::vector<Entry> &entries,
				    const std::string &version = "最新版本 V6.1.0",
				    const std::string &desc = "修复了开播卡顿");

	/* Starts the run tree's updater (or program) with args; false when it did not start. */
	bool Start(const std::vector<std::string> &args, const std::string &program = "");
	/* Its exit status once ended within timeout_ms; -1 otherwise. */
	int Wait(int timeout_ms = 60000);
	bool Running() { return updater_.running(); }
	/* Ends it as kill -9 does and waits for it. */
	void Kill() { updater_.stop(9); }
	/* What the updater wrote to its standard error (each log line is echoed there). */
	std::string Output() const;
	int CountInOutput(const std::string &text) const;

	/* The visible windows of the updater named title ("MainWindow" or "updater", the
	 * boxes' name), in xdotool's order. */
	std::vector<unsigned long> Windows(const std::string &title) const;
	/* Waits for the first visible window named title; 0 when none showed. */
	unsigned long WaitWindow(const std::string &title, int timeout_ms = 30000) const;
	bool Screenshot(unsigned long window, x11test::xwd_image &image) const;
	/* Clicks the middle of the first button of colour in window (pointer parked in the
	 * screen's corner afterwards); false when there is none. */
	bool ClickButton(unsigned long window, uint32_t colour) const;
	bool ClickAt(unsigned long window, int x, int y) const;
	/* Asks the window to close as a window manager does (WM_DELETE_WINDOW). */
	bool SendCloseRequest(unsigned long window) const;

	/* Which of texts the box window shows: the index of the box drawn in this process
	 * (title, text, buttons) closest to the screenshot, -1 when none has its size. */
	int ReadBox(unsigned long window, const QString &title, const QStringList &texts,
		    const QStringList &buttons) const;
	/* Which of texts the main window's label at rect shows (style as the window's:
	 * pixel size and weight), -1 when the screenshot failed. */
	int ReadLabel(const x11test::xwd_image &shot, const QRect &rect, int size, int weight,
		      const QStringList &texts, bool wrap = false) const;

	/* The run tree copied to "<tree>/expected" ("cp -a"), for diff -r later. */
	void CopyTree() const;
	/* diff -r of the expected copy and the run tree (links not followed), leaving out the
	 * names excluded: its output, empty when equal. */
	std::string DiffTree(const std::vector<std::string> &excluded = {}) const;
	/* What the fake studio recorded (its working folder and argument count), empty
	 * when it did not start. */
	std::string StudioRecord() const;
	/* The URLs the recording xdg-open was handed, one a line. */
	std::string Opened() const;

	static std::unique_ptr<LiveServiceRunner> service;
	TempTree tree;
	fs::path root, bin, hold;
	std::vector<std::unique_ptr<ScopedEnv>> env;

      private:
	peer::Process updater_;
	int served_ = 0;
};

} // namespace updatertest
