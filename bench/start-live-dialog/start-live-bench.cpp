/* The start-live dialog opened N times on a private Xvfb (construction with its prepare
 * request to the local live-service stand-in, the form filled, the first paint) beside a
 * plain QDialog with the same widgets filled from the same reply, fetched N times by one
 * curl process, in the same run.  Prints milliseconds per dialog of each and the ratio.
 *
 * Usage: bench-start-live-dialog [dialogs (default 100)] */
#include "chat-room-manager.h"
#include "live-endpoints.h"
#include "live-service-runner.h"
#include "start-live-dlg.h"
#include "web-api-common.h"
#include "x11-test-server.h"

#include "util/config-file.h"
#include "util/tls-ca.h"

#include <cjson/cJSON.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace
{

const char *const kReply =
    "{\"ec\":0,\"em\":\"\",\"data\":{\"linkEnable\":1,\"radioEnable\":1,\"linkModes\":["
    "{\"typeid\":6,\"enable\":1},{\"typeid\":11,\"enable\":1},{\"typeid\":33,\"enable\":1},"
    "{\"typeid\":21,\"enable\":1},{\"typeid\":20,\"enable\":1}],\"tags\":{\"video\":["
    "{\"itemId\":\"12\",\"itemName\":\"游戏\"},{\"itemId\":\"20\",\"itemName\":\"聊天\"},"
    "{\"itemId\":\"31\",\"itemName\":\"户外\"}],\"radio\":[{\"itemId\":\"7\",\"itemName\":"
    "\"唱歌\"}]},\"followerShareAllow\":1,\"followerShareAudioAllow\":1,"
    "\"room\":{\"title\":\"今晚聊天\"}}}";

// Opened by main before the first StartLiveDlg and closed after the last figure is printed. The
// source callback reads this variable at each call.
config_t *g_config = nullptr;

/* Waits until w has been painted once. */
class FirstPaint : public QObject
{
      public:
	bool painted = false;
	bool eventFilter(QObject *, QEvent *event) override
	{
		// A filter sees the event before the widget does. Returning false below lets the widget go
		// on and paint itself, so the painting is done by the time the waiting loop looks at the
		// flag.
		if (event->type() == QEvent::Paint)
			painted = true;
		return false;
	}
};

void show_and_paint(QWidget *w)
{
	FirstPaint paint;
	w->installEventFilter(&paint);
	w->show();
	while (!paint.painted)
		QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
	w->removeEventFilter(&paint);
}

/* The same widgets in a plain dialog, filled from a reply text. */
void plain_dialog(const std::string &reply)
{
	// The dialog owns the widgets made with new below, directly or through m, so leaving this
	// function frees them. That teardown is part of the measured time.
	QDialog dialog;
	dialog.resize(420, 385);
	QWidget *m = new QWidget(&dialog);
	m->setGeometry(10, 40, 400, 335);
	new QLabel(QString::fromUtf8("开播信息"), &dialog);
	new QPushButton(&dialog);
	auto *title = new QLineEdit(m);
	title->setGeometry(100, 20, 270, 30);
	title->setMaxLength(10);
	auto *channels = new QComboBox(m);
	channels->setGeometry(100, 60, 270, 30);
	const char *captions[] = {"开播标题", "选择频道", "直播类型", "团播功能", "连线功能", "开播通知"};
	for (int i = 0; i < 6; i++)
		(new QLabel(QString::fromUtf8(captions[i]), m))->setGeometry(20, 20 + 40 * i, 70, 30);
	const char *modes[] = {"视频--普通模式", "视频--多人模式", "电台--普通模式", "电台--多人模式"};
	QRadioButton *first = nullptr;
	for (int i = 0; i < 4; i++) {
		auto *b = new QRadioButton(QString::fromUtf8(modes[i]), m);
		// Two columns and two rows: i = 3 gives x = 100 + 140 = 240 and y = 107 + 33 = 140.
		b->setGeometry(100 + 140 * (i % 2), 107 + 33 * (i / 2), 120, 20);
		first = first ? first : b;
	}
	auto *group = new QCheckBox(QString::fromUtf8("开启团播功能"), m);
	auto *link = new QCheckBox(QString::fromUtf8("开启连线功能"), m);
	auto *fans = new QCheckBox(QString::fromUtf8("开播后通知粉丝"), m);
	new QLabel(m);
	new QPushButton(QString::fromUtf8("开始直播"), m);
	// The look-ups below use their results unchecked, so the reply must hold each named member, as
	// kReply does. The strings belong to this tree and are copied into QStrings before
	// cJSON_Delete.
	cJSON *json = cJSON_Parse(reply.c_str());
	const cJSON *data = cJSON_GetObjectItem(json, "data");
	const cJSON *tag = nullptr;
	channels->addItem(QString::fromUtf8("无"));
	cJSON_ArrayForEach(tag, cJSON_GetObjectItem(cJSON_GetObjectItem(data, "tags"), "video"))
		channels->addItem(QString::fromUtf8(cJSON_GetObjectItem(tag, "itemName")->valuestring));
	title->setText(QString::fromUtf8(
	    cJSON_GetObjectItem(cJSON_GetObjectItem(data, "room"), "title")->valuestring));
	first->setChecked(true);
	group->setChecked(false);
	link->setChecked(cJSON_GetObjectItem(data, "linkEnable")->valueint != 0);
	fans->setChecked(cJSON_GetObjectItem(data, "followerShareAllow")->valueint != 0);
	cJSON_Delete(json);
	show_and_paint(&dialog);
}

// Adds the quotes only and escapes nothing, so the text must hold no quote or backslash of its
// own.
std::string quoted(const std::string &text)
{
	return "\"" + text + "\"";
}

} // namespace

