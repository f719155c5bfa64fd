/* What the in-battle display tests share: one live-service stand-in per test program with
 * the client pointed at it and the signed-in session, the display's clock scaled down,
 * the toast's lines captured, a preview-sized parent, and helpers that run the event loop,
 * read the stand-in's journal of battle requests and answer message boxes. */
#pragma once

#include "live-service-runner.h"
#include "log-capture.h"
#include "pk-api.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace battletest
{

constexpr const char *kOwnId = "7001";
constexpr const char *kOwnRoom = "8002";
/* The display's intervals run at this fraction: a 2000 ms tick takes 40 ms. */
constexpr double kTimeScale = 0.02;

/* Runs the event loop until done() or timeout_ms; false on time-out. */
bool WaitFor(const std::function<bool()> &done, int timeout_ms = 10000);
/* Runs the event loop for ms. */
void Spin(int ms);

/* The decoded form of one battle request. */
using Form = std::map<std::string, std::string>;

/* The first button of the modal box with text. */
QPushButton *BoxButton(QWidget *box, const char *text);
/* The content text of a message box, without its line breaks. */
QString BoxContent(QWidget *box);

class BattleTest : public ::testing::Test
{
      protected:
	static void SetUpTestSuite();
	void SetUp() override;
	void TearDown() override;

	static LiveServiceRunner &ls() { return *service; }
	static PKApi &api() { return PKApi::get_instance(); }
	/* The forms of the journal's POSTs to path ("/zub/arena/quit"), oldest first. */
	static std::vector<Form> Posts(const std::string &path);
	/* Waits (bounded) until n POSTs to path are in the journal. */
	static bool WaitPosts(const std::string &path, size_t n, int timeout_ms = 10000);
	/* A file of the stand-in's image host as the client's image base names it. */
	static std::string ImageUrl(const std::string &path);
	/* Toast texts shown since the test began, oldest first. */
	std::vector<std::string> Toasts() const;
	/* Log lines (level, text) written by the display. */
	bool Logged(const std::string &text) const;

	/* Stands for the studio preview the display lies over. */
	std::unique_ptr<QWidget> preview;
	LogCapture log;

      private:
	static inline std::unique_ptr<LiveServiceRunner> service;
};

} // namespace battletest
