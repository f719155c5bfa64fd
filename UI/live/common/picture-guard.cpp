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

bool PictureHeaderAllowed(const QByteArray &bytes)
{
	QBuffer buffer;
	buffer.setData(bytes);
	buffer.open(QIODevice::ReadOnly);
	QImageReader reader(&buffer);
	const QSize size = reader.size();
	return !size.isValid() || (size.width() <= kPictureMaxSide && size.height() <= kPictureMaxSide);
}
