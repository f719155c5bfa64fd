/* The camera's beauty filter end to end in CMainFrame on the program's Xvfb, with the run
 * tree's beauty-effect module, the beauty settings installed as the program installs them
 * and the live-service stand-in for the sign-in: the account's saved configuration
 * reaches the filter at sign-in and the program picture read back brightens by the
 * effect's own amount; the title bar's sign-out saves the account's file while still
 * signed in; a missing EGL library shows its message box once, on the interface thread;
 * the beauty panel opened from the window for a signed-in host only, at its place and
 * height, its pages drawn (screenshots kept in tests/artifacts/beauty-panel/), a style
 * click and a make-up drag reaching the effect SDK stand-in, dropped at sign-out; the
 * account card's logout through the real room panels: the left tool bar signed out, the
 * chat emptied, the beauty panel gone; a signed-in start loads the gift lists, then reports
 * the encoder switch and keeps the service's answer. */
#include "mainframe-signed-in-test.h"

#include "beauty-common-chose-btn.h"
#include "beauty-install.h"
#include "beauty-makeup-connon-ctrl-wgt.h"
#include "beauty-makeup-wgt.h"
#include "beauty-set-wgt.h"
#include "beauty-style-makeup-wgt.h"
#include "chat-wgt.h"
#include "im-message.h"
#include "main-window-left-tools-bar.h"
#include "my-info-dlg.h"
#include "room-panels.h"
#include "beauty-setting.h"
#include "chat-room-manager.h"
#include "effect-reference.h"
#include "effect-sdk.h"
#include "encrypt-decrypted.h"
#include "live-service-runner.h"
#include "login-module.h"
#include "machine-identity.h"
#include "main-title-bar.h"
#include "seams/beauty-seam.h"
#include "seams/room-panels-seam.h"
#include "slider.h"
#include "source-read-back.h"
#include "qt-test-images.h"

#include "graphics/effect.h"

#include <zub-video.h>
#include <zub.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStackedWidget>

#include <cmath>
#include <cstdlib>
#include <jansson.h>
#include <fstream>
#include <iterator>

using namespace mainframetest;

