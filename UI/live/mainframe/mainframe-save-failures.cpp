/* The main window's box for a save of the host's files that failed: what could not be
 * saved and where, once per failure (the notice in save-failure-notice.h decides when). */
#include "mainframe.h"

#include "save-failure-notice.h"
#include "tavi-message-box.h"
#include "ui-locale.h"

static const char *SaveFailureKey(SavedFile kind)
{
	switch (kind) {
	case SavedFile::SceneCollection:
		return "SaveFailed.SceneCollection";
	case SavedFile::BeautySettings:
		return "SaveFailed.BeautySettings";
	case SavedFile::GlobalSettings:
		break;
	}
	return "SaveFailed.GlobalSettings";
}

void CMainFrame::ShowSaveFailureBox(SavedFile kind, const std::string &path)
{
	CMainFrame *window = ZUBBasic::Instance();
	auto *box = new TAVIMessageBox(window, true);
	box->AddButton(QString::fromUtf8("确定"), true);
	box->Show(QString::fromUtf8(LookupUiText("SaveFailed.Title")),
		  QString::fromUtf8(LookupUiText(SaveFailureKey(kind)))
		      .arg(QString::fromStdString(path)));
}
