/* The message box's web form against the live-service stand-in: a page of the service's
 * own https origin shows at its zoom (its title read back), trusted through an NSS
 * database in the test's HOME; an http URL and other origins are refused without a
 * window and logged without their query. */
#include "live-service-runner.h"
#include "service-web-url.h"
#include "tavi-message-box.h"
#include "web-engine-trust.h"
#include "widget-test.h"
#include "window-kit-fixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWebEngineView>
#include <QtTest/QTest>

#include <memory>

namespace
{

// One service runs for the whole suite, and its address becomes the origin that the message box
// accepts through a hook. A scripted page goes from the service through the box's web view and
// comes back as a title, which shows that loading and certificate trust both worked. The URL rules
// are also checked as plain functions, without service or window.
std::unique_ptr<LiveServiceRunner> service;
// Kept at namespace scope because web_origin captures nothing and must find it here. It is filled
// once the service has started, as the port isn't known before.
std::string origin;

QString web_origin()
{
	return QString::fromStdString(origin);
}

class WebFormTest : public ::testing::Test
{
      protected:
	static void SetUpTestSuite()
	{
		service = std::make_unique<LiveServiceRunner>();
		ASSERT_TRUE(service->start());
		/* The web engine trusts the run's CA only through the user's NSS database. */
		ASSERT_TRUE(TrustCaForWebEngine(service->ca_path()));
		origin = "https://127.0.0.1:" + std::to_string(service->port());
		SetLiveWebOriginHook(web_origin);
	}
	static void TearDownTestSuite()
	{
		// The hook goes first, so that nothing is offered the origin of a service that has already
		// stopped.
		SetLiveWebOriginHook(nullptr);
		service.reset();
	}
	void SetUp() override { kittest::start_log_capture(); }
};

} // namespace

TEST(ServiceWebUrl, OnlyHttpsPagesOfTheServiceOrigin)
{
	const QString o = "https://www.tavi.test";
	// The host is compared without regard to case, and a missing port counts as 443, so the second
	// URL matches. Port 8443, a longer host that merely begins with the origin, and the origin
	// inside a query do not.
	struct Case {
		const char *url;
		bool allowed;
	} cases[] = {
	    {"https://www.tavi.test/pk/rules.html", true},
	    {"https://WWW.tavi.test:443/a?b=c", true},
	    {"http://www.tavi.test/pk/rules.html", false},
	    {"https://www.tavi.test:8443/", false},
	    {"https://www.tavi.test.evil.example/", false},
	    {"https://evil.example/?next=https://www.tavi.test/", false},
	    {"file:///etc/passwd", false},
	    {"javascript:alert(1)", false},
	    {"", false},
	};
	for (const Case &c : cases)
		EXPECT_EQ(IsServiceWebUrl(QUrl(c.url), o), c.allowed) << c.url;
	// With no origin known, even an https page is refused.
	EXPECT_FALSE(IsServiceWebUrl(QUrl("https://www.tavi.test/"), QString()));
	// User name, password, query and fragment are dropped; scheme, host and path stay readable.
	EXPECT_EQ(RedactedUrlText(QUrl("https://u:p@www.tavi.test/x.html?token=abc#f")),
		  "https://www.tavi.test/x.html");
}

TEST_F(WebFormTest, AServicePageShowsAtItsZoom)
{
	StandInScript page;
	page.path = "/web/notice.html";
	page.headers = {{"Content-Type", "text/html; charset=utf-8"}};
	page.body = "<html><head><title>开播公告</title></head><body><p>今晚八点</p></body></html>";
	// The page has to be in place before Exec, which starts loading it.
	ASSERT_TRUE(service->script(page));

	TAVIMessageBox box(nullptr, true);
	QString title;
	double zoom = 0;
	QSize view_size, box_size;
	widgettest::answer_next_modal(
	    [&](QWidget *modal) {
		    auto *view = modal->findChild<QWebEngineView *>("web_view");
		    ASSERT_NE(view, nullptr);
		    // The wait's own result isn't used: if the title never arrives, the comparison after
		    // Exec reports it, and the box is still closed.
		    QTest::qWaitFor(
			[&]() { return view->title() == QString::fromUtf8("开播公告"); }, 60000);
		    title = view->title();
		    zoom = view->zoomFactor();
		    view_size = view->size();
		    box_size = modal->size();
		    modal->close();
	    },
	    60000);
	box.Exec(QString(), QUrl(QString::fromStdString(origin + "/web/notice.html")), 300, 200,
		 0.4f);
	EXPECT_EQ(title, QString::fromUtf8("开播公告"));
	// 0.4f widened to double is about 0.400000006, so an exact comparison with 0.4 would fail.
	EXPECT_NEAR(zoom, 0.4, 1e-6);
	EXPECT_EQ(view_size, QSize(300, 200));
	// 300 + 60 wide and 200 + 70 high; a title would add 20 and a button row 56.
	EXPECT_EQ(box_size, QSize(360, 270)) << "no title, no buttons";
	ASSERT_FALSE(kittest::log_lines().empty());
	EXPECT_EQ(kittest::log_lines().front().second,
		  "TAVIMessageBox::Exec:, ur:" + origin + "/web/notice.html");
}

TEST_F(WebFormTest, OtherSchemesAndOriginsAreRefusedWithoutAWindow)
{
	const std::string port = std::to_string(service->port());
	// The URLs differ from the origin by scheme, by address and by host name, while the port is
	// the service's own in all three.
	const std::string urls[] = {
	    "http://127.0.0.1:" + port + "/web/notice.html?token=s3cret",
	    "https://127.0.0.2:" + port + "/web/notice.html?token=s3cret",
	    "https://img.tavi.test:" + port + "/web/notice.html?token=s3cret",
	};
	for (const std::string &url : urls) {
		// Starting the capture anew in each round makes the count of one line below hold per URL.
		kittest::start_log_capture();
		TAVIMessageBox box(nullptr, true);
		// No answer is registered, so Exec must return -1 by itself; a box that opened would block
		// here.
		EXPECT_EQ(box.Exec(QString(), QUrl(QString::fromStdString(url)), 300, 200, 0.4f),
			  -1);
		EXPECT_EQ(box.findChild<QWebEngineView *>(), nullptr);
		EXPECT_FALSE(box.isVisible());
		ASSERT_EQ(kittest::log_lines().size(), 1u);
		// A refusal is logged at 200, unlike the 250 of the Exec lines that other tests check.
		EXPECT_EQ(kittest::log_lines()[0].first, 200);
		EXPECT_NE(kittest::log_lines()[0].second.find("refused"), std::string::npos);
		// The token from the query must not reach the log.
		EXPECT_EQ(kittest::log_lines()[0].second.find("s3cret"), std::string::npos);
	}
}
