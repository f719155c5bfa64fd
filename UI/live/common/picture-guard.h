/* What the picture downloads take from outside: an https URL with a host (never file://,
 * qrc: or plain http), a body of at most kPictureMaxBytes, and a picture whose header
 * claims at most kPictureMaxSide pixels a side, checked before anything decodes it.
 * Any thread. */
#pragma once

#include <QByteArray>
#include <QUrl>

class QNetworkReply;

/* Far above any avatar, gift or card picture. */
constexpr qint64 kPictureMaxBytes = 32 << 20;
constexpr int kPictureMaxSide = 8192;

/* True for an https URL with a host. */
bool IsPictureUrlAllowed(const QUrl &url);

/* Bounds reply: it is aborted (finishing with an error) as soon as its declared length or
 * the body it holds is longer than kPictureMaxBytes, so it never holds more than that and
 * one network read.  Call right after the request is issued, on the reply's thread. */
void LimitPictureReply(QNetworkReply *reply);

/* False when the bytes' picture header claims more than kPictureMaxSide pixels on a side;
 * true otherwise, also when the header gives no size (decoding then decides). */
bool PictureHeaderAllowed(const QByteArray &bytes);
