/* CMainFrame in the process: the load failures with their texts, a whole load with its
 * log lines and settings, the OpenGL retry and its fit, the topmost option, the close
 * sequence, the beauty failure notice from another thread and the names invoked by
 * string. */
#include "mainframe-test.h"

#include "basic-preview.h"
#include "chat-room-manager.h"
#include "common-tools.h"
#include "seams/beauty-seam.h"
#include "seams/room-panels-seam.h"
#include "download-thread.h"
#include "im-settings.h"
#include "im-tavi.h"
#include "tavi-media-link-adaptor.h"
#include "tavi-message-box.h"
#include "ui-locale.h"
#include "user-voice-call.h"
#include "zub-app.h"
#include "startup-options.h"

#include <zub.h>

#include <cjson/cJSON.h>

#include <QApplication>
#include <QLabel>
#include <QMetaMethod>
#include <QThread>

#include <cstring>
#include <fstream>
#include <thread>

using namespace mainframetest;

namespace
{

// Matched against the first line of a log entry in the order check and looked up whole after a
// failed load, so it has to equal the window's own text character for character, the run of equals
// signs included.
const char *const kStartupComplete =
    "==== Startup complete ===============================================";

// Held at file scope because FailWithScriptedCode is a plain function with nowhere to carry state.
// A test sets it before the reset that should return it, and may change it between two resets
// without installing the hook again.
int scriptedCode = 0;

int FailWithScriptedCode(zub_video_info *)
{
	return scriptedCode;
}

// The graphics modules asked for, in order of the attempts. It outlives a single reset, so a test
// clears it before each reset whose attempts it wants to list.
std::vector<std::string> modulesSeen;

/* The Direct3D backend is not found; everything else reaches the core. */
int FailDirect3D(zub_video_info *ovi)
{
	// Recorded before the verdict, so a refused attempt is listed too: a retry shows up as two
	// entries, first gfx-d3d11.dll and then gfx-opengl.dll.
	modulesSeen.push_back(ovi->graphics_module);
	// Only this module name is refused. The retry passes through to the real reset, so the window
	// ends up with working video and can be checked for its fit.
	if (strcmp(ovi->graphics_module, "gfx-d3d11.dll") == 0)
		return ZUB_VIDEO_MODULE_NOT_FOUND;
	return zub_reset_video(ovi);
}

} // namespace

// Adds nothing to MainFrameTest. The separate name groups the failing loads in the test output and
// lets them be run on their own.
class LoadFailure : public MainFrameTest
{
};

// Runs seven failing starts in one body, each on a fresh fixture. A start fails either through an
// edited global setting or through a reset code, and the checks after it are the same: the text,
// no window, no completion line, no changed global settings and no scene file.
TEST_F(LoadFailure, EachEndsStartUpWithItsTextShowsNothingAndSavesNothing)
{
	const std::string generic = "Failed to initialize video.  Your GPU may not be supported, "
				    "or your graphics drivers may need to be updated.";
	// The name does double duty: it labels the trace and picks the setting to edit below, so
	// renaming one of the first two rows means changing the comparisons in the loop as well. The
	// codes -4 and -1 share the generic text, and only -4 must also leave a detail line in the
	// log.
	const struct {
		const char *name;
		int resetCode; /* 0: the core's reset */
		const char *expected;
		const char *logged; /* the detail line written before, or null */
	} cases[] = {
	    {"no collection", 0, "Failed to get scene collection name", nullptr},
	    {"profile folder", 0, "Failed to load basic.ini",
	     "ZUBErrorBoxva:Failed to create profile path"},
	    {"-5", -5, "Failed to initialize video:  Graphics module not found", nullptr},
	    {"-3", -3, "Failed to initialize video:  Invalid parameters", nullptr},
	    {"-2", -2,
	     "Failed to initialize video:\n\nRequired graphics API functionality not found.  "
	     "Your GPU may not be supported.",
	     nullptr},
	    {"-4", -4, generic.c_str(), "Tried to reset when already active"},
	    {"-1", -1, generic.c_str(), nullptr},
	};
	// Read once, before the loop, so all the cases are held to the same text. A failed load that
	// wrote the global settings would differ from it.
	const std::string globalBefore = FileText("tavi/global.ini");
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		// The framework already calls SetUp before the body and TearDown after it, so with these
		// calls the fixture's SetUp runs twice in a row at the start and its TearDown twice at the
		// end. Both have to bear that.
		SetUp();
		// Without this, a line written in an earlier case could satisfy or break the log checks of
		// this one.
		log.clear();
		if (strcmp(c.name, "no collection") == 0)
			config_remove_value(Global(), "Basic", "SceneCollectionFile");
		// A name of two levels whose upper folder is missing. The case expects creating the
		// profile path to fail on it, which gives both the logged detail and the basic.ini text.
		if (strcmp(c.name, "profile folder") == 0)
			config_set_string(Global(), "Basic", "ProfileDir", "missing/level");
		// Rows with 0 leave the reset alone, since they are expected to stop for another reason.
		// The hook has to be in place before Init, because the load inside it performs the reset.
		if (c.resetCode) {
			scriptedCode = c.resetCode;
			CMainFrame::SetVideoResetCall(FailWithScriptedCode);
		}
		ASSERT_TRUE(StartCore());
		Build();
		// Init hands back the text the load failed with, and an empty string when the load went
		// through. The successful tests therefore compare it with "".
		EXPECT_EQ(Init(), c.expected);
		if (strcmp(c.name, "no collection") == 0) {
			EXPECT_FALSE(FileExists("tavi/basic/profiles/" + profileDir))
			    << "read before the profile is touched";
		}
		if (c.logged) {
			EXPECT_TRUE(log.has_prefix(c.logged)) << c.logged;
		}
		EXPECT_FALSE(window->isVisible());
		EXPECT_FALSE(log.has(LOG_INFO, kStartupComplete));
		EXPECT_EQ(FileText("tavi/global.ini"), globalBefore);
		EXPECT_FALSE(FileExists("tavi/basic/scenes/" + profileDir + ".json"));
		TearDown();
	}
}