int main(int argc, char **argv)
{
	const int dialogs = argc > 1 ? atoi(argv[1]) : 100;
	// atoi gives 0 for text that is not a number, so such an argument ends here too.
	if (dialogs <= 0 || dialogs > 1000) {
		fprintf(stderr, "usage: %s [dialogs, 1-1000]\n", argv[0]);
		return 2;
	}
	x11test::xvfb_server server;
	if (!server.start("1024x768x24")) {
		fprintf(stderr, "bench-start-live-dialog: Xvfb did not start\n");
		return 1;
	}
	// Both variables must be set before QApplication is constructed, because Qt picks its platform
	// plugin and connects to the display there.
	setenv("DISPLAY", server.display.c_str(), 1);
	setenv("QT_QPA_PLATFORM", "xcb", 1);
	LiveServiceRunner service;
	if (!service.start()) {
		fprintf(stderr, "the live-service stand-in did not start\n");
		return 1;
	}
	// The export comes first because the next line builds the endpoints from the environment.
	service.export_environment();
	SetLiveEndpoints(LiveEndpointsFromEnvironment());
	zub_tls_set_ca_bundle(service.ca_path().c_str());
	StandInScript script;
	script.path = "/zub/live/prepare";
	script.body = kReply;
	service.script(script);
	// The same session and room ids stand in the URL written for curl, so both sides ask for the
	// same thing.
	chatRoomManager::get_instance().SetSessionId("bench-session");
	chatRoomManager::get_instance().SetRoomId("9001");
	g_config = config_create((service.dir() + "/global.ini").c_str());
	SetLiveGlobalConfigSource([]() { return g_config; });

	QApplication app(argc, argv);
	/* One of each first, so fonts and styles are loaded for both. */
	{
		StartLiveDlg warm(nullptr);
		show_and_paint(&warm);
	}
	plain_dialog(kReply);

	QElapsedTimer clock;
	clock.start();
	for (int i = 0; i < dialogs; i++) {
		// The dialog is destroyed at the end of each pass, so the time covers construction, first
		// paint and destruction, as it does for the plain one.
		StartLiveDlg dialog(nullptr);
		show_and_paint(&dialog);
	}
	const double ours_ms = clock.nsecsElapsed() / 1e6;

	const std::string config = service.dir() + "/prepare.cfg";
	const std::string port = std::to_string(service.port());
	{
		std::ofstream out(config);
		for (int i = 0; i < dialogs; i++) {
			// "next" starts a fresh set of options in a curl config, which is why each block
			// repeats the certificate, the address mapping and the header.
			if (i > 0)
				out << "next\n";
			// The resolve entry sends the host name to the loopback address while the URL keeps
			// the name for the certificate check. Closing the connection and turning off session
			// ids makes each request pay for its own connection and full TLS handshake, even
			// though one process sends them all.
			out << "url = " << quoted("https://api.tavi.test:" + port +
						  "/zub/live/prepare?sessionid=bench-session&roomid=9001")
			    << "\ncacert = " << quoted(service.ca_path()) << "\nresolve = \"api.tavi.test:"
			    << port << ":127.0.0.1\"\nheader = \"Connection: close\"\nno-sessionid\n"
			    << "silent\nshow-error\n";
		}
	}
	// Restarted after the config file is written, so the plain side is charged for curl, reading
	// the replies and the dialogs, but not for preparing the requests.
	clock.restart();
	peer::Options options;
	options.timeout_ms = 300000;
	options.stdout_path = service.dir() + "/replies";
	const peer::Result r = peer::run({"curl", "-K", config}, options);
	if (!r.ok()) {
		fprintf(stderr, "curl failed (exit %d)\n", r.exit_status);
		return 1;
	}
	std::ifstream in(options.stdout_path, std::ios::binary);
	std::stringstream all;
	all << in.rdbuf();
	const std::string replies = all.str();
	// curl writes the bodies one after another with nothing between them, so reply i starts at i *
	// one. This holds only while the service sends kReply unchanged; with shorter output, substr
	// would throw once a start lies past the end.
	const size_t one = strlen(kReply);
	for (int i = 0; i < dialogs; i++)
		plain_dialog(replies.substr((size_t)i * one, one));
	const double plain_ms = clock.nsecsElapsed() / 1e6;

	printf("%d dialogs: construction with the prepare reply, fill, first paint on Xvfb\n",
	       dialogs);
	printf("%-34s %10s\n", "", "ms/dialog");
	printf("%-34s %10.2f\n", "StartLiveDlg (prepare request)", ours_ms / dialogs);
	printf("%-34s %10.2f\n", "QDialog + one curl process", plain_ms / dialogs);
	printf("ratio StartLiveDlg/plain: %.2f\n", ours_ms / plain_ms);
	config_close(g_config);
	return 0;
}
