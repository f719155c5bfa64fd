/* Adding material from the main window: the chooser's kinds, each kind's dialog or picker,
 * the record made from the answer and created through the source seam, the new item on
 * top of the current scene and the media-log report of the addition.  Interface thread. */
#include "mainframe.h"
#include "models/source-answers.h"
#include "seams/source-dialogs-seam.h"

#include "media-log.h"
#include "source-params.h"
#include "tavi-message-box.h"
#include "wnd-camera-exists.h"

#include <zub.h>

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

#include <ctime>

using DataHold = OwnedHandle<zub_data_t, zub_data_release>;

void CMainFrame::on_sources_manager_add_clicked()
{
	SourceDialogsSeam &dialogs = SourceDialogsSeamSlot::Get();
	int chosen = -1;
	if (!dialogs.ChooseSourceType(this, chosen) || chosen < 0)
		return;
	const unsigned kind = (unsigned)chosen;

	switch (kind) {
	case kKindCamera: {
		if (HasCameraItem()) {
			TAVIMessageBox box(this, true);
			box.AddButton(QString::fromUtf8("确定"), true);
			box.Exec(QString(), QString::fromUtf8("为了保证您的直播画质，无法同时开启2个及以"
							      "上摄像头。如果想要更换摄像头，请删除当前"
							      "摄像头再进行添加。"));
			return;
		}
		DataHold answer(dialogs.CameraSourceSettings(0, nullptr, nullptr));
		if (answer)
			AddSourceOfKind(answer, kind);
		return;
	}
	case kKindImage:
	case kKindScreenCapture:
	case kKindRegionCapture:
		AddSourceOfKind(nullptr, kind);
		return;
	default:
		break;
	}
	if (const char *dialog = SourceKindDialog(kind)) {
		DataHold answer(dialogs.EditSourceData(dialog, nullptr, nullptr));
		if (answer)
			AddSourceOfKind(answer, kind);
	}
}

/* Places a created source (the creation's reference is released here) and reports the
 * addition; a source that found no scene to go into is gone again and not reported. */
void CMainFrame::PlaceNewSource(zub_source_t *source, const AddSourceEvent &event,
				bool fitLarger)
{
	if (!source)
		return;
	const bool placed = AddSourceToScene(source, fitLarger);
	zub_source_release(source);
	if (placed)
		zub_media_log::get_instance().PushEvent(event.name.c_str(), event.text.c_str());
}

QString CMainFrame::ChooseImageFile()
{
	/* The dialog opens a missing folder's parent with the folder's name typed in as the
	 * file to open: without a pictures folder it opens the home folder. */
	QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
	if (!QFileInfo(folder).isDir())
		folder = QDir::homePath();
	/* The texts are Chinese as they stand: the application's translator reads the source
	 * text of tr() as a key in Latin-1, which would garble them. */
	return QFileDialog::getOpenFileName(
	    this, QString::fromUtf8("图片浏览器"), folder,
	    QString::fromUtf8("所有图片(*.bmp *.tga *.png *.jpeg *.jpg *.gif);;所有文件(*.*)"));
}

