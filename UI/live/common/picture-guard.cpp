/* The picture downloads' limits (picture-guard.h). */
#include "picture-guard.h"

#include <QBuffer>
#include <QImageReader>
#include <QNetworkReply>

bool IsPictureUrlAllowed(const QUrl &url)
{
	return url.isValid() && url.scheme().compare("https", Qt::CaseInsensitive) == 0 &&
	       !url.host().isEmpty();
}

void LimitPictureReply(QNetworkReply *reply)
{
	/* Checked at every arrival: the progress signal is throttled and would let far more
	 * pile up between two reports. */
	const auto check = [reply] {
		const qint64 declared =
		    reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
		if (reply->bytesAvailable() > kPictureMaxBytes || declared > kPictureMaxBytes)
			reply->abort();
	};
	QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, check);
	QObject::connect(reply, &QNetworkReply::readyRead, reply, check);
}

bool PictureSizeAllowed(const QSize &size)
{
	return size.width() > 0 && size.height() > 0 && size.width() <= kPictureMaxSide &&
	       size.height() <= kPictureMaxSide &&
	       qint64(size.width()) * size.height() <= kPictureMaxPixels;
}

/* The reader finds the format from the content: a downloaded file's name is no guide. */
static bool ReaderAllowed(QImageReader &reader)
{
	const QSize size = reader.size();
	return !size.isValid() || PictureSizeAllowed(size);
}

bool PictureHeaderAllowed(const QByteArray &bytes)
{
	QBuffer buffer;
	buffer.setData(bytes);
	buffer.open(QIODevice::ReadOnly);
	QImageReader reader(&buffer);
	return ReaderAllowed(reader);
}

bool PictureFileAllowed(const QString &path)
{
	QImageReader reader(path);
	reader.setDecideFormatFromContent(true);
	return ReaderAllowed(reader);
}

QImage ReadShownPicture(const QString &path, const QSize &shown)
{
	QImageReader reader(path);
	reader.setDecideFormatFromContent(true);
	const QSize size = reader.size();
	if (!size.isValid() || !PictureSizeAllowed(size))
		return QImage();
	if (shown.isValid() && !shown.isEmpty() &&
	    (size.width() > shown.width() || size.height() > shown.height()))
		reader.setScaledSize(
		    size.scaled(shown, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
	/* A format that cannot scale while decoding is scaled by the reader right after. */
	return reader.read();
}
