/* The gift banner widget tests' helpers: entries with pictures written by the test, a
 * bounded wait that runs the interface thread's events, and the rows' screenshots kept
 * under artifacts/gift-banners/. */
#pragma once

#include "gift-tray-item.h"
#include "gift-tray-manager.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QTemporaryDir>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "time-scale.h"

namespace bannertest
{

/* A w x h picture of one colour in the test's folder; its path. */
inline std::string Picture(const QString &name, const QColor &colour, int w = 60, int h = 60)
{
	static QTemporaryDir dir;
	QImage image(w, h, QImage::Format_ARGB32);
	image.fill(colour);
	const QString path = dir.filePath(name);
	image.save(path, "PNG");
	return path.toStdString();
}

inline std::shared_ptr<GiftTray> Tray(int weight, const std::string &sender = "s",
				      const std::string &product = "P", int buyTime = 1,
				      int64_t time = 0)
{
	auto tray = std::make_shared<GiftTray>();
	tray->weight = weight;
	tray->taviid = sender;
	tray->nick = sender;
	tray->productId = product;
	tray->buyTime = buyTime;
	tray->time = time;
	tray->text = "sent a gift";
	tray->trayEffect = 3;
	tray->avatar = Picture("head.png", QColor(255, 0, 0));
	tray->giftUrl = Picture("gift.png", QColor(0, 0, 255));
	return tray;
}

/* Runs events until done() holds; false after timeout_ms. */
inline bool WaitFor(const std::function<bool()> &done, int timeout_ms = 10000)
{
	QElapsedTimer clock;
	clock.start();
	while (!done()) {
		if (clock.elapsed() > scaled_ms(timeout_ms))
			return false;
		QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
	}
	return true;
}

/* The widget drawn into a transparent image, as over a window without blending (no
 * window background behind it), kept as artifacts/gift-banners/<name>.png. */
inline QImage Shot(QWidget *widget, const QString &name)
{
	QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
	image.fill(Qt::transparent);
	widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
	if (!name.isEmpty()) {
		QDir().mkpath("artifacts/gift-banners");
		image.save("artifacts/gift-banners/" + name + ".png");
	}
	return image;
}

/* The banner window: each visible row drawn alone at its place (a child's opacity
 * effect is drawn at a wrong offset when its parent is rendered whole). */
inline QImage WindowShot(GiftTrayManager *window, const QString &name)
{
	QImage image(window->size(), QImage::Format_ARGB32_Premultiplied);
	image.fill(Qt::transparent);
	QPainter painter(&image);
	for (int row = 1; row <= 3; ++row)
		if (window->Row(row)->isVisible())
			painter.drawImage(window->Row(row)->geometry().topLeft(),
					  Shot(window->Row(row), QString()));
	painter.end();
	QDir().mkpath("artifacts/gift-banners");
	image.save("artifacts/gift-banners/" + name + ".png");
	return image;
}

} // namespace bannertest
