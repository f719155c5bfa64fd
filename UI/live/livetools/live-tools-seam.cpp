/* LiveTools: the seam operations of the games requests and windows. */
#include "live-tools-seam.h"

#include "games-requests.h"
#include "games-setting.h"

#include <cstring>

bool LiveTools::ExecGamesSetting(zub_data_t *config, QWidget *parent)
{
	// The dialog lives on the stack and exec() runs its own event loop, so the call blocks until
	// the dialog closes and config has to stay valid that long.
	CDlgGamesSetting dialog(config, parent);
	return dialog.exec() == QDialog::Accepted;
}

int LiveTools::RequestJudgePower(const std::string &sessionId, const std::string &taviid,
				 bool &offered, std::string &error)
{
	/* The request reports through the flag alone. */
	games::RequestJudgePower(sessionId.c_str(), taviid.c_str(), offered, error);
	// The result is 0 whatever the request did, so a caller has to look at offered and error
	// instead.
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

int LiveTools::RequestUpdateCheckinStatus(const std::string &sessionId,
					  const std::string &roomId, bool open,
					  std::string &error)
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
	// Only the refusal carries a reason; for the other four the text passed in is dropped.
	static const Action actions[] = {
	    {"games::RequestInviteUser", "/zub/gangup/inviteUserGame", false},
	    {"games::RequestRefuseUser", "/zub/gangup/refuseUserGame", true},
	    {"games::RequestFinishUser", "/zub/gangup/finishUserGame", false},
	    {"games::RequestTeamSuccess", "/zub/gangup/teamSuccess", false},
	    {"games::RequestTeamAbandon", "/zub/gangup/teamAbandon", false},
	};
	for (const Action &action : actions) {
		// Skips the 7 characters of "games::", so "games::RequestRefuseUser" and
		// "RequestRefuseUser" both select the second row.
		const char *shortName = action.name + strlen("games::");
		// The null test comes first because strcmp must not be given null; a null request skips
		// every row and reaches the base class.
		if (!request || (strcmp(request, action.name) != 0 && strcmp(request, shortName) != 0))
			continue;
		// An empty reason for a refusal is still passed as "", while null marks an action that
		// takes none.
		return games::RequestUserGame(action.path, sessionId.c_str(), roomId.c_str(),
					      remoteId.c_str(), error,
					      action.reason ? reason.c_str() : nullptr);
	}
	// Names outside the table are left to the base class, with the arguments unchanged.
	return LiveToolsSeam::RequestPlayer(request, sessionId, roomId, remoteId, reason, error);
}

void InstallLiveTools()
{
	// The slot receives a bare pointer, so the object is static: built on the first call, kept
	// until the process ends, and installed again unchanged by a later call.
	static LiveTools tools;
	LiveToolsSeamSlot::Install(&tools);
}