namespace
{

/* A camera type of the test's own ("dshow_input" belongs to a module not built here)
 * that shows a fixed mid-tone gradient of the canvas's size, so the program picture is
 * the filter's output. */
struct TestCamera {
	gs_texture_t *texture = nullptr;
	uint32_t cx = 0, cy = 0;
};

const char *CameraName(void *)
{
	return "Test camera";
}

void *CameraCreate(zub_data_t *, zub_source_t *)
{
	zub_video_info video = {};
	zub_get_video_info(&video);
	auto *camera = new TestCamera;
	camera->cx = video.base_width;
	camera->cy = video.base_height;
	std::vector<uint8_t> pixels((size_t)camera->cx * camera->cy * 4);
	for (uint32_t y = 0; y < camera->cy; y++) {
		for (uint32_t x = 0; x < camera->cx; x++) {
			uint8_t *p = &pixels[((size_t)y * camera->cx + x) * 4];
			p[0] = (uint8_t)(60 + x % 100);
			p[1] = (uint8_t)(80 + y % 80);
			p[2] = 110;
			p[3] = 255;
		}
	}
	const uint8_t *planes[] = {pixels.data()};
	zub_enter_graphics();
	camera->texture = gs_texture_create(camera->cx, camera->cy, GS_RGBA, 1, planes, 0);
	zub_leave_graphics();
	return camera;
}

void CameraDestroy(void *data)
{
	auto *camera = static_cast<TestCamera *>(data);
	zub_enter_graphics();
	gs_texture_destroy(camera->texture);
	zub_leave_graphics();
	delete camera;
}

uint32_t CameraWidth(void *data)
{
	return static_cast<TestCamera *>(data)->cx;
}

uint32_t CameraHeight(void *data)
{
	return static_cast<TestCamera *>(data)->cy;
}

void CameraRender(void *data, gs_effect_t *)
{
	auto *camera = static_cast<TestCamera *>(data);
	gs_effect_t *effect = zub_get_base_effect(ZUB_EFFECT_DEFAULT);
	gs_effect_set_texture(gs_effect_get_param_by_name(effect, "image"), camera->texture);
	while (gs_effect_loop(effect, "Draw"))
		gs_draw_sprite(camera->texture, 0, camera->cx, camera->cy);
}

/* Once per start of the core: a shutdown forgets the types. */
void RegisterTestCamera()
{
	zub_source_info info = {};
	info.id = "dshow_input";
	info.type = ZUB_SOURCE_TYPE_INPUT;
	info.output_flags = ZUB_SOURCE_VIDEO | ZUB_SOURCE_CUSTOM_DRAW;
	info.get_name = CameraName;
	info.create = CameraCreate;
	info.destroy = CameraDestroy;
	info.get_width = CameraWidth;
	info.get_height = CameraHeight;
	info.video_render = CameraRender;
	zub_register_source(&info);
}

double MeanLuma(const std::vector<uint8_t> &rgba)
{
	double sum = 0.0;
	for (size_t i = 0; i + 3 < rgba.size(); i += 4)
		sum += 0.299 * rgba[i] + 0.587 * rgba[i + 1] + 0.114 * rgba[i + 2];
	return rgba.empty() ? 0.0 : sum / (double)(rgba.size() / 4);
}

/* A configuration with beauty on or off and whiten at the given value. */
std::string WhitenConfig(bool enabled, double whiten)
{
	return std::string("{\"enableBeauty\": ") + (enabled ? "true" : "false") +
	       R"(, "userBeauty": {}, "tavicast": {"beauty": [
	         {"key": "whiten", "value": )" +
	       std::to_string(whiten) + R"(, "defaultValue": 0},
	         {"key": "smooth", "value": 0, "defaultValue": 0}],
	       "filter": {"id": "TV_origin", "list": []}, "makeup": [],
	       "makeupStyle": {"key": "Makeup_ALL", "id": "MakeupStyle_None", "list": []}}})";
}

/* A node's value as the effect SDK stand-in recorded it (NAN when not set). */
double NodeValue(const std::string &path, const char *key)
{
	char *text = tavi_effect_sdk_state_json();
	json_t *root = json_loads(text, 0, nullptr);
	tavi_effect_sdk_free(text);
	json_t *v = json_object_get(json_object_get(json_object_get(root, "values"), path.c_str()),
				    key);
	const double value = v ? json_number_value(v) : NAN;
	json_decref(root);
	return value;
}

/* The left tool bar's head button, counted (the sign-in prompt). */
class HeadClicks : public RoomPanelsSeam
{
      public:
	void LeftToolsBarHeadClicked(QWidget *) override { clicks++; }
	int clicks = 0;
};

/* The beauty settings as installed, with the login flag seen by each save recorded. */
class ObservedBeauty : public BeautySeam
{
      public:
	void LoadEngine() override { Singleton<BeautySetting>::get_instance().LoadEngine(); }
	void SaveConfig() override
	{
		signedInAtSave.push_back(Singleton<chatRoomManager>::get_instance().GetLoginStatus());
		Singleton<BeautySetting>::get_instance().SaveConfig();
	}
	QWidget *CreateBeautySetWgt(QWidget *parent) override { return new BeautySetWgt(parent); }
	std::vector<bool> signedInAtSave;
};

} // namespace

