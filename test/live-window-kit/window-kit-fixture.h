/* Shared by the window kit's tests: log lines captured from the library's hook, a short
 * time scale, and reading pixels of a widget drawn over a known background (rendered
 * offscreen or read from the screen): the shadow's outline alphas and the arrows. */
#pragma once

#include "live-log.h"
#include "window-kit-hooks.h"

#include <QImage>
#include <QWidget>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace kittest
{

inline std::vector<std::pair<int, std::string>> &log_lines()
{
	static std::vector<std::pair<int, std::string>> lines;
	return lines;
}

inline void capture_log(int level, const char *format, va_list args)
{
	char line[1024];
	vsnprintf(line, sizeof(line), format, args);
	log_lines().emplace_back(level, line);
}

inline void start_log_capture()
{
	log_lines().clear();
	SetLiveLogHandler(capture_log);
}

/* The widget drawn over an opaque background of colour. */
inline QImage render_over(QWidget *w, QColor background)
{
	QImage image(w->size(), QImage::Format_ARGB32);
	image.fill(background);
	w->render(&image, QPoint(), QRegion(),
		  QWidget::DrawWindowBackground | QWidget::DrawChildren);
	return image;
}

/* Outline alphas read back from pixels of a box over white, row y, the box's left edge at
 * column left.  Each 1-px outline on whole coordinates covers half of the pixel on either
 * side, so pixel k (from the left edge) holds half of outline k and half of outline k + 1;
 * walking inwards from the innermost outline recovers each alpha (innermost first). */
inline std::vector<int> outline_alphas(const QImage &image, int n, int y, int left = 0)
{
	std::vector<double> alpha(n + 2, 0.0);
	for (int k = n; k >= 0; k--) {
		double p = (255 - qRed(image.pixel(left + k, y))) / 255.0;
		double outer_half = alpha[k + 1] / 2;
		alpha[k] = 2 * (1 - (1 - p) / (1 - outer_half));
	}
	std::vector<int> from_inside;
	for (int k = n; k >= 1; k--)
		from_inside.push_back((int)std::lround(alpha[k] * 255));
	return from_inside;
}

/* The pixel at the centre of rect is the arrows' face colour. */
inline bool arrow_at(const QImage &image, const QRect &rect)
{
	QRgb c = image.pixel(rect.center());
	return qRed(c) == 0x34 && qGreen(c) == 0x2d && qBlue(c) == 0x3d;
}

} // namespace kittest
