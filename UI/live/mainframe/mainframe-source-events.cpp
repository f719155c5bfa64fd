/* The core's source signals in CMainFrame: creation (the camera's filter watch, the
 * media listener, new scenes), removal, activation (the camera's beauty filter, audio
 * controls), deactivation and renaming, and the media play lists that advance when a
 * media source stops.  The handlers run on whichever thread raised the signal; only the
 * filter watch, the media listener, the beauty filter and the log lines are done there,
 * the rest is requested from the interface thread by name. */
#include "mainframe.h"
#include "seams/beauty-seam.h"
#include "seams/seam-log.h"
#include "seams/source-dialogs-seam.h"

#include "media-source-param.h"

#include <util/base.h>

#include <QCoreApplication>
#include <QDebug>
#include <QThread>

#include <cstring>

static const char *const kCameraId = "dshow_input";
static const char *const kBeautyFilterId = "beauty_effect_filter";
/* The level of the source events' lines. */
static const int kEventLevel = 250;

static zub_source_t *SourceOf(calldata_t *params)
{
	return static_cast<zub_source_t *>(calldata_ptr(params, "source"));
}

static bool IsSceneSource(const zub_source_t *source)
{
	return zub_scene_from_source(source) != nullptr;
}

static bool HasAudio(const zub_source_t *source)
{
	return (zub_source_get_output_flags(source) & ZUB_SOURCE_AUDIO) != 0;
}

void CMainFrame::InvokeLaterSlot(const char *slot, const char *signature, const char *part,
				 const ZUBSource &source, Qt::ConnectionType type)
{
	if (metaObject()->indexOfMethod(signature) < 0) {
		LogSeamWait(slot, part);
		return;
	}
	if (source)
		QMetaObject::invokeMethod(this, slot, type, Q_ARG(ZUBSource, source));
	else
		QMetaObject::invokeMethod(this, slot, type);
}

void CMainFrame::OnSourceCreate(void *data, calldata_t *params)
{
	CMainFrame *window = static_cast<CMainFrame *>(data);
	zub_source_t *source = SourceOf(params);
	qDebug() << "============== SourceCreated:" << zub_source_get_name(source);

	const char *id = zub_source_get_id(source);
	if (strcmp(id, kCameraId) == 0) {
		signal_handler_t *handler = zub_source_get_signal_handler(source);
		window->m_cameraFilterAdd.Connect(handler, "filter_add", OnCameraFilterAdd, window);
		window->m_cameraFilterRemove.Connect(handler, "filter_remove", OnCameraFilterRemove,
						     window);
	} else if (strcmp(id, "ffmpeg_source") == 0) {
		window->SetMediaPlayerListener(source);
	}

	if (!IsSceneSource(source))
		return;
	/* A creating thread waits until the scene is listed, so whatever it does with the
	 * scene next finds it there. */
	const bool onInterfaceThread = QThread::currentThread() == qApp->thread();
	QMetaObject::invokeMethod(
	    window, "AddScene",
	    onInterfaceThread ? Qt::DirectConnection : Qt::BlockingQueuedConnection,
	    Q_ARG(ZUBSource, ZUBSource::Ref(source)));
}

void CMainFrame::OnSourceRemove(void *data, calldata_t *params)
{
	zub_source_t *source = SourceOf(params);
	blog(kEventLevel, "SourceRemoved:%s", zub_source_get_name(source));
	if (IsSceneSource(source))
		QMetaObject::invokeMethod(static_cast<CMainFrame *>(data), "RemoveScene",
					  Qt::AutoConnection, Q_ARG(ZUBSource, ZUBSource::Ref(source)));
}

/* Makes filter (may be null) the watched beauty filter. */
static void HoldBeautyFilter(std::mutex &mutex, zub_weak_source_t *&held, zub_source_t *filter)
{
	zub_weak_source_t *weak = filter ? zub_source_get_weak_source(filter) : nullptr;
	std::lock_guard<std::mutex> lock(mutex);
	zub_weak_source_release(held);
	held = weak;
}

