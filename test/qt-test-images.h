/* Pictures for Qt tests: an image file's bytes in one colour (what a test stores on the
 * stand-in's image host), and a window's pixels from the X server as a QImage (black
 * where nothing was read). */
#pragma once

#include "x11-test-server.h"

#include <QBuffer>
#include <QColor>
#include <QImage>

#include <cstdlib>
#include <string>

inline std::string EncodedImage(QColor colour, int side = 100, const char *format = "PNG")
{
	QImage image(side, side, QImage::Format_ARGB32);
	image.fill(colour);
	QByteArray bytes;
	QBuffer buffer(&bytes);
	buffer.open(QIODevice::WriteOnly);
	image.save(&buffer, format);
	return bytes.toStdString();
}

/* The window's pixels on the display of DISPLAY; a null image when it could not be read. */
inline QImage WindowPixels(unsigned long window)
{
	x11test::xwd_image shot;
	if (!x11test::screenshot_pixels(getenv("DISPLAY"), window, shot))
		return QImage();
	QImage image(int(shot.width), int(shot.height), QImage::Format_RGB32);
	for (uint32_t y = 0; y < shot.height; y++)
		for (uint32_t x = 0; x < shot.width; x++)
			image.setPixel(int(x), int(y), 0xff000000 | shot.pixels[y * shot.width + x]);
	return image;
}
