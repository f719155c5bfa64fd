/* LiveTools: the seam operations of the games requests and windows. */
#include "live-tools.h"

#include "dlg-interactive-administrator.h"
#include "dlg-interactive-plugin-setting.h"
#include "download-thread.h"
#include "games-pictures.h"
#include "games-queue.h"
#include "games-remind.h"
#include "games-requests.h"
#include "games-setting.h"
#include "games-wait.h"
#include "link-user.h"
#include "main-window-services.h"
#include "wnd-means-manager.h"
#include "wnd-tavi-movie.h"
#include "zub-app.h"

#include <cstring>

bool LiveTools::ExecInteractiveAdministrator(zub_data_t *settings, QWidget *parent)
{
	// settings is lent to the dialog until exec() returns; closing or cancelling the dialog gives
	// false.
	CDlgInteractiveAdministrator dialog(settings, parent);
	return dialog.exec() == QDialog::Accepted;
}

QWidget *LiveTools::CreateMeansManager(QWidget *parent)
{
	return new CWndMeansManager(parent);
}

QWidget *LiveTools::CreateInteractivePlugInSetting(QWidget *parent)
{
	return new DlgInteractivePlugInSetting(parent);
}

bool LiveTools::ExecTaviMovie(zub_data_array_t *movies, QWidget *parent, int &row,
			      zub_data_array_t *&playlist, std::string &selectedId)
{
	// The picker is local and gone when this function returns, so whatever the caller needs is
	// taken out of it below.
	CWndTaviMovie picker(movies, parent);
	// On cancel the three output arguments keep their old values, so the caller may read them only
	// after true.
	if (picker.exec() != QDialog::Accepted)
		return false;
	row = picker.GetCurrentRow();
	// The caller receives one reference to this new array and has to release it.
	playlist = picker.GetPlaylist();
	const char *id = picker.GetSelectedId();
	// Copies the text while the picker still exists; a null id becomes an empty string, because
	// std::string cannot be assigned from null.
	selectedId = id ? id : "";
	return true;
}

QWidget *LiveTools::CreateGamesQueue(QWidget *parent)
{
	return new CDlgGamesQueue(parent);
}

int LiveTools::GamesQueueUpdateGroups(QWidget *queue, zub_data_t *data)
{
	auto *window = qobject_cast<CDlgGamesQueue *>(queue);
	// -1 means that queue is null or of another class; otherwise the window's own result is passed
	// through.
	return window ? window->UpdateGamesGroups(data) : -1;
}

void LiveTools::GamesQueueSetStarted(QWidget *queue, bool started)
{
	if (auto *window = qobject_cast<CDlgGamesQueue *>(queue))
		window->SetStarted(started);
}

QWidget *LiveTools::CreateGamesWait(QWidget *parent)
{
	return new CDlgGamesWait(parent);
}

void LiveTools::GamesWaitSetCount(QWidget *badge, int count)
{
	if (auto *wait = qobject_cast<CDlgGamesWait *>(badge))
		wait->SetCount(count > 0 ? (unsigned)count : 0u);
}

bool LiveTools::ExecGamesRefuse(std::string &, QWidget *parent)
{
	// The flag is required by ExecRefuse but its value is dropped here; the caller learns only
	// whether the notice was accepted.
	bool flag = false;
	return CDlgGamesRemind::ExecRefuse(flag, parent) == QDialog::Accepted;
}

bool LiveTools::ExecGamesTeam(const std::string &nick, int &choice, QWidget *parent)
{
	bool flag = false;
	// choice is written on both paths, 1 on acceptance and 0 otherwise, so it and the return value
	// agree.
	choice = CDlgGamesRemind::ExecTeam(nick.c_str(), flag, parent) == QDialog::Accepted ? 1 : 0;
	return choice == 1;
}

bool LiveTools::ExecGamesSetting(zub_data_t *config, QWidget *parent)
{
	// Blocks until the dialog is closed, so config must outlive the exec() call.
	CDlgGamesSetting dialog(config, parent);
	return dialog.exec() == QDialog::Accepted;
}

