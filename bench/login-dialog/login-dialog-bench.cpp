/* How long the login dialog takes from construction to its first paint on a real X server:
 * N times (200 by default) LoginDlg is built, shown and painted once, alternating with a
 * plain QDialog holding the same child widgets with the same texts and places but without
 * style sheets, validators, shadow or timer, and with the same plain dialog made
 * see-through like the login dialog (the ARGB window is a large share of the difference).
 * Prints the median and mean milliseconds of each and the ratios of the medians.
 * Usage: bench-login-dialog [N] */
#include "login-dlg.h"
#include "x11-test-server.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <numeric>
#include <vector>

namespace
{

/* Notes the first paint event a widget gets. */
class PaintWatch : public QObject
{
      public:
	bool painted = false;
	bool eventFilter(QObject *, QEvent *e) override
	{
		if (e->type() == QEvent::Paint)
			painted = true;
		return false;
	}
};

/* The login form's widget tree with nothing but geometry and texts. */
QDialog *PlainDialog()
{
	auto *d = new QDialog(nullptr, Qt::FramelessWindowHint);
	d->setFixedSize(370, 350);
	auto *content = new QWidget(d);
	content->setGeometry(10, 10, 350, 330);
	auto *title = new QWidget(content);
	title->setGeometry(0, 0, 350, 30);
	(new QPushButton(QString::fromUtf8("验证码登录"), title))->setGeometry(12, 2, 90, 26);
	(new QPushButton(title))->setGeometry(320, 2, 26, 26);
	auto *stacked = new QStackedWidget(content);
	stacked->setGeometry(0, 30, 350, 300);
	auto *page = new QWidget(stacked);
	stacked->addWidget(page);
	stacked->addWidget(new QWidget(stacked));
	auto *account = new QLineEdit(page);
	account->setGeometry(35, 50, 280, 40);
	account->setPlaceholderText(QString::fromUtf8("请输入Tavi号"));
	auto *code = new QLineEdit(page);
	code->setGeometry(35, 110, 150, 40);
	code->setPlaceholderText(QString::fromUtf8("请输入验证码"));
	(new QPushButton(QString::fromUtf8("获取验证码"), page))->setGeometry(200, 112, 115, 36);
	auto *countdown = new QLabel(page);
	countdown->setGeometry(200, 112, 115, 36);
	countdown->hide();
	auto *box = new QCheckBox(QString::fromUtf8("自动登录"), page);
	box->setGeometry(40, 160, 100, 20);
	box->setChecked(true);
	(new QLabel(page))->setGeometry(40, 190, 270, 20);
	(new QPushButton(QString::fromUtf8("登     录"), page))->setGeometry(65, 220, 220, 36);
	return d;
}

/* Milliseconds from building the dialog to the end of the event pass that painted it. */
double TimeToFirstPaint(const std::function<QDialog *()> &make)
{
	QElapsedTimer clock;
	clock.start();
	std::unique_ptr<QDialog> dialog(make());
	PaintWatch watch;
	dialog->installEventFilter(&watch);
	dialog->move(100, 100);
	dialog->show();
	while (!watch.painted && clock.elapsed() < 10000)
		QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
	const double ms = clock.nsecsElapsed() / 1e6;
	dialog->removeEventFilter(&watch);
	dialog->hide();
	QApplication::processEvents();
	return watch.painted ? ms : -1;
}

struct Figures {
	double median, mean;
};

Figures Summary(std::vector<double> v)
{
	std::sort(v.begin(), v.end());
	return {v[v.size() / 2], std::accumulate(v.begin(), v.end(), 0.0) / v.size()};
}

} // namespace

int main(int argc, char **argv)
{
	const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 200;
	x11test::xvfb_server server;
	if (!server.start("1024x768x24")) {
		fprintf(stderr, "bench-login-dialog: Xvfb did not start\n");
		return 1;
	}
	setenv("DISPLAY", server.display.c_str(), 1);
	setenv("QT_QPA_PLATFORM", "xcb", 1);
	QApplication app(argc, argv);

	/* One of each first, so fonts, styles and the X connection are warm for both. */
	TimeToFirstPaint([] { return new LoginDlg(nullptr); });
	TimeToFirstPaint(PlainDialog);
	auto see_through = [] {
		QDialog *d = PlainDialog();
		d->setAttribute(Qt::WA_TranslucentBackground);
		return d;
	};
	std::vector<double> ours, plain, translucent;
	for (int i = 0; i < runs; i++) {
		ours.push_back(TimeToFirstPaint([] { return new LoginDlg(nullptr); }));
		plain.push_back(TimeToFirstPaint(PlainDialog));
		translucent.push_back(TimeToFirstPaint(see_through));
		if (ours.back() < 0 || plain.back() < 0 || translucent.back() < 0) {
			fprintf(stderr,
				"bench-login-dialog: a dialog was not painted within 10 s\n");
			return 1;
		}
	}
	const Figures a = Summary(ours), b = Summary(plain), c = Summary(translucent);
	printf("construction to first paint on Xvfb, %d runs each, alternating\n", runs);
	printf("LoginDlg:                         median %.3f ms, mean %.3f ms\n", a.median,
	       a.mean);
	printf("plain QDialog, same widgets:      median %.3f ms, mean %.3f ms\n", b.median,
	       b.mean);
	printf("plain QDialog, see-through:       median %.3f ms, mean %.3f ms\n", c.median,
	       c.mean);
	printf("ratio LoginDlg / plain:            %.2f\n", a.median / b.median);
	printf("ratio LoginDlg / plain see-through: %.2f\n", a.median / c.median);
	return 0;
}
