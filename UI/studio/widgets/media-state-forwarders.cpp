/* The media-state forwarders: they only post the slot call. */
#include "media-state-forwarders.h"

#include <QMetaObject>
#include <QObject>

void ForwardMediaPlaying(void *data, calldata_t *)
{
	QMetaObject::invokeMethod(static_cast<QObject *>(data), "SetPlayingState");
}

void ForwardMediaPaused(void *data, calldata_t *)
{
	QMetaObject::invokeMethod(static_cast<QObject *>(data), "SetPausedState");
}
