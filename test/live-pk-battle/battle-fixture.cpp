/* The shared fixture of the in-battle display tests. */
#include "battle-fixture.h"

#include "chat-room-manager.h"
#include "live-endpoints.h"
#include "live-log.h"
#include "pk-battle-rules.h"
#include "qt-tls.h"
#include "toast.h"

#include "util/tls-ca.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>

#include <cstdlib>

#include "time-scale.h"

namespace battletest
{

// The condition is tested before the clock and before any event runs, so one that already holds
// returns at once without touching the event loop. It is called again on each pass and should
// therefore change nothing itself.
bool WaitFor(const std::function<bool()> &done, int timeout_ms)
{
	QElapsedTimer clock;
	clock.start();
	while (!done()) {
		// The limit goes through scaled_ms, so the real wait can differ from timeout_ms. It is
		// compared only after done() has failed, so a condition that comes true in the last pass
		// still counts.
		if (clock.elapsed() > scaled_ms(timeout_ms))
			return false;
		QApplication::processEvents(QEventLoop::AllEvents, 5);
	}
	return true;
}

// Unlike WaitFor, this takes ms as real time, without scaled_ms. Tests use it to give an unwanted
// extra request or reply time to turn up.
void Spin(int ms)
{
	QElapsedTimer clock;
	clock.start();
	while (clock.elapsed() < ms)
		QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Undoes form encoding: "a%2Bb+c" gives "a+b c". A '%' with fewer than two characters after it is
// copied as it stands.
static std::string Decode(const std::string &text)
{
	std::string out;
	for (size_t i = 0; i < text.size(); i++) {
		if (text[i] == '+') {
			out += ' ';
		} else if (text[i] == '%' && i + 2 < text.size()) {
			// One escape yields one byte, so a UTF-8 character sent as three escapes is put
			// together again over three passes.
			out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
			// Skips the two digits; the loop's own step then passes the '%'.
			i += 2;
		} else {
			out += text[i];
		}
	}
	return out;
}

// Null when no button has exactly this text, so a caller that clicks the result directly relies on
// the button being there.
QPushButton *BoxButton(QWidget *box, const char *text)
{
	for (QPushButton *b : box->findChildren<QPushButton *>())
		if (b->text() == QString::fromUtf8(text))
			return b;
	return nullptr;
}

QString BoxContent(QWidget *box)
{
	auto *label = box->findChild<QLabel *>("content_lb");
	/* The box breaks long content into lines. */
	return label ? label->text().remove(QChar('\n')) : QString();
}

static void ForwardLiveLog(int level, const char *format, va_list args)
{
	blogva(level, format, args);
}

void BattleTest::SetUpTestSuite()
{
	// The service is a static member shared by the suites derived from this fixture, so a later
	// suite in the same program keeps the one already running.
	if (service)
		return;
	service = std::make_unique<LiveServiceRunner>();
	ASSERT_TRUE(service->start());
	// Has to come before LiveEndpointsFromEnvironment(), which builds the endpoints from the
	// environment.
	service->export_environment();
	/* The image host by its address, which its certificate carries: Qt's downloads do
	 * not take the client's host-name overrides. */
	LiveEndpoints endpoints = LiveEndpointsFromEnvironment();
	endpoints.image_base = "https://127.0.0.1:" + std::to_string(service->port());
	SetLiveEndpoints(endpoints);
	zub_tls_set_ca_bundle(service->ca_path().c_str());
	ASSERT_TRUE(InstallLiveCaBundle());
	std::string root = service->dir() + "/config-root";
	// The 1 replaces a value inherited from the caller, so the configuration root lies inside the
	// service's own directory.
	setenv("TAVI_CONFIG_ROOT", root.c_str(), 1);
	chatRoomManager &session = chatRoomManager::get_instance();
	session.SetTaviid(kOwnId);
	session.SetRoomId(kOwnRoom);
	session.SetSessionId("battle-session");
	SetLiveLogHandler(ForwardLiveLog);
	PKBattle::SetTimeScale(kTimeScale);
}

void BattleTest::SetUp()
{
	ASSERT_TRUE(service);
	ASSERT_TRUE(service->reset());
	preview = std::make_unique<QWidget>();
	preview->setObjectName("preview");
	preview->resize(760, 690);
	// The toast is a single object that outlives each test, while the preview is new for each one;
	// TearDown takes the preview away from it again.
	Toast::get_instance().UpdateParent(preview.get());
}

void BattleTest::TearDown()
{
	// The toast lets go of the preview before the preview is destroyed below.
	Toast::get_instance().UpdateParent(nullptr);
	/* Replies still queued for the display must not reach the next test's. */
	Spin(50);
	preview.reset();
}

std::vector<Form> BattleTest::Posts(const std::string &path)
{
	std::vector<Form> out;
	for (const StandInRequest &r : service->journal()) {
		// The target must be the path itself or the path followed by a query:
		// "/zub/arena/quit?x=1" matches "/zub/arena/quit", "/zub/arena/quitAll" does not.
		if (r.method != "POST" || r.target.compare(0, path.size(), path) != 0 ||
		    (r.target.size() > path.size() && r.target[path.size()] != '?'))
			continue;
		Form form;
		size_t start = 0;
		// An empty body runs the loop once and adds no field, so the request still counts, with an
		// empty form. At the last field end is the body's size, start becomes one more, and the
		// loop stops.
		while (start <= r.body.size()) {
			size_t end = r.body.find('&', start);
			if (end == std::string::npos)
				end = r.body.size();
			const std::string pair = r.body.substr(start, end - start);
			const size_t eq = pair.find('=');
			// A piece without '=' is dropped. Only the value is decoded, and a repeated name keeps
			// its last value.
			if (eq != std::string::npos)
				form[pair.substr(0, eq)] = Decode(pair.substr(eq + 1));
			start = end + 1;
		}
		out.push_back(form);
	}
	return out;
}

bool BattleTest::WaitPosts(const std::string &path, size_t n, int timeout_ms)
{
	// The journal is read afresh on each pass. More than n requests also satisfy the wait, so a
	// test that needs an exact number checks the size afterwards.
	return WaitFor([&] { return Posts(path).size() >= n; }, timeout_ms);
}

std::string BattleTest::ImageUrl(const std::string &path)
{
	return "https://127.0.0.1:" + std::to_string(service->port()) + path;
}

std::vector<std::string> BattleTest::Toasts() const
{
	// Toasts are recognised by the line the dialog logs, so log.clear() also empties this list.
	static const std::string prefix = "ToastDlg::SetMsg:";
	std::vector<std::string> out;
	for (const LogCapture::Line &line : log.lines())
		if (line.second.compare(0, prefix.size(), prefix) == 0)
			out.push_back(line.second.substr(prefix.size()));
	return out;
}

// The whole line must be equal to text; a part of it is not enough.
bool BattleTest::Logged(const std::string &text) const
{
	for (const LogCapture::Line &line : log.lines())
		if (line.second == text)
			return true;
	return false;
}

} // namespace battletest
