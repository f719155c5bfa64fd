/* SourceDialogsSeam: what the main window uses of the source editing dialogs (subsystem
 * 24): the kind chooser, the camera dialog, the other kinds' dialogs, the media
 * playlist record's reader and writer, the camera checks and the region picker.  The
 * default bodies are the null implementation: no dialog, no answer.  Interface thread. */
#pragma once

#include "seam-slot.h"

#include <zub-source.h>

class QRect;
class QWidget;
struct MediaSourceParam;

class SourceDialogsSeam
{
      public:
	virtual ~SourceDialogsSeam() = default;

	/* ChoseSourceDlg: true with the chosen kind (0 camera ... 8 region) in type. */
	virtual bool ChooseSourceType(QWidget *parent, int &type);
	/* SourceCameraSettingDlg in mode 0 (add) or 1 (edit the existing source): the new
	 * settings ("camera", "resolution") with one reference, null when cancelled. */
	virtual zub_data_t *CameraSourceSettings(int mode, zub_source_t *existing, QWidget *parent);
	/* A CWndSource* dialog named by its class ("CWndSourceText", ...): fills it with
	 * data, and when accepted returns its answer with one reference; null otherwise. */
	virtual zub_data_t *EditSourceData(const char *dialog, zub_data_t *data, QWidget *parent);
	/* The media source's playlist record, read and written back; false when nothing
	 * was done. */
	virtual bool ReadMediaSourceParam(zub_source_t *source, MediaSourceParam &param);
	virtual bool UpdateMediaSource(zub_source_t *source, const MediaSourceParam &param);
	/* GetUsedCameraDevices: whether a camera source uses the device. */
	virtual bool GetUsedCameraDevices(const char *deviceId);
	/* OpenCameraConfigDialog: the device's own configuration dialog. */
	virtual void OpenCameraConfigDialog(zub_source_t *source);
	/* SnapScreenshot: true with the picked region in rect. */
	virtual bool PickScreenRegion(QRect &rect);
};

using SourceDialogsSeamSlot = SeamSlot<SourceDialogsSeam>;