class MainFrameBeauty : public SignedInTest
{
      protected:
	void SetUp() override
	{
		SignedInTest::SetUp();
		/* As the program installs it. */
		InstallBeautySettings();
		BeautySeamSlot::Install(&beauty);
	}
	void TearDown() override
	{
		if (camera) {
			zub_source_remove(camera);
			zub_source_release(camera);
		}
		SignedInTest::TearDown();
		BeautySeamSlot::Install(nullptr);
	}
	static void WriteConfig(const std::string &account, const std::string &json)
	{
		const fs::path file =
		    ConfigRoot() / "tavi/beauty" / account / "tavi_beauty/beautyConfig.json";
		fs::create_directories(file.parent_path());
		std::ofstream(file) << json;
	}
	/* Core, window and load, then the test camera in the program scene: its activation
	 * adds the beauty filter and loads the engine. */
	void StartWithCamera()
	{
		ASSERT_TRUE(StartCore());
		RegisterTestCamera();
		Build();
		ASSERT_EQ(Init(), "");
		zub_video_info video = {};
		ASSERT_TRUE(zub_get_video_info(&video));
		cx = video.base_width;
		cy = video.base_height;
		camera = zub_source_create("dshow_input", "Cam", nullptr, nullptr);
		ASSERT_NE(camera, nullptr);
		ZUBSource scene(window->GetCurrentScene());
		ASSERT_NE(zub_scene_from_source(scene), nullptr);
		zub_scene_add(zub_scene_from_source(scene), camera);
		/* The window's scene need not be on an output channel here: the activation is
		 * raised as the core raises it, on the graphics thread, unless the core has
		 * activated the camera already.  (Raised on this thread it could cross the
		 * core's own raise: each holds a lock the other's handler needs.) */
		zub_queue_task(
		    ZUB_TASK_GRAPHICS,
		    [](void *param) {
			    zub_source_t *source = static_cast<zub_source_t *>(param);
			    if (zub_source_active(source))
				    return;
			    calldata_t data = {};
			    calldata_set_ptr(&data, "source", source);
			    signal_handler_signal(zub_get_signal_handler(), "source_activate", &data);
			    calldata_free(&data);
		    },
		    camera, true);
		ASSERT_TRUE(WaitFor([this] { return window->GetBeautyFilter().get() != nullptr; }));
	}
	/* The program scene read back at the canvas size. */
	Picture Program()
	{
		WaitFor([] { return false; }, 100);
		ZUBSource scene(window->GetCurrentScene());
		const struct vec4 black = {};
		return read_back_picture(scene, cx, cy, black);
	}

	ObservedBeauty beauty;
	zub_source_t *camera = nullptr;
	uint32_t cx = 0, cy = 0;
};

TEST_F(MainFrameBeauty, SignInAppliesTheAccountsConfigurationAndSignOutSavesItFirst)
{
	LiveServiceRunner service(ConfigRoot().parent_path().string());
	ASSERT_TRUE(StartServiceWithAccount(service));

	/* Signed out the shared configuration has beauty off: the camera passes through. */
	WriteConfig("default_config", WhitenConfig(false, 0.0));
	/* The file keeps what the engine is sent: the panel's whiten 0.5 is stored as 0.35. */
	WriteConfig("123456", WhitenConfig(true, 0.35));
	StartWithCamera();
	EXPECT_TRUE(log.has(LOG_INFO, "User added filter 'Tavi美颜' (dshow_input) to source 'Cam'"));
	const Picture off = Program();
	ASSERT_EQ(off.rgba.size(), (size_t)cx * cy * 4);

	/* The sign-in loads the account's file and sends its commands to the camera's
	 * filter. */
	ASSERT_TRUE(LoginModule::LoginAtStartup(EncryptString("AT-1:123456:1", GetMacAddress())));
	EffectReference reference;
	reference.whiten = 0.35f;
	const double expected =
	    MeanLuma(effect_reference(off.rgba, (int)cx, (int)cy, reference)) - MeanLuma(off.rgba);
	ASSERT_GT(expected, 2.0) << "the picture leaves room to brighten";
	Picture on;
	EXPECT_TRUE(WaitFor(
	    [&] {
		    on = Program();
		    return MeanLuma(on.rgba) > MeanLuma(off.rgba) + expected - 2.0;
	    },
	    20000))
	    << "whiten never reached the program picture";
	on = Program();
	EXPECT_NEAR(MeanLuma(on.rgba) - MeanLuma(off.rgba), expected, 2.0);

	/* The title bar's sign-out: the account's file is written (with the change made
	 * since the sign-in) while the session still counts as signed in, then the flag
	 * clears. */
	Singleton<BeautySetting>::get_instance().SetBeauty("whiten", 0.7f);
	beauty.signedInAtSave.clear();
	{
		CMainTitleBar bar(window);
		bar.ResetToLoggedOut();
	}
	EXPECT_EQ(beauty.signedInAtSave, std::vector<bool>{true});
	EXPECT_FALSE(Singleton<chatRoomManager>::get_instance().GetLoginStatus());
	const std::string saved = FileText("tavi/beauty/123456/tavi_beauty/beautyConfig.json");
	EXPECT_NE(saved.find("0.490000"), std::string::npos) << saved;
	EXPECT_EQ(FileText("tavi/beauty/default_config/tavi_beauty/beautyConfig.json"),
		  WhitenConfig(false, 0.0));
}