class MainFrameLoad : public MainFrameTest
{
};

TEST_F(MainFrameLoad, AWholeLoadLogsTheModulesShowsTheWindowAndSavesFirstRunOnce)
{
	ASSERT_TRUE(StartCore());
	Build();
	// A new window starts with saving held once, so changes made while it loads are not saved
	// halfway. The finished load releases that hold, and the count goes from 1 to 0.
	EXPECT_EQ(window->m_saveDisableCount, 1);
	ASSERT_EQ(Init(), "");
	EXPECT_TRUE(window->isVisible());
	EXPECT_EQ(window->m_saveDisableCount, 0);

	/* The load's own lines in their order (the modules write theirs between). */
	const std::string rule = "---------------------------------";
	std::vector<std::string> order;
	bool started = false;
	for (const auto &l : log.lines()) {
		// An entry may span several lines, as the audio device one does with its name and id. Only
		// the part before the first line break is compared; without a break, find returns npos and
		// substr keeps the whole entry.
		const std::string first = l.second.substr(0, l.second.find('\n'));
		// Stays true once the audio device line has been seen. Rules logged before that point are
		// thereby skipped, and the collected list begins at a known entry.
		started = started || first == "Audio monitoring device:";
		const bool ours = first == rule || first == "  Loaded Modules:" ||
				  first == kStartupComplete || first == "Audio monitoring device:";
		if (started && l.first == LOG_INFO && ours)
			order.push_back(first);
	}
	// The comparison is exact, so a missing, extra or moved line fails it: two rules stand between
	// the audio device and the module list, and one between the list and the completion line.
	EXPECT_EQ(order, (std::vector<std::string>{"Audio monitoring device:", rule, rule,
						   "  Loaded Modules:", rule, kStartupComplete}));
	/* The default device's name is the locale's text. */
	EXPECT_TRUE(log.has(LOG_INFO,
			    std::string("Audio monitoring device:\n\tname: ") +
				LookupUiText("Basic.Settings.Advanced.Audio.MonitoringDevice.Default") +
				"\n\tid: default"));
	EXPECT_TRUE(log.has(LOG_INFO, "No scene file found, creating default scene"));

	/* The profile: its name from the global settings, its sizes written. */
	const std::string profile = FileText("tavi/basic/profiles/" + profileDir + "/basic.ini");
	EXPECT_NE(profile.find("Name=" + profileDir), std::string::npos) << profile;
	EXPECT_NE(profile.find("BaseCX="), std::string::npos);
	EXPECT_NE(config_get_string(window->ProfileConfig(), "Panels", "CookieId"), nullptr);

	/* The outline primitives and the canvas overlay's square exist. */
	for (gs_vertbuffer_t *buffer :
	     {window->m_box, window->m_boxLeft, window->m_boxTop, window->m_boxRight,
	      window->m_boxBottom, window->m_circle, window->UnitSquareBuffer()})
		EXPECT_NE(buffer, nullptr);
	EXPECT_NE(window->m_mediaSettings, nullptr);
	EXPECT_NE(window->m_roomPromptSettings, nullptr);

	EXPECT_NE(FileText("tavi/global.ini").find("FirstRun=true"), std::string::npos);
	// The window goes before the core it draws on. The shutdown is called directly here, so the
	// fixture's flag is reset by hand to match before StartCore runs again.
	Destroy();
	zub_shutdown();
	coreStarted = false;

	/* A second start finds FirstRun and does not write the global settings for it. */
	fs::remove(ConfigRoot() / "tavi/global.ini");
	// The file was removed from disk while the settings in memory still hold FirstRun. If
	// global.ini exists again after this load, the load must have written it.
	ASSERT_TRUE(StartCore());
	Build();
	ASSERT_EQ(Init(), "");
	EXPECT_FALSE(FileExists("tavi/global.ini"));
}

