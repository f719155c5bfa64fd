/* What the picture downloads take from outside: an https URL with a host (never file://,
 * qrc: or plain http), a body of at most kPictureMaxBytes, and a picture whose header
 * claims at most kPictureMaxSide pixels a side and kPictureMaxPixels in all, checked before
 * anything stores or decodes it; and the one way such a picture is decoded: at the size it
 * is shown.  Any thread. */
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QUrl>

class QIODevice;
class QNetworkReply;

/* Far above any avatar, gift or card picture. */
constexpr qint64 kPictureMaxBytes = 32 << 20;
constexpr int kPictureMaxSide = 8192;
/* 64 MiB once decoded (four bytes a pixel). */
constexpr qint64 kPictureMaxPixels = qint64(4096) * 4096;

/* True for an https URL with a host. */
bool IsPictureUrlAllowed(const QUrl &url);

/* Bounds reply: it is aborted (finishing with an error) as soon as its declared length or
 * the body it holds is longer than kPictureMaxBytes, so it never holds more than that and
 * one network read.  Call right after the request is issued, on the reply's thread. */
void LimitPictureReply(QNetworkReply *reply);

/* True when a picture of size fits both limits (sides and pixel count). */
bool PictureSizeAllowed(const QSize &size);

/* False when the picture header of the bytes (or of the file at path) claims a size that
 * PictureSizeAllowed refuses; true otherwise, also when the header gives no size (such a
 * file is kept, but ReadShownPicture never decodes it).  Only the header is read. */
bool PictureHeaderAllowed(const QByteArray &bytes);
bool PictureFileAllowed(const QString &path);

/* The picture of the file at path decoded to fit shown (aspect kept, never larger than
 * the picture itself; an empty shown: its own size), asking the decoder for that size so
 * that a large picture is never held whole where the format can scale while decoding.  A
 * null image when the file is not a picture, its header gives no size or one that
 * PictureSizeAllowed refuses, or decoding fails. */
QImage ReadShownPicture(const QString &path, const QSize &shown);
