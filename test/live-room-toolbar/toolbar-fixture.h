/* Shared by the tool bar's and the private-message windows' tests: one live-service
 * stand-in per process with its web origin on 127.0.0.2 (in its certificate), trusted by
 * libcurl, Qt's network stack and, through an NSS database in the test's HOME, the web
 * engine; a configuration root of the test's own; the session store reset; the pages'
 * reports read from the journal; page scripts run and waited for; screenshots; the
 * live client's log lines. */
#pragma once

#include "chat-room-manager.h"
#include "live-endpoints.h"
#include "live-log.h"
#include "live-service-runner.h"
#include "qt-test-images.h"
#include "qt-tls.h"
#include "web-engine-trust.h"

#include "util/tls-ca.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QWebEnginePage>
#include <QWidget>
#include <QtTest/QTest>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

/* One report of a test page: the call, its arguments and the page's load count. */
struct PageReport {
	std::string call;
	QJsonArray args;
	int page = 0;
};

class ToolbarTest : public ::testing::Test
{
      protected:
	static void SetUpTestSuite()
	{
		if (service)
			return;
		service = std::make_unique<LiveServiceRunner>();
		ASSERT_TRUE(service->start());
		ASSERT_TRUE(TrustCaForWebEngine(service->ca_path()));
		service->export_environment();
		LiveEndpoints endpoints = LiveEndpointsFromEnvironment();
		endpoints.web_origin = Origin();
		SetLiveEndpoints(endpoints);
		zub_tls_set_ca_bundle(service->ca_path().c_str());
		ASSERT_TRUE(InstallLiveCaBundle());
		setenv("TAVI_CONFIG_ROOT", (service->dir() + "/config-root").c_str(), 1);
		SetLiveLogHandler(CollectLog);
	}

	void SetUp() override
	{
		ASSERT_TRUE(service);
		ASSERT_TRUE(service->reset());
		chatRoomManager &store = chatRoomManager::get_instance();
		store.SetLoginStatus(false);
		store.SetTaviid("");
		store.SetSessionId("");
		store.SetRoomId("");
		store.SetToken("");
		store.SetNickName("");
		store.SetAvatar("");
		std::lock_guard<std::mutex> lock(log_mutex);
		log_lines.clear();
	}

	void TearDown() override
	{
		for (QWidget *w : QApplication::topLevelWidgets())
			w->hide();
	}

	static LiveServiceRunner &ls() { return *service; }
	static std::string Origin() { return "https://127.0.0.2:" + std::to_string(service->port()); }
	static std::string Web(const std::string &path) { return Origin() + path; }
	static std::string Pages(const std::string &name)
	{
		return Web("/fep/tavi/fe-live-projects/live-web-im/" + name);
	}

	/* The pages' reports so far, oldest first. */
	static std::vector<PageReport> Reports()
	{
		std::vector<PageReport> out;
		for (const StandInRequest &r : ls().journal()) {
			if (r.target.rfind("/fep/tavi/fe-live-projects/live-web-im/report?", 0) != 0)
				continue;
			PageReport report;
			for (const auto &[key, value] : r.query) {
				if (key == "call")
					report.call = value;
				else if (key == "args")
					report.args = QJsonDocument::fromJson(QByteArray::fromStdString(value)).array();
				else if (key == "page")
					report.page = std::atoi(value.c_str());
			}
			out.push_back(report);
		}
		return out;
	}
	static std::vector<PageReport> ReportsOf(const std::string &call)
	{
		std::vector<PageReport> out;
		for (const PageReport &r : Reports())
			if (r.call == call)
				out.push_back(r);
		return out;
	}
	/* Waits (bounded) until the pages reported call at least n times. */
	static bool WaitReports(const std::string &call, size_t n, int timeout_ms = 30000)
	{
		return QTest::qWaitFor([&] { return ReportsOf(call).size() >= n; }, timeout_ms);
	}

	/* Runs script in page and waits (bounded) for its value. */
	static QVariant Js(QWebEnginePage *page, const QString &script, int timeout_ms = 15000)
	{
		auto result = std::make_shared<std::pair<bool, QVariant>>(false, QVariant());
		page->runJavaScript(script, [result](const QVariant &v) {
			result->first = true;
			result->second = v;
		});
		EXPECT_TRUE(QTest::qWaitFor([result] { return result->first; }, timeout_ms))
		    << script.toStdString();
		return result->second;
	}
	/* Waits until the page has opened its channel (window.zub is there). */
	static bool WaitChannel(QWebEnginePage *page, int timeout_ms = 30000)
	{
		return QTest::qWaitFor(
		    [&] { return Js(page, "typeof window.zub").toString() == "object"; },
		    timeout_ms);
	}

	/* A window's pixels from the X server. */
	static QImage Screenshot(QWidget *window) { return WindowPixels(window->winId()); }

	static bool Logged(const std::string &part)
	{
		std::lock_guard<std::mutex> lock(log_mutex);
		for (const std::string &line : log_lines)
			if (line.find(part) != std::string::npos)
				return true;
		return false;
	}
	static std::string AllLog()
	{
		std::lock_guard<std::mutex> lock(log_mutex);
		std::string all;
		for (const std::string &line : log_lines)
			all += line + "\n";
		return all;
	}

      private:
	static void CollectLog(int, const char *format, va_list args)
	{
		char line[2048];
		vsnprintf(line, sizeof(line), format, args);
		std::lock_guard<std::mutex> lock(log_mutex);
		log_lines.push_back(line);
	}

	static inline std::unique_ptr<LiveServiceRunner> service;
	static inline std::mutex log_mutex;
	static inline std::vector<std::string> log_lines;
};
