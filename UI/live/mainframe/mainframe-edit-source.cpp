/* Editing a source from the source list: the kind's dialog filled from the source's record
 * and the accepted answer written back into the same source; the camera's own dialog runs
 * modeless and applies its changes itself; a kind without a dialog of its own shows its
 * settings form.  Interface thread. */
#include "mainframe.h"
#include "dialogs/source-properties-dialog.h"
#include "models/source-answers.h"
#include "seams/source-dialogs-seam.h"

#include "source-list-rules.h"
#include "source-params.h"

#include <zub.h>

#include <cstring>

using DataHold = OwnedHandle<zub_data_t, zub_data_release>;

/* Runs a dialog filled with data (consumed); its answer, null when it was not accepted. */
static DataHold RunEditDialog(SourceDialogsSeam &dialogs, const char *dialog, zub_data_t *data)
{
	DataHold filled(data);
	return DataHold(dialogs.EditSourceData(dialog, filled, nullptr));
}

static void EditMediaSource(SourceDialogsSeam &dialogs, zub_source_t *source)
{
	MediaSourceParam param;
	if (!dialogs.ReadMediaSourceParam(source, param))
		return;
	if (param.is_local_file) {
		DataHold answer =
		    RunEditDialog(dialogs, "CWndSourceLocalVideo", LocalVideoDialogData(param));
		if (!answer)
			return;
		FillLocalVideoParam(answer, param);
	} else {
		DataHold answer =
		    RunEditDialog(dialogs, "CWndSourceNetVideo", NetVideoDialogData(param));
		if (!answer)
			return;
		const char *url = zub_data_get_string(answer, "url");
		param.input = url ? url : "";
		param.is_local_file = false;
	}
	dialogs.UpdateMediaSource(source, param);
}

static void EditSlideshow(SourceDialogsSeam &dialogs, zub_source_t *source)
{
	SlideshowParam param;
	if (!dialogs.ReadSlideshowParam(source, param))
		return;
	DataHold answer = RunEditDialog(dialogs, "CWndSourceSlide", SlideshowDialogData(param));
	if (!answer)
		return;
	FillSlideshowParam(answer, param);
	dialogs.UpdateSlideshowSource(source, param);
}

static void EditText(SourceDialogsSeam &dialogs, zub_source_t *source)
{
	TextSourceParam param;
	if (!dialogs.ReadTextSourceParam(source, param))
		return;
	DataHold answer = RunEditDialog(dialogs, "CWndSourceText", TextDialogData(param));
	if (!answer)
		return;
	FillTextParam(answer, param);
	dialogs.UpdateTextSource(source, param);
}

static void EditGameCapture(SourceDialogsSeam &dialogs, zub_source_t *source)
{
	GameCaptureParam param;
	if (!dialogs.ReadGameCaptureParam(source, param))
		return;
	DataHold answer = RunEditDialog(dialogs, "CWndSourceGame", GameCaptureDialogData(param));
	if (!answer)
		return;
	FillGameCaptureParam(answer, param);
	dialogs.UpdateGameCaptureSource(source, param);
}

void CMainFrame::on_editSource(ZUBSource source)
{
	if (!source)
		return;
	SourceDialogsSeam &dialogs = SourceDialogsSeamSlot::Get();
	const char *id = zub_source_get_id(source);
	if (strcmp(id, "dshow_input") == 0) {
		if (QWidget *dialog = dialogs.CreateCameraEditDialog(source)) {
			dialog->setAttribute(Qt::WA_DeleteOnClose);
			dialog->setWindowModality(Qt::NonModal);
			dialog->show();
		}
	} else if (strcmp(id, "ffmpeg_source") == 0) {
		EditMediaSource(dialogs, source);
	} else if (strcmp(id, "slideshow") == 0) {
		EditSlideshow(dialogs, source);
	} else if (strcmp(id, "text_gdiplus") == 0) {
		EditText(dialogs, source);
	} else if (strcmp(id, "game_capture") == 0) {
		EditGameCapture(dialogs, source);
	} else if (sourcelist::SourceEditable(source) && zub_source_configurable(source)) {
		/* Every other kind the list offers to edit (its row has the gear) shows its
		 * settings form; captures and pictures stay without an editor. */
		SourcePropertiesDialog dialog(source, this);
		dialog.exec();
	}
}