TEST_F(MainFrameLoad, ADirect3DRendererRetriesOnOpenGLOnceAndFitsThePreview)
{
	config_set_string(Global(), "Video", "Renderer", "Direct3D 11");
	modulesSeen.clear();
	CMainFrame::SetVideoResetCall(FailDirect3D);
	ASSERT_TRUE(StartCore());
	Build();
	ASSERT_EQ(Init(), "");
	// Two entries and no more: the load tries Direct3D once, then OpenGL once. A retry that
	// looped, or that went back to the first module, would lengthen the list.
	EXPECT_EQ(modulesSeen, (std::vector<std::string>{"gfx-d3d11.dll", "gfx-opengl.dll"}));
	EXPECT_EQ(
	    log.count(LOG_WARNING,
		      "Failed to initialize zub video (-5) with graphics_module='gfx-d3d11.dll', "
		      "retrying with graphics_module='gfx-opengl.dll'"),
	    1);

	/* The retry's success is fitted like a first success: a reset of the shown window
	 * moves the canvas from where it was to the fit of the preview's size. */
	window->m_previewScale = 1.0f;
	// The attempts of the load are dropped here, so the list below belongs to this reset alone.
	// The scale was set to 1.0 just above as a planted value that the fit has to overwrite.
	modulesSeen.clear();
	ASSERT_EQ(window->ResetVideo(0), 0);
	EXPECT_EQ(modulesSeen, (std::vector<std::string>{"gfx-d3d11.dll", "gfx-opengl.dll"}));
	zub_video_info ovi;
	ASSERT_TRUE(zub_get_video_info(&ovi));
	// Widget sizes are in device-independent units, while the fit works in real pixels. At a ratio
	// of 1.5, a preview 800 wide counts as 1200.
	const QSize preview = window->m_preview->size() * window->m_preview->devicePixelRatioF();
	const PreviewGeometry g = FitWithMargin((int)ovi.base_width, (int)ovi.base_height,
						preview.width(), preview.height(), 20);
	// Guards the next check: if the right scale happened to be 1.0, the planted value would match
	// it even when no fit had run.
	EXPECT_NE(g.scale, 1.0f);
	EXPECT_FLOAT_EQ(window->m_previewScale, g.scale);
	EXPECT_EQ(window->m_previewX, g.x);
	EXPECT_EQ(window->m_previewY, g.y);
}

TEST_F(MainFrameLoad, OpenGLIsNotRetriedAndAnActiveVideoKeepsItsCode)
{
	ASSERT_TRUE(StartCore());
	Build();
	ASSERT_EQ(Init(), "");
	// The hook goes in only after a good load, so the later resets act on a working window. The
	// code -2 has to come back unchanged, with no retry line in the log.
	scriptedCode = -2;
	CMainFrame::SetVideoResetCall(FailWithScriptedCode);
	EXPECT_EQ(window->ResetVideo(0), -2);
	EXPECT_FALSE(log.has_prefix("Failed to initialize zub video"));
	scriptedCode = -4;
	// The code itself is passed on to the caller, and the warning is the only addition. The
	// failing load with -4 expects the same line.
	EXPECT_EQ(window->ResetVideo(0), -4);
	EXPECT_TRUE(log.has(LOG_WARNING, "Tried to reset when already active"));
}

