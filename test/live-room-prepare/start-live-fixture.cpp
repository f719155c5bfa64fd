/* The start-live dialog tests' stand-in replies, configuration, URL recorder and box
 * answers. */
#include "unique-temp-dir.h"
#include "start-live-fixture.h"

#include "chat-room-manager.h"
#include "room-permission-flags.h"
#include "tavi-message-box.h"
#include "web-api-common.h"
#include "widget-test.h"
#include "window-kit-hooks.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>

namespace
{

// Kept at file scope because the configuration source set in SetUp is a lambda without captures.
// It is valid only between SetUp and TearDown.
config_t *g_config = nullptr;

QString web_origin()
{
	return QString::fromStdString("https://" + MediaLogEnvironment::service().api_host());
}

} // namespace

// Qt calls the handler by its slot name, so "open" must stay a slot taking one QUrl. Plain http is
// recorded as well as https.
UrlRecorder::UrlRecorder()
{
	QDesktopServices::setUrlHandler("https", this, "open");
	QDesktopServices::setUrlHandler("http", this, "open");
}

// Without this, Qt would keep calling a recorder that no longer exists.
UrlRecorder::~UrlRecorder()
{
	QDesktopServices::unsetUrlHandler("https");
	QDesktopServices::unsetUrlHandler("http");
}

void UrlRecorder::open(const QUrl &url)
{
	opened << url.toString();
}

void StartLiveTest::SetUp()
{
	ASSERT_TRUE(service().reset());
	ClearLoggedLines();
	// The store is a singleton that keeps its values from test to test, so each one used here is
	// set again.
	chatRoomManager &store = chatRoomManager::get_instance();
	store.SetSessionId("sess-1");
	store.SetRoomId("9001");
	store.SetTaviid("7001");
	store.SetRoomTitle("");
	const std::string path = unique_temp_dir() + "start-live-global.ini";
	g_config = config_create(path.c_str());
	ASSERT_NE(g_config, nullptr);
	SetLiveGlobalConfigSource([]() { return g_config; });
	SetLiveWebOriginHook(web_origin);
	// Keeps a value in the surrounding environment from changing what the tests see.
	unsetenv("TAVI_LIVE_APPLY_URL");
	urls_ = new UrlRecorder();
	// These flags are shared as well; cleared, they show only what the current test turns on.
	RoomPermissionFlags *flags = RoomPermissionFlags::Instance();
	flags->linkEnable = false;
	flags->linkMode6Enable = false;
	flags->linkMode11Enable = false;
	flags->linkMode33Enable = false;
}

void StartLiveTest::TearDown()
{
	delete urls_;
	// The source is withdrawn before the configuration is closed, so no reader can be handed a
	// closed one.
	SetLiveGlobalConfigSource(nullptr);
	config_close(g_config);
	g_config = nullptr;
}

config_t *StartLiveTest::config()
{
	return g_config;
}

void StartLiveTest::script_prepare(const std::string &body, int status)
{
	StandInScript s;
	s.path = "/zub/live/prepare";
	s.body = body;
	s.status = status;
	ASSERT_TRUE(service().script(s));
}

void StartLiveTest::script_start_show(const std::string &body)
{
	StandInScript s;
	s.path = "/zub/live/updateStartShowInfo";
	s.body = body;
	ASSERT_TRUE(service().script(s));
}

std::string StartLiveTest::prepare_reply(bool mode6, bool mode11, bool mode33, bool link,
					 bool share, const char *title)
{
	// Flags are written as the numbers 1 and 0, not as JSON booleans. Types 20 and 21 and
	// radioEnable are granted whatever the arguments, and share drives both share fields. The
	// title goes in unescaped, so it must not hold quotes or backslashes.
	auto flag = [](bool b) { return b ? "1" : "0"; };
	return std::string("{\"ec\":0,\"em\":\"\",\"data\":{\"linkEnable\":") + flag(link) +
	       ",\"radioEnable\":1,\"linkModes\":[{\"typeid\":6,\"enable\":" + flag(mode6) +
	       "},{\"typeid\":11,\"enable\":" + flag(mode11) + "},{\"typeid\":33,\"enable\":" +
	       flag(mode33) + "},{\"typeid\":21,\"enable\":1},{\"typeid\":20,\"enable\":1}],"
	       "\"tags\":{\"video\":[{\"itemId\":\"12\",\"itemName\":\"游戏\"},{\"itemId\":\"20\","
	       "\"itemName\":\"聊天\"}],\"radio\":[{\"itemId\":\"7\",\"itemName\":\"唱歌\"}]},"
	       "\"followerShareAllow\":" +
	       flag(share) + ",\"followerShareAudioAllow\":" + flag(share) +
	       ",\"followerShareLimitText\":\"每天一次\",\"room\":{\"title\":\"" + title + "\"}}}";
}

void StartLiveTest::answer_box(const char *button, std::string *seen)
{
	const QString text = QString::fromUtf8(button);
	// Must be called before the box opens. The text is captured by value because the handler runs
	// after this function has returned; seen is only a pointer, so its string must still exist
	// then.
	widgettest::answer_next_modal([text, seen](QWidget *modal) {
		if (seen) {
			seen->clear();
			// Each label loses its line breaks and ends in a bar: labels "A\nB" and "C" give
			// "AB|C|".
			for (QLabel *label : modal->findChildren<QLabel *>())
				*seen += label->text().remove('\n').toStdString() + "|";
		}
		for (QPushButton *b : modal->findChildren<QPushButton *>()) {
			if (b->text() == text) {
				b->click();
				return;
			}
		}
		// A missing button fails the test but still closes the box, which would otherwise keep its
		// event loop waiting.
		ADD_FAILURE() << "no button " << text.toStdString();
		modal->close();
	});
}

std::string StartLiveTest::target_of(const std::string &path)
{
	std::string found;
	// There is no early exit, so the latest match wins. Comparing only the start lets a target
	// with a query match, but also a longer path that begins the same way.
	for (const StandInRequest &r : service().journal())
		if (r.target.rfind(path, 0) == 0)
			found = r.target;
	return found;
}
