/* Paint cost of a dark message box (shadow, title, three content lines, two buttons):
 * 1,000 renders of the widget tree into an image, beside a plain QPainter loop drawing the
 * same outlines, rounded rectangles and texts into the same image, in the same run.  Best
 * of three rounds each; prints milliseconds per paint and the ratio. */
#include "tavi-message-box.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

static const int kPaints = 1000;

static double best_ms_per_paint(const std::function<void()> &paint)
{
	double best = 1e9;
	for (int round = 0; round < 3; round++) {
		QElapsedTimer clock;
		clock.start();
		for (int i = 0; i < kPaints; i++)
			paint();
		best = std::min(best, clock.nsecsElapsed() / 1e6 / kPaints);
	}
	return best;
}

/* The same figures drawn directly: ten shadow outlines, the face, the title, three lines
 * and two pill buttons with their texts. */
static void plain_paint(QImage &image, const QStringList &lines)
{
	image.fill(Qt::transparent);
	QPainter p(&image);
	p.setRenderHint(QPainter::Antialiasing);
	const int W = image.width(), H = image.height();
	for (int i = 0; i < 10; i++) {
		int inset = 10 - i;
		QPainterPath path;
		path.addRoundedRect(inset, inset, W - 2 * inset, H - 2 * inset, 6 + i, 6 + i);
		p.setPen(QColor(0, 0, 0, std::max(0, (int)(150 - 50 * std::sqrt((double)i)))));
		p.drawPath(path);
	}
	p.setPen(Qt::NoPen);
	p.setBrush(QColor("#342d3d"));
	p.drawRoundedRect(10, 10, W - 20, H - 20, 6, 6);
	QFont title("Microsoft YaHei");
	title.setPixelSize(14);
	title.setWeight(QFont::DemiBold);
	p.setFont(title);
	p.setPen(Qt::white);
	p.drawText(QRect(30, 30, W - 60, 20), Qt::AlignCenter, QString::fromUtf8("提示"));
	QFont content("Microsoft YaHei UI");
	content.setPixelSize(12);
	p.setFont(content);
	p.setPen(QColor("#85818a"));
	for (int i = 0; i < lines.size(); i++)
		p.drawText(QPoint(31, 80 + 18 * i), lines[i]);
	const QColor faces[] = {QColor("#524c59"), QColor("#f32a79")};
	const QString texts[] = {QString::fromUtf8("取消"), QString::fromUtf8("确认")};
	for (int b = 0; b < 2; b++) {
		QRect r(30 + b * 106, H - 66, 100, 36);
		p.setPen(Qt::NoPen);
		p.setBrush(faces[b]);
		p.drawRoundedRect(r, 18, 18);
		p.setPen(b ? Qt::white : QColor("#b9b7bc"));
		p.drawText(r, Qt::AlignCenter, texts[b]);
	}
}

int main(int argc, char **argv)
{
	setenv("QT_QPA_PLATFORM", "offscreen", 0);
	QApplication app(argc, argv);

	TAVIMessageBox box(nullptr, true);
	box.AddButton(QString::fromUtf8("取消"), false);
	box.AddButton(QString::fromUtf8("确认"), true);
	const QString text =
	    QString::fromUtf8("直播间连接已断开，推流已经停止。请检查网络后选择结束直播，"
			      "或者尝试重连。");
	double widget_ms = 0, plain_ms = 0;
	int lines = 0;
	QSize size;
	QTimer::singleShot(0, [&]() {
		QLabel *content = box.findChild<QLabel *>("content_lb");
		lines = content->text().split('\n').size();
		size = box.size();
		QImage image(size, QImage::Format_ARGB32_Premultiplied);
		widget_ms = best_ms_per_paint([&]() {
			image.fill(Qt::transparent);
			box.render(&image);
		});
		QStringList text_lines = content->text().split('\n');
		plain_ms = best_ms_per_paint([&]() { plain_paint(image, text_lines); });
		box.close();
	});
	box.Exec(QString::fromUtf8("提示"), text);

	printf("message box %dx%d, %d content lines, %d paints per round, best of 3\n",
	       size.width(), size.height(), lines, kPaints);
	printf("TAVIMessageBox render: %.3f ms per paint\n", widget_ms);
	printf("plain QPainter loop:   %.3f ms per paint\n", plain_ms);
	printf("ratio (box / plain):   %.2f\n", plain_ms > 0 ? widget_ms / plain_ms : 0.0);
	return 0;
}