void CMainFrame::AddSourceOfKind(const zub_data_t *constAnswer, unsigned kind)
{
	SourceDialogsSeam &dialogs = SourceDialogsSeamSlot::Get();
	/* The answer is only read; the settings getters take a non-const object. */
	zub_data_t *answer = const_cast<zub_data_t *>(constAnswer);
	const bool needsAnswer =
	    kind != kKindImage && kind != kKindScreenCapture && kind != kKindRegionCapture;
	if (needsAnswer && !answer)
		return;

	switch (kind) {
	case kKindCamera: {
		CameraSourceParam param;
		FillCameraParam(answer, param);
		if (dialogs.GetUsedCameraDevices(param.device_id.c_str())) {
			CWndCameraExists notice(this);
			notice.exec();
			return;
		}
		PlaceNewSource(dialogs.CreateCameraSource(param), CameraAddedEvent(param));
		return;
	}
	case kKindText: {
		TextSourceParam param;
		param.bk_transparency = 100;
		FillTextParam(answer, param);
		PlaceNewSource(dialogs.CreateTextSource(param), TextAddedEvent(param));
		return;
	}
	case kKindImage: {
		const QString path = ChooseImageFile();
		if (path.isEmpty())
			return;
		ImageSourceParam param;
		param.file = path.toStdString();
		PlaceNewSource(dialogs.CreateImageSource(param), ImageAddedEvent(param.file));
		return;
	}
	case kKindSlideshow: {
		SlideshowParam param;
		FillSlideshowParam(answer, param);
		const AddSourceEvent event = SlideshowAddedEvent(param);
		PlaceNewSource(dialogs.CreateSlideshowSource(param), event);
		return;
	}
	case kKindLocalVideo: {
		MediaSourceParam param;
		FillLocalVideoParam(answer, param);
		PlaceNewSource(dialogs.CreateMediaSource(param), LocalVideoAddedEvent(param));
		return;
	}
	case kKindNetVideo: {
		MediaSourceParam param;
		FillNetVideoParam(answer, (int64_t)time(nullptr), param);
		PlaceNewSource(dialogs.CreateMediaSource(param), NetVideoAddedEvent(param));
		return;
	}
	case kKindWindowCapture: {
		WindowCaptureParam param;
		FillWindowCaptureParam(answer, param);
		PlaceNewSource(dialogs.CreateWindowCaptureSource(param),
			       WindowCaptureAddedEvent(param));
		return;
	}
	case kKindScreenCapture: {
		MonitorCaptureParam param = ScreenCaptureParam();
		PlaceNewSource(dialogs.CreateMonitorCaptureSource(param),
			       MonitorCaptureAddedEvent(param), true);
		return;
	}
	case kKindRegionCapture: {
		QRect rect;
		if (!dialogs.PickScreenRegion(rect))
			return;
		MonitorCaptureParam param =
		    RegionCaptureParam(rect.left(), rect.top(), rect.width(), rect.height());
		/* The region's size is known: only one larger than the canvas is bounded. */
		zub_video_info ovi;
		const bool larger = zub_get_video_info(&ovi) &&
				    (uint32_t(rect.width()) > ovi.base_width ||
				     uint32_t(rect.height()) > ovi.base_height);
		PlaceNewSource(dialogs.CreateMonitorCaptureSource(param),
			       MonitorCaptureAddedEvent(param), larger);
		return;
	}
	default:
		return;
	}
}

struct NewItem {
	zub_source_t *source;
	bool fitLarger;
};

/* Bounds the item by the canvas, scaling it down only when it is larger, so a capture
 * larger than the canvas shows whole inside it and a smaller one keeps its size. */
static void FitLargerIntoCanvas(zub_sceneitem_t *item)
{
	zub_video_info ovi;
	if (!zub_get_video_info(&ovi))
		return;
	zub_transform_info info;
	zub_sceneitem_get_info(item, &info);
	vec2_zero(&info.pos);
	info.alignment = ZUB_ALIGN_LEFT | ZUB_ALIGN_TOP;
	info.bounds_type = ZUB_BOUNDS_MAX_ONLY;
	info.bounds_alignment = ZUB_ALIGN_LEFT | ZUB_ALIGN_TOP;
	vec2_set(&info.bounds, float(ovi.base_width), float(ovi.base_height));
	zub_sceneitem_set_info(item, &info);
}

static void AddVisibleItem(void *data, zub_scene_t *scene)
{
	const NewItem *added = static_cast<const NewItem *>(data);
	zub_sceneitem_t *item = zub_scene_add(scene, added->source);
	if (!item)
		return;
	if (added->fitLarger)
		FitLargerIntoCanvas(item);
	zub_sceneitem_set_visible(item, true);
}

bool CMainFrame::AddSourceToScene(zub_source_t *source, bool fitLarger)
{
	ZUBScene scene;
	{
		std::lock_guard<std::mutex> lock(m_currentSceneMutex);
		scene = m_currentScene;
	}
	if (!scene || !source)
		return false;
	zub_enter_graphics();
	NewItem added = {source, fitLarger};
	zub_scene_atomic_update(scene, AddVisibleItem, &added);
	zub_leave_graphics();
	return true;
}