TEST_F(MainFrameBeauty, MissingEglShowsTheMessageOnceOnTheInterfaceThread)
{
	setenv("TAVI_EFFECT_EGL", "libEGL-missing.so.1", 1);
	WriteConfig("default_config", WhitenConfig(true, 0.5));
	AnsweredBox box;
	box = AnswerNextBox([this] { StartWithCamera(); });
	ASSERT_FALSE(HasFatalFailure());
	EXPECT_TRUE(box.seen);
	EXPECT_TRUE(box.onInterfaceThread);
	EXPECT_EQ(box.text, QString::fromUtf8("美颜模块加载失败,美颜功能不可用"));
	EXPECT_TRUE(log.has(LOG_ERROR, "EffectHandle LoadEglDll Error, Beauty effect Not Used"));

	/* Later frames and an explicit engine start show nothing more, and the camera's
	 * picture passes through unchanged. */
	const Picture first = Program();
	Singleton<BeautySetting>::get_instance().LoadEngine();
	const AnsweredBox again = AnswerNextBox([] {});
	EXPECT_FALSE(again.seen) << again.text.toStdString();
	EXPECT_EQ(Program().rgba, first.rgba);
	unsetenv("TAVI_EFFECT_EGL");
}

TEST_F(MainFrameBeauty, PanelOpensForASignedInHostAndReachesTheEffect)
{
	WriteConfig("default_config", WhitenConfig(true, 0.0));
	StartWithCamera();
	window->resize(1280, 800);
	window->show();
	WaitFor([] { return false; }, 200);

	/* Signed out: the sign-in prompt, no panel. */
	HeadClicks heads;
	RoomPanelsSeamSlot::Install(&heads);
	window->on_interactive_beauty_clicked();
	RoomPanelsSeamSlot::Install(nullptr);
	EXPECT_EQ(heads.clicks, 1);
	EXPECT_EQ(window->findChild<BeautySetWgt *>(), nullptr);

	/* Signed in as one account, with the shipped configuration as its own. */
	std::ifstream shipped(Singleton<BeautySetting>::get_instance().ResourceRoot() +
			      "/beautyConfig.json");
	WriteConfig("acc-1", std::string(std::istreambuf_iterator<char>(shipped), {}));
	Singleton<chatRoomManager>::get_instance().SetTaviid("acc-1");
	Singleton<chatRoomManager>::get_instance().SetLoginStatus(true);
	Singleton<BeautySetting>::get_instance().LoadEngine();
	window->on_interactive_beauty_clicked();
	auto *panel = window->findChild<BeautySetWgt *>();
	ASSERT_NE(panel, nullptr);
	EXPECT_TRUE(panel->isVisible());
	EXPECT_EQ(panel->pos(), QPoint(88, 51));
	EXPECT_EQ(panel->height(), window->height() - 59);
	window->resize(1200, 760);
	WaitFor([this] { return window->height() == 760; }, 2000);
	EXPECT_EQ(panel->height(), window->height() - 59);

	/* The four pages on screen. */
	QDir().mkpath("artifacts/beauty-panel");
	const char *buttons[] = {"btn_beauty", "btn_filter", "btn_beauty_makeup",
				 "btn_style_makeup"};
	for (const char *name : buttons) {
		panel->findChild<QPushButton *>(name)->click();
		WaitFor([] { return false; }, 150);
		const QImage image = WindowPixels(window->winId());
		ASSERT_FALSE(image.isNull());
		const QImage part = image.copy(QRect(panel->pos(), panel->size()));
		EXPECT_TRUE(part.save(QString("artifacts/beauty-panel/window-%1.png").arg(name)));
		EXPECT_EQ(part.pixelColor(5, 40), QColor(0x26, 0x23, 0x2c)) << name;
	}

	/* A style click and a make-up drag reach the stand-in's nodes (one after the other:
	 * the two commands share the command object's "path"). */
	const std::string root = Singleton<BeautySetting>::get_instance().ResourceRoot();
	const std::string style = root + "/byte/material/MakeupStyle/baixi";
	const std::string lip =
	    root + "/byte/material/ComposeMakeup.bundle/ComposeMakeup/lip/fuguhong";
	auto *styles = panel->findChild<BeautyStyleMakeUpWgt *>("page_style_makeup");
	ASSERT_GE(styles->buttons().size(), 2u);
	styles->buttons()[1]->click();
	EXPECT_TRUE(WaitFor(
	    [&] {
		    Program();
		    return std::abs(NodeValue(style, "Makeup_ALL") - 0.5) < 1e-4;
	    },
	    20000))
	    << "the style never reached the effect";
	auto *makeup = panel->findChild<BeautyMakeUpWgt *>("page_beauty_makeup");
	ASSERT_FALSE(makeup->sections().empty());
	BeautyMakeUpConnonCtrlWgt *lips = makeup->sections().front();
	lips->buttons()[1]->click();
	Slider *slider = lips->findChild<Slider *>("slider");
	slider->setSliderDown(true);
	for (int p = slider->value() + 1; p <= 80; p++)
		slider->setSliderPosition(p);
	slider->setSliderDown(false);
	EXPECT_TRUE(WaitFor(
	    [&] {
		    Program();
		    return std::abs(NodeValue(lip, "Internal_Makeup_Lips") - 0.8) < 1e-4;
	    },
	    20000))
	    << "the lipstick drag never reached the effect";

	/* Sign-out drops the panel; another account's opening reads its own positions. */
	window->CloseBeautyPanel();
	QPointer<BeautySetWgt> dropped(panel);
	EXPECT_TRUE(WaitFor(
	    [&] {
		    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
		    return dropped.isNull();
	    },
	    2000));
	WriteConfig("acc-2", R"({"enableBeauty": true, "tavicast": {"beauty": [
	    {"id": "Beauty_beautyLive", "key": "whiten", "min": 0, "max": 1, "value": 0.21}]}})");
	Singleton<chatRoomManager>::get_instance().SetTaviid("acc-2");
	window->on_interactive_beauty_clicked();
	panel = window->findChild<BeautySetWgt *>();
	ASSERT_NE(panel, nullptr);
	EXPECT_EQ(panel->findChild<QWidget *>("widget_mei_bai")->findChild<Slider *>("slider")->value(),
		  21);
}