TEST_F(MainFrameLoad, ABattleResetFitsHalfThePreviewAndTheWayBackFitsWithItsMargin)
{
	ASSERT_TRUE(StartCore());
	Build();
	ASSERT_EQ(Init(), "");
	// Both waits are needed before anything is captured: the first until the preview has been
	// fitted, the second until a frame has been drawn. The battle fit takes the drawn size as
	// input, and before the first draw its height is still 0.
	ASSERT_TRUE(WaitFor([this] { return window->GetCanvasPlacement().canvasScale != 1.0f; }));
	ASSERT_TRUE(WaitFor([this] { return window->DrawnCanvasSize().height() > 0; }))
	    << "drawn once";

	config_t *profile = window->ProfileConfig();
	// The ordinary canvas size has to be stored before the profile is overwritten with 704 by
	// 1280. The battle fit reads it as the normal size, and the way back writes it into the
	// profile again.
	window->m_savedBaseCX = (int)config_get_uint(profile, "Video", "BaseCX");
	window->m_savedBaseCY = (int)config_get_uint(profile, "Video", "BaseCY");
	// Copied before the reset, which overwrites these three members. The expected fit is worked
	// out from the geometry the preview had before the battle.
	const PreviewGeometry normal{window->m_previewX, window->m_previewY,
				     window->m_previewScale};
	const QSize drawn = window->DrawnCanvasSize();

	QRect published;
	// A lambda connected without a context object is called directly by the emitting code, so the
	// rectangle is already filled in when ResetVideo returns and no event loop has to run.
	QObject::connect(window, &CMainFrame::signal_PreviewPkResized,
			 [&published](QRect rect) { published = rect; });
	config_set_uint(profile, "Video", "BaseCX", 704);
	config_set_uint(profile, "Video", "BaseCY", 1280);
	// The argument selects the fit: 0 in the retry test fits with a margin of 20, 1 here makes the
	// battle fit beside a remote rectangle, and 2 below returns with a margin of 40.
	ASSERT_EQ(window->ResetVideo(1), 0);
	const QSize preview = window->m_preview->size() * window->m_preview->devicePixelRatioF();
	const PkFit fit =
	    FitForPk(704, 1280, preview.width(), preview.height(), normal, drawn.width(),
		     drawn.height(), window->m_savedBaseCX, window->m_savedBaseCY);
	EXPECT_EQ(published, QRect(fit.remoteRect.x, fit.remoteRect.y, fit.remoteRect.width,
				   fit.remoteRect.height));
	EXPECT_EQ(window->m_pkRemoteRect, published);
	EXPECT_EQ(window->m_previewX, fit.geometry.x);
	EXPECT_FLOAT_EQ(window->m_previewScale, fit.geometry.scale);
	// The record carries the battle scale as its target and the normal scale as its source.
	// Swapping the two would turn the conversion between the layouts around.
	const LayoutScaleRecord record = window->GetLayoutScaleRecord();
	EXPECT_FLOAT_EQ(record.targetScale, fit.layout.pkScale);
	EXPECT_FLOAT_EQ(record.sourceScale, fit.layout.normalScale);
	EXPECT_EQ(record.offsetX, fit.layout.xOffset);

	// The profile must hold the ordinary size again before the reset, since the canvas takes its
	// size from there. The expected fit then uses the size the core reports, not the numbers from
	// the profile.
	config_set_uint(profile, "Video", "BaseCX", (uint64_t)window->m_savedBaseCX);
	config_set_uint(profile, "Video", "BaseCY", (uint64_t)window->m_savedBaseCY);
	ASSERT_EQ(window->ResetVideo(2), 0);
	zub_video_info ovi;
	ASSERT_TRUE(zub_get_video_info(&ovi));
	const PreviewGeometry back = FitWithMargin((int)ovi.base_width, (int)ovi.base_height,
						   preview.width(), preview.height(), 40);
	EXPECT_EQ(window->m_previewX, back.x);
	EXPECT_EQ(window->m_previewY, back.y);
	EXPECT_FLOAT_EQ(window->m_previewScale, back.scale);
}

