/* Shared by the window kit's tests: log lines captured from the library's hook, a short
 * time scale, and reading pixels of a widget rendered over a known background. */
#pragma once

#include "live-log.h"
#include "window-kit-hooks.h"

#include <QImage>
#include <QWidget>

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

} // namespace kittest
