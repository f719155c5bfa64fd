/* SourceDialogs: the main window's source seam answered by the records (SourceParamsSeam)
 * and by the dialogs: the add-source chooser, the camera settings dialog, the region
 * selector and the CWndSource* dialogs, found by their class name in a table that each
 * dialog's module fills (RegisterSourceDialog).  Each
 * dialog is deleted once its answer was read; the answer is the caller's own reference.
 * Interface thread. */
#pragma once

#include "source-params-seam.h"

#include <map>
#include <string>

class CWndSourceBase;
class QWidget;

using SourceDialogFactory = CWndSourceBase *(*)(QWidget *parent);

class SourceDialogs : public SourceParamsSeam
{
      public:
	SourceDialogs();

	bool ChooseSourceType(QWidget *parent, int &type) override;
	zub_data_t *EditSourceData(const char *dialog, zub_data_t *data, QWidget *parent) override;
	/* SourceCameraSettingDlg in create mode, run modally; edit mode has its own dialog
	 * (CreateCameraEditDialog), so a mode other than 0 answers null. */
	zub_data_t *CameraSourceSettings(int mode, zub_source_t *existing, QWidget *parent) override;
	QWidget *CreateCameraEditDialog(zub_source_t *source) override;
	/* SnapScreenshot run modally; the accepted region in desktop coordinates. */
	bool PickScreenRegion(QRect &rect) override;

	/* The dialog made for the class name (replacing an earlier one). */
	void RegisterSourceDialog(const char *name, SourceDialogFactory factory);

      private:
	std::map<std::string, SourceDialogFactory> factories_;
};

/* The process-wide SourceDialogs, installed in the main window's slot (the program's
 * start-up, before the main window is built); it replaces InstallSourceParams. */
SourceDialogs &InstallSourceDialogs();
