/* Entry of Tavicast64: the start-up sequence of startup/program-entry.h with the main
 * window CMainFrame registered as its main-window factory (the room panels installed in
 * its seam first), the live session's splash, sign-in, update check and crash ids filled
 * into its hooks, the session store behind the live session hook, the beauty settings
 * behind the beauty seam, the live tools behind the live-tools seam and the login dialog
 * registered with the login module, and the vote companion's launcher behind its seam;
 * Qt's network stack trusts the authorities of the program's libcurl transfers (picture
 * downloads reach the same hosts); the web engine is prepared first, then the interface's
 * font substitutes, so the families its styles name ("微软雅黑") have sizes and glyphs.
 * Before all of it, the software rasteriser is tuned (before any thread starts) and an
 * update of the install tree cut short is finished or undone; one that could not be
 * finished is told to the host before the splash, and the loss of the X display ends the
 * program through the window's own close. */
#include "beauty-install.h"
#include "check-updater.h"
#include "display-loss.h"
#include "floating-chat-panels.h"
#include "font-substitutes.h"
#include "live-tools.h"
#include "login-dlg.h"
#include "login-module.h"
#include "message-kind-box.h"
#include "mainframe.h"
#include "pre-main-frame.h"
#include "program-entry.h"
#include "download-thread.h"
#include "live-endpoints.h"
#include "qt-tls.h"
#include "room-panels.h"
#include "session-crash-ids.h"
#include "session-hook.h"
#include "source-dialogs.h"
#include "startup-hooks.h"
#include "update-journal.h"
#include "vote-companion-launcher.h"
#include "web-engine-setup.h"
#include "web-api-common.h"
#include "zub-app.h"

#include <graphics/graphics.h>
#include <util/base.h>

#include <cstdlib>
#include <filesystem>

namespace
{

/* The install tree: two folders above the program's own, with a trailing "/"; empty when
 * the program's path is not known. */
std::string InstallRoot()
{
	std::error_code ec;
	const std::filesystem::path exe = std::filesystem::canonical("/proc/self/exe", ec);
	return ec ? std::string() : exe.parent_path().parent_path().parent_path().string() + "/";
}

/* An update of the install tree cut short (the updater ended while it replaced files) is
 * finished or rolled back before the program reads any file of the tree. */
void RecoverInstallTree()
{
	const std::string root = InstallRoot();
	if (root.empty())
		return;
	SetUpdateJournalLog([](const char *line) { blog(LOG_WARNING, "Install tree: %s", line); });
	const UpdateRecovery result = RecoverInterruptedUpdate(root);
	if (result != UpdateRecovery::Nothing)
		blog(result == UpdateRecovery::Failed ||
			     result == UpdateRecovery::RestoredFromBackup
			 ? LOG_WARNING
			 : LOG_INFO,
		     "Install tree: %s", UpdateRecoveryName(result));
}

/* An update that could not be finished is told once, by the first start (of this program
 * or of the updater) after it was put back from its backup, in the updater's own box with
 * the way out: "下载安装包" opens the full installer's page, and either answer ends this
 * start, as the updater ends. */
void TellUnfinishedUpdate()
{
	const std::string root = InstallRoot();
	if (root.empty() || !TakeUnfinishedUpdateNotice(root))
		return;
	const int clicked =
	    ExecMessageKindBox(nullptr, 1, QString::fromUtf8(kUnfinishedUpdateText));
	if (DecideMessageKind(1, clicked) == MessageKindAction::OpenInstallerAndEnd) {
		blog(LOG_INFO, "Unfinished update: the installer page opens");
		OpenInstallerPage();
	}
	blog(LOG_INFO, "Unfinished update: the start ends");
	exit(0);
}

void LoginAtStartup(const std::string &tavi_code)
{
	LoginModule::LoginAtStartup(tavi_code);
}

PreMainFrame &SplashOwner()
{
	return Singleton<PreMainFrame>::get_instance();
}

} // namespace

int main(int argc, char **argv)
{
	gs_tune_software_rasterizer();
	RecoverInstallTree();
	InstallLiveCaBundle();
	PrepareWebEngine(GetLiveEndpoints().resolve);
	DownloadThread::SetResolveTable(GetLiveEndpoints().resolve);
	InstallFontSubstitutes();
	InstallRoomPanels();
	InstallFloatingChat();
	RegisterMainFrame();
	InstallLiveTools();
	InstallBeautySettings();
	InstallSourceDialogs();
	InstallVoteCompanion();
	StartupHooks hooks;
	hooks.create_splash = [] {
		/* The first hook once the application exists, before the graphics are made. */
		InstallDisplayLossEnd();
		TellUnfinishedUpdate();
		SplashOwner().CreateSplash();
	};
	hooks.show_splash = [] { SplashOwner().ShowSplash(); };
	hooks.finish_splash = [](QWidget *main_window) { SplashOwner().FinishSplash(main_window); };
	hooks.login_at_startup = LoginAtStartup;
	hooks.check_update = CheckUpdater::CheckUpdate;
	hooks.ask_update = CheckUpdater::RequestVersionUpdate;
	hooks.answer_update = CheckUpdater::AnswerUpdate;
	hooks.session_id = CopyCrashSessionId;
	hooks.tavi_id = CopyCrashTaviid;
	SetStartupHooks(hooks);
	InstallLiveSessionHook();
	LoginModule::SetGlobalConfigSource([] { return App() ? App()->GlobalConfig() : nullptr; });
	SetLiveGlobalConfigSource([]() -> config_t * { return App() ? App()->GlobalConfig() : nullptr; });
	RegisterLoginDialog();
	return ProgramMain(argc, argv);
}