TEST_F(MainFrameLoad, TheOptionMakesTheWindowTopmostWhateverTheSetting)
{
	GetStartupOptions().always_on_top = true;
	ASSERT_TRUE(StartCore());
	Build();
	ASSERT_EQ(Init(), "");
	EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
	// The options are shared by the whole process, so the flag is cleared before the second window
	// is built. That window shows the flag came from the option and does not linger.
	GetStartupOptions().always_on_top = false;
	Destroy();
	zub_shutdown();
	coreStarted = false;

	ASSERT_TRUE(StartCore());
	Build();
	ASSERT_EQ(Init(), "");
	EXPECT_FALSE(window->windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST_F(MainFrameLoad, AnUnavailableEncoderIsReplacedAfterTheModulesLoad)
{
	const std::string folder = "tavi/basic/profiles/" + profileDir;
	fs::create_directories(ConfigRoot() / folder);
	// Written before the core and the window start, so the load finds an existing profile. Only
	// StreamEncoder names an encoder to be replaced; RecEncoder is already x264 and has to stay
	// so.
	std::ofstream(ConfigRoot() / (folder + "/basic.ini"))
	    << "[General]\nName=Kept\n[SimpleOutput]\nStreamEncoder=nvenc\nRecEncoder=x264\n";
	ASSERT_TRUE(StartCore());
	Build();
	ASSERT_EQ(Init(), "");
	const std::string text = FileText(folder + "/basic.ini");
	EXPECT_NE(text.find("StreamEncoder=x264"), std::string::npos) << text;
	EXPECT_NE(text.find("RecEncoder=x264"), std::string::npos) << text;
	/* A profile with a name of its own keeps it. */
	EXPECT_NE(text.find("Name=Kept"), std::string::npos) << text;
}

TEST_F(MainFrameLoad, ADamagedProfileIsKeptBeforeItsDefaultsAreWritten)
{
	const std::string folder = "tavi/basic/profiles/" + profileDir;
	fs::create_directories(ConfigRoot() / folder);
	// The length is given because the text holds a zero byte, at which a plain C string would end.
	// It adds up as 10 for the section line, 10 for the name line, 5 odd bytes and 12 for the
	// tail, 37 in all.
	const std::string garbage("[General]\nName=Show\n\0\x01\x02\xFF\xFE binary tail", 37);
	std::ofstream(ConfigRoot() / (folder + "/basic.ini")) << garbage;
	ASSERT_TRUE(StartCore());
	Build();
	// Starts with a text that Init would not return, so a callback that was not run cannot pass
	// for a load without errors.
	std::string thrown = "(not run)";
	const AnsweredBox box = AnswerNextBox([&] { thrown = Init(); });
	ASSERT_EQ(thrown, "");

	std::vector<std::string> kept;
	// Calling rfind with position 0 tests for a prefix only. The rest of the name is left open,
	// and the kept name is used below to find the copy and to check the message.
	for (const auto &entry : fs::directory_iterator(ConfigRoot() / folder))
		if (entry.path().filename().string().rfind("basic.ini.damaged-", 0) == 0)
			kept.push_back(entry.path().filename().string());
	ASSERT_EQ(kept.size(), 1u);
	EXPECT_TRUE(FileText(folder + "/" + kept[0]) == garbage) << "the original bytes";
	/* The window names the copy to the host. */
	EXPECT_TRUE(box.seen);
	EXPECT_TRUE(box.text.contains(QString::fromStdString(kept[0]))) << box.text.toStdString();
	EXPECT_TRUE(log.has_prefix("Settings file " + (ConfigRoot() / folder).string() +
				   "/basic.ini is damaged; it was kept as "));
	/* The profile starts afresh with its name and defaults written. */
	const std::string text = FileText(folder + "/basic.ini");
	// The readable name in the damaged file, Show, is not carried over. The fresh profile takes
	// its name from the folder, as a new one does.
	EXPECT_NE(text.find("Name=" + profileDir), std::string::npos) << text;
	EXPECT_NE(text.find("BaseCX="), std::string::npos) << text;
}

class MainFrameClose : public MainFrameTest
{
};

TEST_F(MainFrameClose, ACloseSavesTheProfileAndTheGlobalSettingsAndEndsTheThreads)
{
	ASSERT_TRUE(StartCore());
	Build();
	ASSERT_EQ(Init(), "");
	const std::string folder = "tavi/basic/profiles/" + profileDir;
	// With the file gone, finding it again after the close proves that the close wrote it. The
	// ClarityLevel of 3 exists only in memory until then, so it also shows that the current values
	// were saved.
	fs::remove(ConfigRoot() / (folder + "/basic.ini"));
	config_set_int(window->ProfileConfig(), "Video", "ClarityLevel", 3);
	/* A download still queued when the window goes is dropped with the thread. */
	DownloadThreadTask download;
	download.url = "https://127.0.0.1:9/none.png";
	download.file_path = QString::fromStdString((ConfigRoot() / "none.png").string());
	EXPECT_TRUE(window->AddDownloadTask(download));
	ASSERT_NE(CUserVoiceCall::GetInstance(), nullptr);
	log.clear();

	EXPECT_TRUE(window->close());
	EXPECT_TRUE(log.has(LOG_INFO, "closeEvent"));
	EXPECT_TRUE(log.has(LOG_INFO, "app exit"));
	EXPECT_EQ(CUserVoiceCall::PeekInstance(), nullptr);
	EXPECT_TRUE(log.has_prefix(
	    "CMainFrame: BeautySetting::SaveConfig waits for the beauty settings"));
	/* The close's save ran (and cleared the change). */
	EXPECT_FALSE(window->m_projectChanged);
	EXPECT_TRUE(FileExists("tavi/basic/scenes/" + profileDir + ".json"));
	// The load had brought the count down to 0, and the close takes a hold of its own. Later
	// changes during the teardown therefore cannot start another save.
	EXPECT_EQ(window->m_saveDisableCount, 1);
	EXPECT_NE(FileText(folder + "/basic.ini").find("ClarityLevel=3"), std::string::npos);
	const std::string global = FileText("tavi/global.ini");
	EXPECT_NE(global.find("geometry="), std::string::npos);
	EXPECT_NE(global.find("DockState="), std::string::npos);
	// The close has to empty the output channels itself; a source left in one would still be held
	// by the core after the window is gone.
	for (uint32_t channel = 0; channel < MAX_CHANNELS; channel++)
		EXPECT_EQ(zub_get_output_source(channel), nullptr);
	Destroy();
}

TEST_F(MainFrameClose, AWindowClosedBeforeItsLoadSavesNoCollectionAndStillEnds)
{
	ASSERT_TRUE(StartCore());
	Build();
	window->show();
	ASSERT_TRUE(WaitFor([this] { return window->isVisible(); }));
	EXPECT_TRUE(window->close());
	EXPECT_FALSE(window->m_projectChanged);
	// One hold is left from the construction, because no load released it, and the close adds the
	// second. Saving stays off, so an unloaded window cannot write an empty collection over a
	// stored one.
	EXPECT_EQ(window->m_saveDisableCount, 2);
	Destroy();
}

// Has no expectation of its own about the pump. It passes by Destroy returning with the process
// still running, without closeEvent having done any of the work first.
TEST_F(MainFrameClose, ADestructorWithoutACloseStillJoinsThePump)
{
	ASSERT_TRUE(StartCore());
	Build();
	Destroy();
}

class MainFrameNames : public MainFrameTest
{
};

TEST_F(MainFrameNames, TheBeautyFailureFromAnotherThreadOpensTheBoxOnTheInterfaceThread)
{
	ASSERT_TRUE(StartCore());
	Build();
	ASSERT_EQ(Init(), "");

	const AnsweredBox box = AnswerNextBox([]() {
		// The thread is joined inside the callback, while the interface thread waits in that join.
		// The handler must therefore queue the notice and return; waiting for the box to be shown
		// would block both threads for good.
		std::thread emitter([]() {
			// The signal is sent with empty call data, so the handler has to manage without any
			// parameters.
			calldata_t data = {};
			signal_handler_signal(zub_get_signal_handler(), "beauty_effect_init_error",
					      &data);
			calldata_free(&data);
		});
		emitter.join();
	});
	ASSERT_TRUE(box.seen);
	EXPECT_TRUE(box.onInterfaceThread);
	EXPECT_TRUE(box.text.contains(QString::fromUtf8("美颜模块加载失败,美颜功能不可用")))
	    << box.text.toStdString();
}

TEST_F(MainFrameNames, EverySlotAndTypeIsReachedByItsName)
{
	ASSERT_TRUE(StartCore());
	Build();
	ASSERT_EQ(Init(), "");

	/* Other areas of the window add their slots and types to these tables. */
	const char *slotNames[] = {"SaveConfig()",
				   "show_msg(QString)",
				   "ResetGiftTrayPos()",
				   "UpdateDuration()",
				   "on_chat_update()",
				   "SaveProject()",
				   "SaveProjectDeferred()",
				   "DeferSaveBegin()",
				   "DeferSaveEnd()",
				   "SetCurrentScene(ZUBSource,bool,bool)",
				   "SetCurrentScene(ZUBSource)",
				   "AddSceneItem(ZUBSceneItem)",
				   "RemoveSceneItem(ZUBSceneItem)",
				   "AddScene(ZUBSource)",
				   "RemoveScene(ZUBSource)",
				   "RenameSources(ZUBSource,QString,QString)",
				   "SelectSceneItem(ZUBScene,ZUBSceneItem,bool)",
				   "MediaStopped(ZUBSource)",
				   "TransitionStopped()",
				   "TransitionFullyStopped()",
				   "ReorderSources(ZUBScene)",
				   "RemoveSelectedScene()",
				   "RemoveSelectedSceneItem()",
				   "on_setup_clicked()",
				   "on_mini_clicked()",
				   "on_max_clicked()",
				   "on_close_clicked()",
				   "on_menu_triggered(QAction*)",
				   "on_arrwidget_close_cliked(QWidget*)",
				   "GetTaviId()",
				   "GetRoomId()",
				   "GetToken()",
				   "on_preview_customContextMenuRequested(QPoint)",
				   "on_actionLockPreview_triggered()",
				   "on_toggle_lockPreview()",
				   "on_action_openCameraConfig_triggered()",
				   "on_actionAdvAudioProperties_triggered()",
				   "OpenFilters(ZUBSource)",
				   "OpenFilters()",
				   "on_actionRemoveSource_triggered()",
				   "on_actionRotate90CCW_triggered()",
				   "on_actionRotate90CW_triggered()",
				   "on_actionFlipHorizontal_triggered()",
				   "on_actionFlipVertical_triggered()",
				   "on_actionFitToScreen_triggered()",
				   "on_actionStretchToScreen_triggered()",
				   "on_actionCenterToScreen_triggered()",
				   "on_actionVerticalCenter_triggered()",
				   "on_actionHorizontalCenter_triggered()",
				   "on_actionSourceUp_triggered()",
				   "on_actionMoveUp_triggered()",
				   "on_actionSourceDown_triggered()",
				   "on_actionMoveDown_triggered()",
				   "on_actionMoveToTop_triggered()",
				   "on_actionMoveToBottom_triggered()",
				   "on_actionResetTransform_triggered()",
				   "NudgeUp()",
				   "NudgeDown()",
				   "NudgeLeft()",
				   "NudgeRight()",
				   "on_sources_manager_add_clicked()",
				   "on_editSource(ZUBSource)",
				   "ActivateAudioSource(ZUBSource)",
				   "DeactivateAudioSource(ZUBSource)",
				   "on_add_chat_news(Chat::IMMessage)",
				   "on_gift_news(QString,QString,QString,QString,int,QString,QString)",
				   "onNewGiftTray(std::shared_ptr<GiftTray>)",
				   "on_show_chat_news()",
				   "on_send_chat_message(bool,QString)",
				   "on_interactive_administrator_clicked()",
				   "on_kick(Ws_Kick)",
				   "on_warning_notice(WarningWindow)",
				   "on_suspendTips(SuspendTips)",
				   "on_thumbs_update(QString)",
				   "on_version_update(int)",
				   "on_user_logout()",
				   "on_interactive_scalar_clicked()",
				   "on_signal_start_clicked(int,int,int,int,int)",
				   "on_signal_stop_clicked()",
				   "on_signal_pause_event(bool)",
				   "on_signal_timer_start_clicked(int)",
				   "on_signal_timer_stop_clicked()",
				   "on_signal_clear_clicked()",
				   "on_signal_add_clicked(int,int)",
				   "on_signal_sub_clicked(int,int)",
				   "on_signal_note_clicked(int)",
				   "on_interactive_setting_clicked()",
				   "on_interactive_beauty_clicked()",
				   "on_interactive_chat_clicked()",
				   "on_interactive_chat_clicked_user()",
				   "on_tavi_movie_clicked()"};
	const QMetaObject *meta = window->metaObject();
	// indexOfMethod compares normalized signatures and gives -1 when there is none. Calls by
	// string are not checked by the compiler, so renaming a slot or changing its parameters would
	// otherwise only show when the call fails at run time.
	for (const char *slot : slotNames)
		EXPECT_GE(meta->indexOfMethod(slot), 0) << slot;
	EXPECT_GE(meta->indexOfSignal("signal_PreviewPkResized(QRect)"), 0);

	const char *types[] = {"ZUBScene", "ZUBSceneItem", "ZUBSource", "zub_hotkey_id",
			       "ZUBSignalList", "SignalContainer<ZUBScene>", "Chat::IMMessage"};
	// An unregistered name comes back as UnknownType. Qt needs the registration to copy an
	// argument into a queued call, and it looks the type up under exactly this spelling.
	for (const char *type : types)
		EXPECT_NE(QMetaType::type(type), (int)QMetaType::UnknownType) << type;

	// With a queued connection, a true result means that the slot was found and the call posted.
	// The slot itself runs later, when the event loop next turns.
	for (const char *slot :
	     {"SaveConfig", "ResetGiftTrayPos", "UpdateDuration", "on_chat_update"})
		EXPECT_TRUE(QMetaObject::invokeMethod(window, slot, Qt::QueuedConnection)) << slot;
	const AnsweredBox box = AnswerNextBox([this]() {
		// The call only posts the message, so the box opens after this callback has returned and
		// events are handled.
		ASSERT_TRUE(QMetaObject::invokeMethod(window, "show_msg", Qt::QueuedConnection,
						      Q_ARG(QString, QString("by name"))));
	});
	EXPECT_TRUE(box.seen);
	EXPECT_TRUE(box.text.contains("by name"));

	/* A scene crosses a queued call by its name. */
	zub_scene_t *scene = zub_scene_create("named scene");
	ZUBScene held = ZUBScene::Ref(scene);
	QVariant carried = QVariant::fromValue(held);
	EXPECT_EQ(QString(carried.typeName()), "ZUBScene");
	// Gives back the reference obtained from zub_scene_create. The holder and the variant are
	// released afterwards, when they go out of scope.
	zub_scene_release(scene);
}

TEST_F(MainFrameNames, TheRoomMessagesReachTheWindowAndTheirGiftsTheRoomPanelsCatalogue)
{
	// Stands in for the room panels: one known gift, an empty record for other ids, and the last
	// star text kept for the checks. The dialog it creates is a bare widget that belongs to the
	// parent passed in.
	struct Catalogue : RoomPanelsSeam {
		GiftInfo FindGift(const std::string &productId) override
		{
			GiftInfo info;
			if (productId == "ROSE") {
				info.name = "Rose";
				info.image = "https://img.example/rose.png";
				info.price = 10;
			}
			return info;
		}
		QWidget *CreateSuspensionInteractiveDlg(QWidget *parent) override
		{
			return new QWidget(parent);
		}
		void FloatSetStarNum(QWidget *, const QString &text) override { stars = text; }
		QString stars;
	} catalogue;
	RoomPanelsSeamSlot::Install(&catalogue);
	ASSERT_TRUE(StartCore());
	Build();
	EXPECT_EQ(GiftCatalogueName("ROSE"), "Rose");
	EXPECT_EQ(GiftCatalogueImage("ROSE"), "https://img.example/rose.png");
	EXPECT_EQ(GiftCatalogueName("OTHER"), "");

	/* The window is the adaptor's receiver: a record reaches its slot by name, and none
	 * after it went. */
	cJSON *unit = cJSON_Parse(R"({"type":"Thumbs","Pay.Thumbs.data":{"thumbs":12}})");
	TaviMediaLinkAdaptor::get_instance().ParseThumbs(unit);
	// The count arrives as the number 12 and reaches the panel as the text "12". The wait allows
	// for a delivery that goes through the event loop.
	EXPECT_TRUE(WaitFor([&] { return catalogue.stars == "12"; }));
	// The window goes first, while the catalogue it uses is still installed. The slot is emptied
	// next, because the catalogue is a local object and must not stay reachable after the test.
	Destroy();
	RoomPanelsSeamSlot::Install(nullptr);
	log.clear();
	catalogue.stars.clear();
	// The same parsed record is used a second time, so ParseThumbs must leave it intact; the test
	// frees it once, after this call.
	TaviMediaLinkAdaptor::get_instance().ParseThumbs(unit);
	cJSON_Delete(unit);
	// The condition cannot come true, so this simply lets events run for the whole period. A late
	// delivery would have time to arrive before the check that nothing did.
	WaitFor([] { return false; }, 100);
	EXPECT_TRUE(catalogue.stars.isEmpty());
	// Having no receiver must pass silently. The warning is for a receiver that exists but lacks
	// the slot, so seeing it here would mean the adaptor still held the old window.
	EXPECT_FALSE(log.has(LOG_WARNING, "TaviMediaLinkAdaptor: the receiver has no on_thumbs_update"));
}

TEST_F(MainFrameNames, TheCommonToolsBeautyPairIsTheBeautySeams)
{
	struct Recording : BeautySeam {
		int loads = 0, saves = 0;
		void LoadEngine() override { loads++; }
		void SaveConfig() override { saves++; }
	} recording;
	// The recorder replaces the beauty seam for just the two calls and is taken out before the
	// counts are read, as it lives on this stack frame. One call each shows that neither function
	// triggers the other.
	BeautySeamSlot::Install(&recording);
	CommonTools::API::get_instance().LoadBeautyEngine();
	CommonTools::API::get_instance().SaveBeautyConfig();
	BeautySeamSlot::Install(nullptr);
	EXPECT_EQ(recording.loads, 1);
	EXPECT_EQ(recording.saves, 1);
}

TEST_F(MainFrameNames, ASignedInSessionMakesTheRoomClientWhichGoesWithTheWindow)
{
	ImSettings settings;
	settings.host = "127.0.0.1:9"; /* nothing listens: the client stays unconnected */
	settings.plug_port = 0;
	settings.reconnect_ms = 60000;
	SetImSettings(settings);
	// Settings and login status have to be set before Build, since the window makes the client
	// while it is being constructed. The status is shared by the process and is turned off again
	// right after.
	chatRoomManager::get_instance().SetLoginStatus(true);
	ASSERT_TRUE(StartCore());
	Build();
	chatRoomManager::get_instance().SetLoginStatus(false);
	ASSERT_NE(CIMtavi::Instance(), nullptr);
	// As a child of the window, the client is deleted along with it. Instance must then return
	// null, not a pointer to the deleted object.
	EXPECT_EQ(CIMtavi::Instance()->parent(), window);
	Destroy();
	EXPECT_EQ(CIMtavi::Instance(), nullptr);
	SetImSettings(ImSettings());
}
