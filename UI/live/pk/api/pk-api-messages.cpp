/* PKApi's battle messages: the dispatch of whole messages on the IM worker and the units
 * whose parse is queued on the pool. */
#include "pk-api.h"

#include "pk-im-parsers.h"
#include "pk-pictures.h"

#include "util/base.h"

#include <cstring>

// Runs on the caller's thread and only borrows root: each parser copies what it needs into a
// record of its own before it emits, so the tree may be freed once this returns. A new
// whole-message type needs a branch here as well as a reader.
void PKApi::HandleImMessage(const char *type, cJSON *root)
{
	if (!root || !type)
		return;
	/* Compared in this order, exactly; "PKGift" and unknown types fall through. */
	if (std::strcmp(type, "StarPkLink_Success") == 0)
		ParseStarPkLinkSuccess(root);
	else if (std::strcmp(type, "RoundPkInfo") == 0)
		ParseRoundPkInfo(root);
	else if (std::strcmp(type, "StarPkLink_Stop") == 0)
		ParseStarPkLinkStop(root);
	else if (std::strcmp(type, "PKGift") == 0)
		return;
	else if (std::strcmp(type, "RoundPkTipsInfo") == 0)
		ParseRoundPkTipsInfo(root);
	else if (std::strcmp(type, "FaceEffect") == 0)
		ParseFaceEffect(root);
	else if (std::strcmp(type, "SysVideVede") == 0)
		ParseSysVideVede(root);
	else if (std::strcmp(type, "StarPkArenaLink_PlayAgain") == 0)
		ParsePlayAgain(root);
	else if (std::strcmp(type, "ExecuteGoto") == 0) {
		std::string action;
		if (PK::ReadExecuteGoto(root, action))
			emit signal_im_ExecuteGoto(action);
	} else if (std::strcmp(type, "Bottom_Tip") == 0)
		ParseBottomTip(root);
}

// Shows the pattern of the whole-message parsers: the reader fills a local record and the signal
// goes out only when it returns true. Here false means the message has no "groups" member; an
// empty "groups" array still emits a record with no groups in it.
void PKApi::ParseStarPkLinkSuccess(cJSON *root)
{
	PK::IM_MSG::StarPkLinkSuccess::MainStruct data;
	if (PK::ReadStarPkLinkSuccess(root, data))
		emit signal_im_StarPkLinkSuccess(data);
}

void PKApi::ParseRoundPkInfo(cJSON *root)
{
	PK::IM_MSG::RoundPkInfo::MainStruct data;
	if (PK::ReadRoundPkInfo(root, data))
		emit signal_im_RoundPkInfo(data);
}

void PKApi::ParseStarPkLinkStop(cJSON *root)
{
	PK::IM_MSG::StarPkLink_Stop::MainStruct data;
	if (PK::ReadStarPkLinkStop(root, data))
		emit signal_im_StarPkLink_Stop(data);
}

void PKApi::ParseRoundPkTipsInfo(cJSON *root)
{
	PK::IM_MSG::RoundPkTipsInfo::MainStruct data;
	if (PK::ReadRoundPkTipsInfo(root, data))
		emit signal_im_RoundPkTipsInfo(data);
}

void PKApi::ParseFaceEffect(cJSON *root)
{
	PK::IM_MSG::FaceEffect::MainStruct data;
	if (PK::ReadFaceEffect(root, data))
		emit signal_im_FaceEffect(data);
}

// The reader looks at the first unit of the first group alone, so a message carrying two notices
// gives one signal, for the first of them.
void PKApi::ParseSysVideVede(cJSON *root)
{
	SysVideVede notice;
	if (PK::ReadSysVideVede(root, notice))
		emit signal_im_SysVideVede(notice.text, notice.hover_time);
}

void PKApi::ParsePlayAgain(cJSON *root)
{
	PK::IM_MSG::StarPkArenaLink_PlayAgain::MainStruct data;
	if (PK::ReadPlayAgain(root, data))
		emit signal_im_StarPkArenaLink_PlayAgain(data);
}

void PKApi::ParseBottomTip(cJSON *root)
{
	// These starting values never reach a receiver, because the signal is sent only after the
	// reader has accepted the tip and set both.
	int disappear_time = 0;
	std::string text;
	if (PK::ReadBottomTip(root, disappear_time, text))
		emit signal_im_Bottom_Tip(disappear_time, text);
}

void PKApi::StarPkArenaLink_Apply(string taviid, string, string content)
{
	blog(LOG_DEBUG, "PK_IM_TYPE:StarPkArenaLink_Apply  content = %s", content.c_str());
	// The task holds its own copies of the texts, since the parameters are gone by the time the
	// worker runs it. The captured this stays valid because the destructor ends the pool before
	// the object goes.
	Queue([this, taviid, content] {
		PK::IM_MSG::StarPkArenaLink_Apply::MainStruct apply =
		    PK::ReadApplyUnit(taviid, content);
		emit signal_im_StarPkArenaLink_Apply(apply.taviid, apply.applyCount,
						     apply.otherNickname, apply.pkType);
	});
}

void PKApi::StarPkArenaLink_CancelApply(string taviid, string, string content)
{
	blog(LOG_DEBUG, "PK_IM_TYPE:StarPkArenaLink_CancelApply  content = %s", content.c_str());
	Queue([this, taviid, content] {
		// The battle type is -1 when the text does not parse or has no "pkType"; the signal is
		// sent all the same, so receivers must expect that value.
		emit signal_im_StarPkArenaLink_CancelApply(
		    taviid, PK::ReadUnitPkType(content, "Link.StarPkArenaLink_CancelApply.data"));
	});
}

void PKApi::StarPkArenaLink_Refuse(string taviid, string, string content)
{
	blog(LOG_DEBUG, "PK_IM_TYPE:StarPkArenaLink_Refuse  content = %s", content.c_str());
	Queue([this, taviid, content] {
		emit signal_im_StarPkArenaLink_Refuse(
		    taviid, PK::ReadUnitPkType(content, "Link.StarPkArenaLink_Refuse.data"));
	});
}

void PKApi::PkActivity(string, string, string content)
{
	blog(LOG_DEBUG, "PK_IM_TYPE:PkActivity  content = %s", content.c_str());
	Queue([this, content] { emit signal_im_PkActivity(PK::ReadPkActivityUnit(content)); });
}

void PKApi::StarPkMatchSuccess(string, string, string content)
{
	blog(LOG_DEBUG, "PK_IM_TYPE:StarPkMatchSuccess  content = %s", content.c_str());
	// Both avatar fetches happen inside this task, so the signal leaves after them and anything
	// queued later waits on the same worker.
	Queue([this, content] {
		emit signal_im_StarPkMatchSuccess(
		    PK::ReadStarPkMatchSuccessUnit(content, PK::FetchStarAvatar));
	});
}