TEST_F(MainFrameBeauty, AccountCardLogoutSignsTheWindowOut)
{
	/* The room panels as the program installs them: the real left tool bar and chat. */
	InstallRoomPanels();
	WriteConfig("default_config", WhitenConfig(true, 0.0));
	StartWithCamera();
	window->resize(1280, 800);
	window->show();
	auto *bar = window->findChild<MainWindowLeftToolsBar *>();
	auto *chat = window->findChild<Chat::ChatWgt *>();
	ASSERT_NE(bar, nullptr);
	ASSERT_NE(chat, nullptr);

	chatRoomManager &store = Singleton<chatRoomManager>::get_instance();
	store.SetTaviid("acc-1");
	store.SetNickName("主播甲");
	store.SetLoginStatus(true);
	window->on_interactive_beauty_clicked();
	QPointer<BeautySetWgt> panel(window->findChild<BeautySetWgt *>());
	ASSERT_FALSE(panel.isNull());
	Chat::IMMessage line;
	line.type = "Message";
	line.nick = "观众";
	line.text = "你好";
	line.style = "NORMAL_MSG";
	RoomPanelsSeamSlot::Get().BuildMessageHtml(1, line, 240, 10);
	chat->AppendMessage(line);
	chat->InputLine()->setText("还没发出去");
	bar->on_personal_msg_unread_msg_count(3);
	ASSERT_EQ(chat->Model()->rowCount(), 1);

	/* The card opened from the bar's head, and its logout. */
	bar->on_user_head_clicked();
	MyInfoDlg *card = bar->AccountCard();
	ASSERT_NE(card, nullptr);
	card->findChild<QPushButton *>("exit_load_btn")->click();

	EXPECT_FALSE(store.GetLoginStatus());
	EXPECT_EQ(bar->findChild<QPushButton *>("btn_name")->text(), QString::fromUtf8("点击登录"));
	EXPECT_EQ(chat->Model()->rowCount(), 0);
	EXPECT_TRUE(chat->InputLine()->text().isEmpty());
	EXPECT_TRUE(WaitFor(
	    [&] {
		    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
		    return panel.isNull();
	    },
	    2000));

	/* Signed out again, the beauty button is the sign-in once more: a closed login
	 * dialog leaves the window without a panel. */
	LoginModule::SetLoginDialogRunner(
	    [](const std::string &, const std::string &, QWidget *) { return LoginDialogResult(); });
	window->on_interactive_beauty_clicked();
	LoginModule::SetLoginDialogRunner(nullptr);
	EXPECT_EQ(window->findChild<BeautySetWgt *>(), nullptr);
	RoomPanelsSeamSlot::Install(nullptr);
}