int LiveTools::RequestJudgePower(const std::string &sessionId, const std::string &taviid,
				 bool &offered, std::string &error)
{
	/* The request reports through the flag alone. */
	games::RequestJudgePower(sessionId.c_str(), taviid.c_str(), offered, error);
	// A fixed 0 says nothing about success; offered and error carry the outcome.
	return 0;
}

int LiveTools::RequestGameConfig(const std::string &sessionId, const std::string &roomId,
				 zub_data_t *config, std::string &error)
{
	return games::RequestGameConfig(sessionId.c_str(), roomId.c_str(), config, error);
}

int LiveTools::RequestUpdateGameConfig(const std::string &sessionId, const std::string &roomId,
				       zub_data_t *config, std::string &error)
{
	return games::RequestUpdateGameConfig(sessionId.c_str(), roomId.c_str(), config, error);
}

int LiveTools::RequestUpdateCheckinStatus(const std::string &sessionId, const std::string &roomId,
					  bool open, std::string &error)
{
	return games::RequestUpdateCheckinStatus(sessionId.c_str(), roomId.c_str(), open, error);
}

int LiveTools::RequestPlayerList(const std::string &sessionId, const std::string &roomId,
				 zub_data_t *groups, std::string &error)
{
	return games::RequestPlayerList(sessionId.c_str(), roomId.c_str(), groups, error);
}

int LiveTools::RequestPlayer(const char *request, const std::string &sessionId,
			     const std::string &roomId, const std::string &remoteId,
			     const std::string &reason, std::string &error)
{
	struct Action {
		const char *name;
		const char *path;
		bool reason;
	};
	// Maps the request names used by the seam to service paths. The last field says whether the
	// reason is sent, which holds for the refusal alone.
	static const Action actions[] = {
	    {"games::RequestInviteUser", "/zub/gangup/inviteUserGame", false},
	    {"games::RequestRefuseUser", "/zub/gangup/refuseUserGame", true},
	    {"games::RequestFinishUser", "/zub/gangup/finishUserGame", false},
	    {"games::RequestTeamSuccess", "/zub/gangup/teamSuccess", false},
	    {"games::RequestTeamAbandon", "/zub/gangup/teamAbandon", false},
	};
	for (const Action &action : actions) {
		// Points past the 7-character prefix "games::" within the same literal, so a request
		// matches with or without it: "RequestTeamSuccess" fails the first three rows and matches
		// the fourth.
		const char *shortName = action.name + strlen("games::");
		// Null is tested before strcmp and rejects each row in turn, so a null request ends in the
		// base class call.
		if (!request ||
		    (strcmp(request, action.name) != 0 && strcmp(request, shortName) != 0))
			continue;
		// Null stands for "no reason belongs to this action", which differs from a refusal whose
		// reason is the empty string.
		return games::RequestUserGame(action.path, sessionId.c_str(), roomId.c_str(),
					      remoteId.c_str(), error,
					      action.reason ? reason.c_str() : nullptr);
	}
	// Reached for unknown names and for null; a new action needs a row above to avoid ending here.
	return LiveToolsSeam::RequestPlayer(request, sessionId, roomId, remoteId, reason, error);
}

void InstallLiveTools()
{
	// Static because the slot keeps only its address; repeated calls install the same object.
	static LiveTools tools;
	LiveToolsSeamSlot::Install(&tools);
	auto addDownloadTask = [](const DownloadThreadTask &task) {
		// The application and window are looked up for each task, not at installation, so the
		// hooks can be set before the main window exists. Until then a task is refused with false,
		// which tells the requester that nothing was queued.
		MainWindowServices *window = App() ? App()->MainWindow() : nullptr;
		return window && window->AddDownloadTask(task);
	};
	// Both hooks get the same captureless lambda, so games pictures and applicants' head images go
	// into one download path.
	games::SetDownloadHook(addDownloadTask);
	SetLinkUserDownloadHook(addDownloadTask);
}
