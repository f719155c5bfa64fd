/* The beauty panel's paint beside a plain QPainter loop: the panel (BeautySetWgt on the
 * shipped configuration) rendered into an image of its size, 500 times on each of its four
 * pages; then, for each page, a loop drawing the same number of circles with their
 * pictures, sliders and texts with QPainter into an image of the same size; milliseconds
 * per paint and the ratio, in the same run.
 *
 *   bench-beauty-panel-paint [paints]       (default 500) */
#include "beauty-common-chose-btn.h"
#include "beauty-set-wgt.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{

double now_ms()
{
	using namespace std::chrono;
	return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

/* What a page shows, counted from its visible widgets. */
struct PageContent {
	std::vector<QImage> pictures; /* one per visible choice button */
	int sliders = 0;
	std::vector<QString> texts;
};

PageContent Count(QWidget *page)
{
	PageContent content;
	for (auto *button : page->findChildren<BeautyCommonChoseBtn *>())
		if (button->isVisibleTo(page))
			content.pictures.push_back(
			    QImage(QDir::currentPath() + "/beauty_res" + button->icon()));
	for (auto *slider : page->findChildren<QSlider *>())
		content.sliders += slider->isVisibleTo(page);
	for (auto *label : page->findChildren<QLabel *>())
		if (label->isVisibleTo(page))
			content.texts.push_back(label->text());
	return content;
}

void PaintPlain(QImage &image, const PageContent &content)
{
	image.fill(QColor(0x26, 0x23, 0x2c));
	QPainter painter(&image);
	painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
	int i = 0;
	for (const QImage &picture : content.pictures) {
		const QRect cell(11 + (i % 4) * 56, 80 + (i / 4) * 74, 50, 50);
		painter.setPen(QPen(QColor(38, 35, 44), 0));
		painter.setBrush(QColor(243, 42, 121, 204));
		painter.drawEllipse(cell);
		painter.drawImage(cell.adjusted(4, 4, -4, -4), picture);
		i++;
	}
	for (int s = 0; s < content.sliders; s++) {
		painter.fillRect(67, 60 + s * 30, 139, 4, Qt::gray);
		painter.setBrush(QColor(243, 42, 121));
		painter.drawEllipse(QPoint(120, 62 + s * 30), 10, 10);
	}
	painter.setPen(QColor(233, 233, 234));
	int y = 20;
	for (const QString &text : content.texts)
		painter.drawText(10, y += 12, text);
}

} // namespace

int main(int argc, char **argv)
{
	const int paints = argc > 1 ? std::max(1, atoi(argv[1])) : 500;
	setenv("QT_QPA_PLATFORM", "offscreen", 1);
	char tmpl[] = "/tmp/tavi-bench-panel-XXXXXX";
	if (!mkdtemp(tmpl))
		return 1;
	setenv("TAVI_CONFIG_ROOT", tmpl, 1);
	QApplication app(argc, argv);
	/* The choice buttons find their pictures below the current folder. */
	QDir::setCurrent(QCoreApplication::applicationDirPath());

	BeautySetWgt panel;
	panel.resize(240, 741);
	panel.show();
	QApplication::processEvents();
	QImage image(panel.size(), QImage::Format_ARGB32_Premultiplied);
	const char *types[] = {"btn_beauty", "btn_filter", "btn_beauty_makeup",
			       "btn_style_makeup"};
	double oursTotal = 0, plainTotal = 0;
	for (const char *type : types) {
		panel.findChild<QPushButton *>(type)->click();
		QApplication::processEvents();
		const PageContent content =
		    Count(panel.findChild<QStackedWidget *>()->currentWidget());
		double start = now_ms();
		for (int i = 0; i < paints; i++)
			panel.render(&image);
		const double ours = (now_ms() - start) / paints;
		start = now_ms();
		for (int i = 0; i < paints; i++)
			PaintPlain(image, content);
		const double plain = (now_ms() - start) / paints;
		printf("%-18s %2zu pictures, %d sliders, %2zu texts: panel %.3f ms, plain %.3f ms per "
		       "paint (ratio %.2f)\n",
		       type, content.pictures.size(), content.sliders, content.texts.size(), ours,
		       plain, plain > 0 ? ours / plain : 0.0);
		oursTotal += ours;
		plainTotal += plain;
	}
	printf("all pages: panel %.3f ms, plain QPainter %.3f ms per paint\n", oursTotal / 4,
	       plainTotal / 4);
	printf("ratio (panel / plain): %.2f\n", plainTotal > 0 ? oursTotal / plainTotal : 0.0);
	QDir(tmpl).removeRecursively();
	return 0;
}
