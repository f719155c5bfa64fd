/* The source seam with the chooser and the dialogs. */
#include "source-dialogs.h"

#include "chose-source-dlg.h"
#include "snap-screenshot.h"
#include "source-camera-setting-dlg.h"
#include "wnd-source-cap-windows.h"
#include "wnd-source-game.h"
#include "wnd-source-local-video.h"
#include "wnd-source-net-video.h"
#include "wnd-source-slide.h"
#include "wnd-source-text.h"

#include <QScreen>

// Runs the source dialogs for the main window and hands back what the user settled on. The
// constructor fills a table from class name to factory; an edit request looks its dialog up there,
// loads the old settings, and runs it modally. Names not in the table go to the base class. The
// chooser, camera and region dialogs bypass the table, though camera creation shares the same
// modal run and reference handling.
template<class Dialog> static CWndSourceBase *MakeDialog(QWidget *parent)
{
	return new Dialog(parent);
}

/* Runs the dialog modally and deletes it later: its answer with a reference of the
 * caller's own when it was accepted, else null. */
template<class Dialog> static zub_data_t *RunForAnswer(Dialog *dialog)
{
	zub_data_t *answer = nullptr;
	if (dialog->exec() == QDialog::Accepted) {
		answer = dialog->BuildSourceSettings();
		// The dialog keeps the reference it built, so the caller needs one that outlives the
		// deletion queued below.
		zub_data_addref(answer);
	}
	dialog->deleteLater();
	return answer;
}

SourceDialogs::SourceDialogs()
{
	RegisterSourceDialog("CWndSourceText", MakeDialog<CWndSourceText>);
	RegisterSourceDialog("CWndSourceNetVideo", MakeDialog<CWndSourceNetVideo>);
	RegisterSourceDialog("CWndSourceSlide", MakeDialog<CWndSourceSlide>);
	RegisterSourceDialog("CWndSourceLocalVideo", MakeDialog<CWndSourceLocalVideo>);
	RegisterSourceDialog("CWndSourceCapWindows", MakeDialog<CWndSourceCapWindows>);
	RegisterSourceDialog("CWndSourceGame", MakeDialog<CWndSourceGame>);
}

void SourceDialogs::RegisterSourceDialog(const char *name, SourceDialogFactory factory)
{
	factories_[name] = factory;
}

bool SourceDialogs::ChooseSourceType(QWidget *parent, int &type)
{
	auto *chooser = new ChoseSourceDlg(parent);
	if (parent) {
		/* Over the middle of the main window, below its 45 px title bar. */
		const QWidget *window = parent->window();
		const QScreen *screen = window->screen();
		chooser->move(ChooserPosition(window->frameGeometry(), chooser->size(), 45,
					      screen ? screen->availableGeometry()
						     : window->frameGeometry()));
	}
	// On cancel, type keeps whatever the caller had in it.
	const bool chosen = chooser->exec() == QDialog::Accepted;
	if (chosen)
		type = chooser->GetSourceType();
	chooser->deleteLater();
	return chosen;
}

zub_data_t *SourceDialogs::EditSourceData(const char *dialog, zub_data_t *data, QWidget *parent)
{
	// A null name counts as not found, since a std::string key cannot be built from null.
	auto found = dialog ? factories_.find(dialog) : factories_.end();
	if (found == factories_.end())
		return SourceParamsSeam::EditSourceData(dialog, data, parent);
	CWndSourceBase *wnd = found->second(parent);
	if (data)
		wnd->LoadSourceSettings(data);
	return RunForAnswer(wnd);
}

zub_data_t *SourceDialogs::CameraSourceSettings(int mode, zub_source_t *, QWidget *parent)
{
	if (mode != 0)
		return nullptr;
	return RunForAnswer(new SourceCameraSettingDlg(0, parent));
}

QWidget *SourceDialogs::CreateCameraEditDialog(zub_source_t *source)
{
	auto *dialog = new SourceCameraSettingDlg(1, nullptr);
	// SetSource releases the reference it is given, so a new one is taken and the caller's stays
	// untouched.
	dialog->SetSource(zub_source_get_ref(source));
	return dialog;
}

bool SourceDialogs::PickScreenRegion(QRect &rect)
{
	SnapScreenshot *overlay = SnapScreenshot::Instance();
	if (overlay->exec() != QDialog::Accepted)
		return false;
	// The selection is relative to the overlay: with the desktop starting at (-1920, 0), a
	// selection at (100, 50) becomes (-1820, 50). Read it before destroy().
	rect = overlay->GetSelectRect().translated(overlay->DesktopRect().topLeft());
	SnapScreenshot::destroy();
	return true;
}

SourceDialogs &InstallSourceDialogs()
{
	static SourceDialogs seam;
	SourceDialogsSeamSlot::Install(&seam);
	return seam;
}
