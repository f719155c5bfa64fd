/* The fixture of the games windows under Xvfb: the stand-in with its API and image host
 * on 127.0.0.1 and its web origin on 127.0.0.2 (both in its certificate), trusted by
 * libcurl, Qt's network stack and, through an NSS database in the test's HOME, the
 * browser engine; and a URL handler that loads each https URL the system's "open"
 * action gets into a QWebEngineView and keeps the page's title. */
#pragma once

#include "live-endpoints.h"
#include "qt-tls.h"
#include "live-service-runner.h"
#include "web-engine-trust.h"
#include "x11-test-server.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QWebEngineView>
#include <QtTest/QTest>

#include <util/tls-ca.h>

#include <cstdlib>
#include <memory>

/* Loads every URL it is handed into a browser view and keeps the titles. */
class BrowserHandler : public QObject
{
	Q_OBJECT
      public:
	BrowserHandler() { QDesktopServices::setUrlHandler("https", this, "open"); }
	~BrowserHandler() override { QDesktopServices::unsetUrlHandler("https"); }
	QStringList titles;
	QList<QUrl> urls;
      public slots:
	void open(const QUrl &url)
	{
		urls.append(url);
		QWebEngineView view;
		view.resize(400, 300);
		view.show();
		view.load(url);
		QTest::qWaitFor([&]() { return view.title().contains(QString::fromUtf8("规则")); },
				60000);
		titles.append(view.title());
	}
};

class GamesWebTest : public ::testing::Test
{
      protected:
	static inline std::unique_ptr<LiveServiceRunner> service;

	static void SetUpTestSuite()
	{
		service = std::make_unique<LiveServiceRunner>();
		ASSERT_TRUE(service->start());
		ASSERT_TRUE(TrustCaForWebEngine(service->ca_path()));
		LiveEndpoints endpoints = LiveEndpointsFromEnvironment();
		endpoints.api_host = "127.0.0.1:" + std::to_string(service->port());
		endpoints.web_origin = "https://127.0.0.2:" + std::to_string(service->port());
		endpoints.image_base = "https://127.0.0.1:" + std::to_string(service->port());
		SetLiveEndpoints(endpoints);
		zub_tls_set_ca_bundle(service->ca_path().c_str());
		ASSERT_TRUE(InstallLiveCaBundle());
		setenv("TAVI_CONFIG_ROOT", (service->dir() + "/config-root").c_str(), 1);
	}
	static void TearDownTestSuite() { service.reset(); }

	static std::string Web(const std::string &path)
	{
		return "https://127.0.0.2:" + std::to_string(service->port()) + path;
	}
};


