/* bench-audience-list [updates]: the audience co-hosting dialog's UpdateLinkList over a
 * series of link updates of 100 users each (users join, leave and move between the linked
 * and the waiting list), beside a plain QListWidget that is cleared and refilled per update
 * with the same rows (picture label, name label, tool button), in the same run on the
 * offscreen platform.  Each update is followed by the event loop, so deferred deletions
 * and layouts count.  Prints milliseconds per update for both and the ratio. */
#include "lianmai-audience.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QToolButton>

#include <cstdio>
#include <cstdlib>
#include <random>

namespace
{

constexpr int kUsers = 100;
constexpr int kPool = 160;

/* Updates of kUsers users drawn from a pool: each step a few leave, a few join, a few move
 * between the two lists. */
std::vector<VideoLink> MakeUpdates(int count)
{
	std::mt19937 random(7);
	std::vector<int> present(kPool, -1); /* -1 absent, 0 waiting, 1 linked */
	for (int i = 0; i < kUsers; i++)
		present[i] = i < 20 ? 1 : 0;
	std::vector<VideoLink> updates;
	for (int n = 0; n < count; n++) {
		for (int change = 0; change < 6; change++) {
			std::vector<int> in, out;
			for (int i = 0; i < kPool; i++)
				(present[i] >= 0 ? in : out).push_back(i);
			const int leaving = in[random() % in.size()];
			const int joining = out[random() % out.size()];
			present[joining] = present[leaving];
			present[leaving] = -1;
			const int moving = in[random() % in.size()];
			if (present[moving] >= 0)
				present[moving] = 1 - present[moving];
		}
		VideoLink links;
		for (int i = 0; i < kPool; i++) {
			if (present[i] < 0)
				continue;
			LinkItem user;
			user.taviid = std::to_string(100000 + i);
			user.agora_taviid = std::to_string(900000 + i);
			user.nickname = "user " + std::to_string(i);
			user.avatar = "/nonexistent/" + user.taviid + ".jpg";
			(present[i] ? links.linked : links.wait).push_back(user);
		}
		updates.push_back(links);
	}
	return updates;
}

void AddPlainRow(QListWidget &list, const LinkItem &user, bool linked)
{
	auto *row = new QWidget;
	row->setFixedSize(440, 30);
	auto *picture = new QLabel(row);
	picture->setFixedSize(30, 30);
	picture->setPixmap(QPixmap(QString::fromStdString(user.avatar)));
	auto *name = new QLabel(QString::fromStdString(user.nickname), row);
	name->setFixedSize(400, 20);
	auto *button = new QToolButton(row);
	button->setFixedSize(50, 25);
	button->setText(QString::fromUtf8(linked ? "断开" : "接受"));
	auto *layout = new QHBoxLayout(row);
	layout->setContentsMargins(20, 0, 28, 0);
	layout->addWidget(picture);
	layout->addWidget(name);
	layout->addStretch();
	layout->addWidget(button);
	auto *entry = new QListWidgetItem(&list);
	entry->setSizeHint(row->size());
	list.setItemWidget(entry, row);
}

void Settle()
{
	QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
	QApplication::processEvents();
}

template <typename F> double MsPerUpdate(const std::vector<VideoLink> &updates, F &&apply)
{
	QElapsedTimer clock;
	clock.start();
	for (const VideoLink &links : updates) {
		apply(links);
		Settle();
	}
	return clock.nsecsElapsed() / 1e6 / updates.size();
}

} // namespace

int main(int argc, char **argv)
{
	setenv("QT_QPA_PLATFORM", "offscreen", 1);
	QApplication app(argc, argv);
	const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 500;
	const std::vector<VideoLink> updates = MakeUpdates(count);

	lianmai::CDlgLianmaiAudience dialog;
	dialog.show();
	QListWidget plain;
	plain.resize(440, 300);
	plain.show();
	Settle();

	const double dialogMs =
	    MsPerUpdate(updates, [&](const VideoLink &links) { dialog.UpdateLinkList(links); });
	const double plainMs = MsPerUpdate(updates, [&](const VideoLink &links) {
		plain.clear();
		for (const LinkItem &user : links.linked)
			AddPlainRow(plain, user, true);
		for (const LinkItem &user : links.wait)
			AddPlainRow(plain, user, false);
	});
	printf("UpdateLinkList, %d updates of %d users: %.3f ms per update\n", count, kUsers,
	       dialogMs);
	printf("plain QListWidget cleared and refilled: %.3f ms per update\n", plainMs);
	printf("ratio (dialog / plain list): %.2f\n", plainMs > 0 ? dialogMs / plainMs : 0.0);
	return 0;
}
