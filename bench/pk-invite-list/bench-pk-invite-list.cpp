/* bench-pk-invite-list [rounds]: the invitation dialog's ShowList of a 500-host category
 * (the first list creates the pool's rows, each later one reuses them) painted into an
 * image, beside a plain QListWidget cleared, filled with the same 500 names and subtitles
 * and painted, in the same run on the offscreen platform.  Every host's head image is in
 * the head-image cache, so nothing is downloaded.  Prints milliseconds per list (first,
 * then the median of the repeats) and the ratios. */
#include "config-dirs.h"
#include "pk-invite-dlg.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QListWidget>
#include <QScrollArea>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{

constexpr int kHosts = 500;

std::list<PK_UserItem> MakeHosts()
{
	std::list<PK_UserItem> hosts;
	for (int i = 0; i < kHosts; i++) {
		PK_UserItem host;
		host.taviid = std::to_string(300000 + i);
		host.roomid = std::to_string(500000 + i);
		host.type = i % 6 - 1;
		host.nickname = "host number " + std::to_string(i);
		host.desc = "friend since " + std::to_string(2000 + i % 20);
		host.avatar = host.taviid;
		hosts.push_back(host);
	}
	return hosts;
}

/* Paints the widget (and so every row in it) into an image. */
void Paint(QWidget *widget)
{
	QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
	widget->render(&image);
}

double Median(std::vector<double> v)
{
	std::sort(v.begin(), v.end());
	return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
	const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
	setenv("QT_QPA_PLATFORM", "offscreen", 1);
	QTemporaryDir root;
	setenv("TAVI_CONFIG_ROOT", root.path().toUtf8().constData(), 1);
	QApplication app(argc, argv);

	const std::list<PK_UserItem> hosts = MakeHosts();
	const QString heads = QString::fromStdString(GetHeadImageDir());
	QDir().mkpath(heads);
	QImage head(64, 64, QImage::Format_RGB32);
	for (const PK_UserItem &host : hosts) {
		head.fill(QColor::fromHsv(std::stoi(host.taviid) % 360, 160, 200));
		head.save(heads + "/" + QString::fromStdString(host.taviid) + ".jpg");
	}

	PKInviteFriendDlg dialog(nullptr);
	QWidget *list = dialog.findChild<QScrollArea *>("scroll_area_friends_list")->widget();
	QElapsedTimer clock;
	clock.start();
	dialog.ShowList(hosts, 1);
	app.processEvents();
	Paint(list);
	const double dialogFirst = clock.nsecsElapsed() / 1e6;

	QListWidget plain;
	plain.resize(250, 149);
	std::vector<double> dialogRepeat, plainRepeat;
	double plainFirst = 0;
	for (int round = 0; round <= rounds; round++) {
		clock.restart();
		plain.clear();
		for (const PK_UserItem &host : hosts)
			plain.addItem(QString::fromStdString(host.nickname + "\n" + host.desc));
		app.processEvents();
		plain.resize(250, 42 * kHosts);
		Paint(&plain);
		const double ms = clock.nsecsElapsed() / 1e6;
		if (round == 0)
			plainFirst = ms;
		else
			plainRepeat.push_back(ms);
		if (round == 0)
			continue;
		clock.restart();
		dialog.ShowList(hosts, 1);
		app.processEvents();
		Paint(list);
		dialogRepeat.push_back(clock.nsecsElapsed() / 1e6);
	}
	const double dr = Median(dialogRepeat), pr = Median(plainRepeat);
	printf("invitation category of %d hosts, painted (ms):\n", kHosts);
	printf("  first list   dialog %8.2f   QListWidget %8.2f   ratio %.2f\n", dialogFirst,
	       plainFirst, dialogFirst / plainFirst);
	printf("  repeated     dialog %8.2f   QListWidget %8.2f   ratio %.2f (median of %d)\n", dr,
	       pr, dr / pr, rounds);
	printf("  rows in the pool: %zu\n", dialog.RowPool().size());
	return 0;
}
