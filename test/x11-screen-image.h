/* The X server's screen, or a part of it, as a QImage: a root-window grab through
 * x11test::root_pixels, for pixel checks of what a window really shows there. */
#pragma once

#include "x11-test-server.h"

#include <QImage>
#include <QRect>

#include <string>

namespace x11test
{

/* The part rect of display's screen as it shows (a compositor's blend included), cut to
 * the screen; a null image when the grab failed. */
inline QImage screen_part(const std::string &display, const QRect &rect)
{
	xwd_image shot;
	if (display.empty() || !root_pixels(display, shot))
		return QImage();
	const QRect part = rect.intersected(QRect(0, 0, (int)shot.width, (int)shot.height));
	QImage image(part.size(), QImage::Format_RGB32);
	for (int y = 0; y < part.height(); y++)
		for (int x = 0; x < part.width(); x++)
			image.setPixel(x, y,
				       0xFF000000u | shot.pixels[(size_t)(part.y() + y) * shot.width +
								 (size_t)(part.x() + x)]);
	return image;
}

/* The whole of display's screen; a null image when the grab failed. */
inline QImage screen_image(const std::string &display)
{
	return screen_part(display, QRect(0, 0, 1 << 15, 1 << 15));
}

} // namespace x11test