void CMainFrame::OnSourceActivate(void *data, calldata_t *params)
{
	CMainFrame *window = static_cast<CMainFrame *>(data);
	zub_source_t *source = SourceOf(params);
	blog(kEventLevel, "SourceActivated:%s", zub_source_get_name(source));

	if (strcmp(zub_source_get_id(source), kCameraId) == 0) {
		const char *display = zub_source_get_display_name(kBeautyFilterId);
		ZUBSource filter(display ? zub_source_get_filter_by_name(source, display) : nullptr);
		HoldBeautyFilter(window->m_beautyFilterMutex, window->m_beautyFilter, filter);
		if (!filter && !display) {
			/* A source of an unregistered type would be an empty shell in the
			 * camera's chain: the type's absence is the creation's failure. */
			blog(LOG_WARNING, "CMainFrame: filter type '%s' is not registered, camera '%s' "
					  "has no beauty filter",
			     kBeautyFilterId, zub_source_get_name(source));
		} else if (!filter) {
			ZUBSource created(zub_source_create(kBeautyFilterId, display, nullptr, nullptr));
			if (created) {
				blog(LOG_INFO, "User added filter '%s' (%s) to source '%s'", display,
				     kCameraId, zub_source_get_name(source));
				zub_source_filter_add(source, created);
				HoldBeautyFilter(window->m_beautyFilterMutex, window->m_beautyFilter,
						 created);
			}
		}
		BeautySeamSlot::Get().LoadEngine();
	}

	if (HasAudio(source))
		window->InvokeLaterSlot("ActivateAudioSource", "ActivateAudioSource(ZUBSource)",
					"audio sources and volume sliders", ZUBSource::Ref(source),
					Qt::AutoConnection);
}

void CMainFrame::OnSourceDeactivate(void *data, calldata_t *params)
{
	zub_source_t *source = SourceOf(params);
	qDebug() << "============== SourceDeactivated:" << zub_source_get_name(source);
	if (HasAudio(source))
		static_cast<CMainFrame *>(data)->InvokeLaterSlot(
		    "DeactivateAudioSource", "DeactivateAudioSource(ZUBSource)",
		    "audio sources and volume sliders", ZUBSource::Ref(source), Qt::AutoConnection);
}

void CMainFrame::OnSourceRename(void *data, calldata_t *params)
{
	zub_source_t *source = SourceOf(params);
	const char *newName = calldata_string(params, "new_name");
	const char *prevName = calldata_string(params, "prev_name");
	qDebug() << "============== SourceRenamed:" << prevName << ",NewName:" << newName;
	QMetaObject::invokeMethod(static_cast<CMainFrame *>(data), "RenameSources",
				  Qt::AutoConnection, Q_ARG(ZUBSource, ZUBSource::Ref(source)),
				  Q_ARG(QString, QString::fromUtf8(newName)),
				  Q_ARG(QString, QString::fromUtf8(prevName)));
	blog(LOG_INFO, "Source '%s' renamed to '%s'", prevName, newName);
}

void CMainFrame::OnCameraFilterAdd(void *, calldata_t *)
{
	BeautySeamSlot::Get().LoadEngine();
}

void CMainFrame::OnCameraFilterRemove(void *data, calldata_t *params)
{
	CMainFrame *window = static_cast<CMainFrame *>(data);
	zub_source_t *filter = static_cast<zub_source_t *>(calldata_ptr(params, "filter"));
	if (filter && strcmp(zub_source_get_id(filter), kBeautyFilterId) == 0)
		HoldBeautyFilter(window->m_beautyFilterMutex, window->m_beautyFilter, nullptr);
}

ZUBSource CMainFrame::GetBeautyFilter() const
{
	std::lock_guard<std::mutex> lock(m_beautyFilterMutex);
	return ZUBSource(zub_weak_source_get_source(m_beautyFilter));
}

void CMainFrame::SetMediaPlayerListener(const zub_source_t *source)
{
	signal_handler_t *handler = zub_source_get_signal_handler(source);
	auto stopped = std::make_shared<ZUBSignal>(handler, "media_stopped", OnMediaStop, this);
	auto ended = std::make_shared<ZUBSignal>(handler, "media_ended", OnMediaStop, this);
	std::lock_guard<std::mutex> lock(m_signalMutex);
	m_signalConnections.push_back(std::move(stopped));
	m_signalConnections.push_back(std::move(ended));
}

void CMainFrame::OnMediaStop(void *data, calldata_t *params)
{
	if (zub_source_t *source = SourceOf(params))
		QMetaObject::invokeMethod(static_cast<CMainFrame *>(data), "MediaStopped",
					  Qt::AutoConnection, Q_ARG(ZUBSource, ZUBSource::Ref(source)));
}

void CMainFrame::MediaStopped(ZUBSource source)
{
	SourceDialogsSeam &dialogs = SourceDialogsSeamSlot::Get();
	MediaSourceParam param;
	/* Without the source dialogs the record cannot be read: the play list stays (the
	 * seam says so in the log). */
	if (!dialogs.ReadMediaSourceParam(source, param))
		return;
	param.index = NextPlayListIndex(param);
	/* The address read is the one written back, or a network video would lose it at
	 * its first stop. */
	if (!param.is_local_file)
		param.input = param.url;
	dialogs.UpdateMediaSource(source, param);
}
