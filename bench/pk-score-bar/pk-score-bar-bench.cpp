/* CPU cost of the score bar's split animation: 100 one-second animations between two
 * splits, each stepped at the display's refresh (60 frames a second) with the score bar's
 * widget tree rendered into an image per frame, beside a plain QPainter loop that paints the same
 * two gradient rectangles and the two score texts at the same widths into the same image, in the
 * same run.  Prints process CPU milliseconds per animated second and the ratio. */
#include "pk-bottom-wgt.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPropertyAnimation>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <vector>

static const int kAnimations = 100;
static const int kFramesPerSecond = 60;

static double cpu_ms()
{
	timespec t;
	clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
	return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static double cpu_ms_per_second(const std::function<void(int)> &one_animation)
{
	const double start = cpu_ms();
	for (int i = 0; i < kAnimations; i++)
		one_animation(i);
	return (cpu_ms() - start) / kAnimations;
}

static void plain_paint(QImage &image, int split, const QString &left, const QString &right)
{
	image.fill(Qt::transparent);
	QPainter p(&image);
	const int w = image.width();
	QLinearGradient red(0, 0, split, 0);
	red.setColorAt(0, QColor("#ff0b38"));
	red.setColorAt(1, QColor("#ff4d79"));
	p.fillRect(QRect(0, 0, split, 24), red);
	QLinearGradient blue(split, 0, w, 0);
	blue.setColorAt(0, QColor("#03c1fc"));
	blue.setColorAt(1, QColor("#318dff"));
	p.fillRect(QRect(split, 0, w - split, 24), blue);
	QFont font("Microsoft YaHei");
	font.setPixelSize(16);
	font.setWeight(QFont::Medium);
	p.setFont(font);
	p.setPen(QColor(255, 255, 255, 204));
	p.drawText(QRect(26, 1, split - 36, 22), Qt::AlignLeft | Qt::AlignVCenter, left);
	p.drawText(QRect(split + 10, 1, w - split - 36, 22), Qt::AlignRight | Qt::AlignVCenter,
		   right);
}

int main(int argc, char **argv)
{
	setenv("QT_QPA_PLATFORM", "offscreen", 0);
	QApplication app(argc, argv);

	PKMainUIBottomWgt bar;
	bar.resize(760, 95);
	bar.show();
	auto *animation = bar.findChild<QPropertyAnimation *>();
	/* The score bar proper: the two parts with their stars and numbers. */
	QWidget *score_bar = bar.findChild<QWidget *>("top");
	QImage image(score_bar->size(), QImage::Format_ARGB32_Premultiplied);
	const int frames = kFramesPerSecond;
	const uint64_t scores[2][2] = {{1, 99}, {99, 1}};
	std::vector<std::vector<int>> widths(kAnimations);

	/* The animation is stepped by its own clock position, so each run draws exactly the
	 * frames a 60 Hz display would show; each frame renders the score bar's widget tree. */
	const double bar_ms = cpu_ms_per_second([&](int i) {
		bar.SetScores(scores[i % 2][0], scores[i % 2][1]);
		animation->pause();
		for (int f = 0; f <= frames; f++) {
			animation->setCurrentTime(f * 1000 / frames);
			widths[i].push_back(bar.StarWidth());
			image.fill(Qt::transparent);
			score_bar->render(&image);
		}
		animation->stop();
	});
	/* The plain loop paints the widths the bar went through. */
	const double plain_ms = cpu_ms_per_second([&](int i) {
		const QString left = QString::number(scores[i % 2][0]);
		const QString right = QString::number(scores[i % 2][1]);
		for (int w : widths[i])
			plain_paint(image, w, left, right);
	});

	printf("score bar %dx%d, %d animations of 1000 ms at %d frames a second\n",
	       score_bar->width(), score_bar->height(), kAnimations, kFramesPerSecond);
	printf("PKMainUIBottomWgt animation: %.3f CPU ms per animated second\n", bar_ms);
	printf("plain QPainter loop:         %.3f CPU ms per animated second\n", plain_ms);
	printf("ratio (bar / plain):         %.2f\n", plain_ms > 0 ? bar_ms / plain_ms : 0.0);
	return 0;
}
