/* SourceDialogsSeam: what the main window uses of the source editing dialogs: the kind
 * chooser, the camera dialog, the other kinds' dialogs, the parameter
 * records' creators, readers and writers, the camera checks and the region picker.  The
 * default bodies are the null implementation: no dialog, no answer, no source.  The
 * record operations are installed by the source parameter records (SourceParamsSeam,
 * UI/live/sources/params/); the dialog operations by the dialogs that derive from it.
 * Interface thread. */
#pragma once

#include "seam-slot.h"

#include <zub-source.h>

class QRect;
class QWidget;
struct CameraSourceParam;
struct GameCaptureParam;
struct ImageSourceParam;
struct MediaSourceParam;
struct MonitorCaptureParam;
struct SlideshowParam;
struct TextSourceParam;
struct WindowCaptureParam;

class SourceDialogsSeam
{
      public:
	virtual ~SourceDialogsSeam() = default;

	/* ChoseSourceDlg: true with the chosen kind (0 camera ... 8 region) in type. */
	virtual bool ChooseSourceType(QWidget *parent, int &type);
	/* SourceCameraSettingDlg in mode 0 (add) or 1 (edit the existing source): the new
	 * settings ("camera", "resolution") with one reference, null when cancelled. */
	virtual zub_data_t *CameraSourceSettings(int mode, zub_source_t *existing, QWidget *parent);
	/* SourceCameraSettingDlg in edit mode for source (the dialog takes a reference of its
	 * own and applies its changes itself), not shown: the caller shows it modeless.  Null
	 * when there is no dialog. */
	virtual QWidget *CreateCameraEditDialog(zub_source_t *source);
	/* A CWndSource* dialog named by its class ("CWndSourceText", "CWndSourceSlide",
	 * "CWndSourceLocalVideo", "CWndSourceNetVideo", "CWndSourceCapWindows",
	 * "CWndSourceGame"), run modally without a parent: fills it with data (SetSourceData;
	 * null when adding, the dialog then starts empty), and when accepted (exec 1) returns
	 * its answer (GetSourceData) with one reference; null otherwise.  The keys in and out
	 * are those of models/source-answers.h. */
	virtual zub_data_t *EditSourceData(const char *dialog, zub_data_t *data, QWidget *parent);
	/* The records' CreateSource: a new source made from the record (an empty name
	 * becomes the type's unique name), returned with one reference the caller releases;
	 * null when none was made. */
	virtual zub_source_t *CreateCameraSource(CameraSourceParam &param);
	virtual zub_source_t *CreateTextSource(TextSourceParam &param);
	virtual zub_source_t *CreateImageSource(ImageSourceParam &param);
	virtual zub_source_t *CreateSlideshowSource(SlideshowParam &param);
	virtual zub_source_t *CreateMediaSource(MediaSourceParam &param);
	virtual zub_source_t *CreateWindowCaptureSource(WindowCaptureParam &param);
	virtual zub_source_t *CreateMonitorCaptureSource(MonitorCaptureParam &param);
	/* The records read from an existing source and written back into it; false when
	 * nothing was done (the record is then as it was). */
	virtual bool ReadMediaSourceParam(zub_source_t *source, MediaSourceParam &param);
	virtual bool UpdateMediaSource(zub_source_t *source, const MediaSourceParam &param);
	virtual bool ReadTextSourceParam(zub_source_t *source, TextSourceParam &param);
	virtual bool UpdateTextSource(zub_source_t *source, const TextSourceParam &param);
	virtual bool ReadSlideshowParam(zub_source_t *source, SlideshowParam &param);
	virtual bool UpdateSlideshowSource(zub_source_t *source, const SlideshowParam &param);
	virtual bool ReadGameCaptureParam(zub_source_t *source, GameCaptureParam &param);
	virtual bool UpdateGameCaptureSource(zub_source_t *source, const GameCaptureParam &param);
	/* GetUsedCameraDevices: whether a camera source uses the device. */
	virtual bool GetUsedCameraDevices(const char *deviceId);
	/* OpenCameraConfigDialog: the device's own configuration dialog. */
	virtual void OpenCameraConfigDialog(zub_source_t *source);
	/* SnapScreenshot: true with the picked region in rect. */
	virtual bool PickScreenRegion(QRect &rect);
};

using SourceDialogsSeamSlot = SeamSlot<SourceDialogsSeam>;
