/* Reading and answering the programs' boxes: see box-reading.h. */
#include "box-reading.h"

#include "peer-process.h"
#include "tavi-message-box.h"
#include "time-scale.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <map>
#include <sstream>
#include <thread>

namespace boxreading
{

namespace
{

/* The mean difference per colour channel of the screenshot's rectangle at (x, y) and the
 * image's pixels inset by inset on every side. */
double Distance(const x11test::xwd_image &shot, int x, int y, const QImage &image, int inset)
{
	if (x < 0 || y < 0 || x + image.width() > (int)shot.width ||
	    y + image.height() > (int)shot.height)
		return std::numeric_limits<double>::max();
	double sum = 0;
	long n = 0;
	for (int j = inset; j < image.height() - inset; j++)
		for (int i = inset; i < image.width() - inset; i++) {
			const uint32_t a = shot.pixels[(size_t)(y + j) * shot.width + x + i];
			const QRgb b = image.pixel(i, j);
			sum += std::abs((int)(a >> 16 & 0xff) - qRed(b)) +
			       std::abs((int)(a >> 8 & 0xff) - qGreen(b)) +
			       std::abs((int)(a & 0xff) - qBlue(b));
			n += 3;
		}
	return n ? sum / n : std::numeric_limits<double>::max();
}

} // namespace

int Closest(const x11test::xwd_image &shot, int x, int y, const std::vector<QImage> &images,
	    int inset)
{
	int best = -1;
	double best_distance = std::numeric_limits<double>::max();
	for (size_t i = 0; i < images.size(); i++) {
		const double d = Distance(shot, x, y, images[i], inset);
		if (d < best_distance) {
			best_distance = d;
			best = (int)i;
		}
	}
	return best_distance < 0.1 ? best : -1;
}

int ReadBox(unsigned long window, const QString &title, const QStringList &texts,
	    const QStringList &buttons, int timeout_ms)
{
	std::vector<QImage> drawn;
	for (const QString &text : texts) {
		TAVIMessageBox box(nullptr, true);
		box.setAttribute(Qt::WA_DontShowOnScreen);
		for (int i = 0; i < buttons.size(); i++)
			box.AddButton(buttons[i], i == 0);
		QImage image;
		QTimer::singleShot(0, &box, [&] {
			image = box.grab().toImage();
			box.done(0);
		});
		box.Exec(title, text);
		drawn.push_back(image);
	}
	/* Read from the whole screen at the box's place, so that a box under another window
	 * reads as nothing. */
	std::map<std::string, int> geometry;
	std::istringstream in(
	    peer::run({"xdotool", "getwindowgeometry", "--shell", std::to_string(window)}, 10000)
		.output);
	for (std::string line; std::getline(in, line);)
		if (line.find('=') != std::string::npos)
			geometry[line.substr(0, line.find('='))] =
			    atoi(line.c_str() + line.find('=') + 1);
	std::vector<QImage> fitting;
	for (const QImage &image : drawn)
		fitting.push_back(image.size() == QSize(geometry["WIDTH"], geometry["HEIGHT"])
				      ? image
				      : QImage(1, 1, QImage::Format_RGB32));
	const auto end =
	    std::chrono::steady_clock::now() + std::chrono::milliseconds(scaled_ms(timeout_ms));
	for (;;) {
		const QImage grabbed =
		    QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(
			QImage::Format_RGB32);
		x11test::xwd_image screen;
		screen.width = (uint32_t)grabbed.width();
		screen.height = (uint32_t)grabbed.height();
		for (int y = 0; y < grabbed.height(); y++)
			for (int x = 0; x < grabbed.width(); x++)
				screen.pixels.push_back(grabbed.pixel(x, y) & 0xffffff);
		/* The shadow band (10 px) and the rounded corners are left out: without a
		 * compositor the band shows black on the screen. */
		const int read = Closest(screen, geometry["X"], geometry["Y"], fitting, 16);
		if (read >= 0 || std::chrono::steady_clock::now() > end)
			return read;
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
	}
}

bool ClickButton(const std::string &display, unsigned long window, uint32_t colour)
{
	x11test::xwd_image shot;
	if (!x11test::screenshot_pixels(display, window, shot))
		return false;
	int left = -1, right = -1, top = -1, bottom = -1;
	for (uint32_t y = 0; y < shot.height; y++)
		for (uint32_t x = 0; x < shot.width; x++)
			if (shot.pixels[(size_t)y * shot.width + x] == colour) {
				left = left < 0 ? (int)x : std::min(left, (int)x);
				right = std::max(right, (int)x);
				top = top < 0 ? (int)y : top;
				bottom = (int)y;
			}
	if (left < 0)
		return false;
	/* Only the first button of the colour: the row's buttons are 100 px wide. */
	right = std::min(right, left + 99);
	return ClickAt(window, (left + right) / 2, (top + bottom) / 2);
}

bool ClickAt(unsigned long window, int x, int y)
{
	return peer::run({"xdotool", "mousemove", "--window", std::to_string(window),
			  std::to_string(x), std::to_string(y), "click", "1", "mousemove", "0",
			  "0"},
			 10000)
	    .ok();
}

} // namespace boxreading