TEST_F(MainFrameBeauty, ASignedInStartLoadsTheGiftsThenKeepsTheEncoderSwitchAnswer)
{
	LiveServiceRunner service(ConfigRoot().parent_path().string());
	ASSERT_TRUE(SignIn(service));
	InstallRoomPanels();

	/* The load queues the gift-list task for a signed-in host. */
	ASSERT_TRUE(StartCore());
	Build();
	ASSERT_EQ(Init(), "");
	EXPECT_TRUE(WaitFor([this] { return !window->m_clarityConfig.items.empty(); }, 10000));
	ASSERT_EQ(window->m_clarityConfig.items.size(), 2u);
	EXPECT_EQ(window->m_clarityConfig.selected, std::vector<int>{2});

	/* The gift lists first, then the switch report with encoding on. */
	int lists = -1, report = -1, index = 0;
	for (const StandInRequest &r : service.journal()) {
		if (r.method == "GET" && r.target.rfind("/zub/pay/lists", 0) == 0 && lists < 0)
			lists = index;
		if (r.method == "POST" && r.target.rfind("/zub/media/config", 0) == 0) {
			EXPECT_EQ(report, -1) << "one report";
			report = index;
			EXPECT_NE(r.body.find("%22encode%22%3A%091%0A%7D"), std::string::npos) << r.body;
		}
		index++;
	}
	EXPECT_GE(lists, 0);
	EXPECT_GT(report, lists);
	RoomPanelsSeamSlot::Install(nullptr);
}
