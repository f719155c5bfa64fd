/* The docked chat's cost per received line on the interface thread: each line appended,
 * scrolled to and painted (the list kept at its 201 rows), for ordinary lines and for
 * emoji-rich lines (40 codes each); beside the same lines as strings ("nick: text") in a
 * plain QListView over a QStringListModel kept at 201 rows, appended, scrolled to and
 * painted the same way, once as it comes (one line per row) and once with word wrap (the
 * whole line shown, as the chat shows it), in the same run.  The lines' rich text is built
 * beforehand, as the main window's pump thread does.  Best of three rounds each; prints
 * microseconds per line and the ratios.  bench-chat-view-lines [lines], default 200. */
#include "chat-tools.h"
#include "chat-wgt.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QStringListModel>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

using Chat::IMMessage;

namespace
{

int lineCount = 200;
constexpr int kRows = 201;

std::vector<IMMessage> Lines(bool emojiRich)
{
	const QStringList &codes = Chat::ChatTools::EmojiCodes();
	std::vector<IMMessage> lines;
	for (int i = 0; i < lineCount + kRows; ++i) {
		IMMessage item;
		item.nick = QStringLiteral("观众%1").arg(i % 97);
		item.type = QStringLiteral("Message");
		item.style = QStringLiteral("NORMAL_MSG");
		item.fortune = i % 61;
		if (emojiRich) {
			for (int k = 0; k < 40; ++k)
				item.text += codes[(i + k * 7) % codes.size()];
		} else {
			item.text = QStringLiteral("主播好 %1 hello %2").arg(codes[i % 50]).arg(i);
		}
		Chat::ChatTools::get_instance().BuildMessageHtml(1, item, 240, 10);
		lines.push_back(item);
	}
	return lines;
}

/* Shows window and lets the window system place it. */
void Show(QWidget &window)
{
	window.show();
	for (int i = 0; i < 10; ++i)
		QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

double BestMicrosPerLine(const std::function<void()> &run)
{
	double best = 1e18;
	for (int round = 0; round < 3; ++round) {
		QElapsedTimer clock;
		clock.start();
		run();
		best = std::min(best, clock.nsecsElapsed() / 1e3 / lineCount);
	}
	return best;
}

/* Appends, scrolls to and paints each line after the first 201, which fill the list. */
double ChatMicros(const std::vector<IMMessage> &lines)
{
	return BestMicrosPerLine([&]() {
		Chat::ChatWgt chat;
		Show(chat);
		for (int i = 0; i < kRows; ++i)
			chat.AppendMessage(lines[i]);
		chat.ScrollToBottom();
		chat.ListView()->viewport()->grab();
		for (int i = kRows; i < int(lines.size()); ++i) {
			chat.AppendMessage(lines[i]);
			chat.ScrollToBottom();
			chat.ListView()->viewport()->grab();
		}
	});
}

double PlainMicros(const std::vector<IMMessage> &lines, bool wordWrap)
{
	std::vector<QString> texts;
	for (const IMMessage &item : lines)
		texts.push_back(item.nick + QStringLiteral(": ") + item.text);
	return BestMicrosPerLine([&]() {
		QStringListModel model;
		QListView view;
		view.setModel(&model);
		view.setWordWrap(wordWrap);
		view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
		view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
		view.setResizeMode(QListView::Adjust);
		view.resize(240, 308);
		Show(view);
		auto append = [&](const QString &text) {
			if (model.rowCount() >= kRows)
				model.removeRow(0);
			const int row = model.rowCount();
			model.insertRow(row);
			model.setData(model.index(row), text);
		};
		for (int i = 0; i < kRows; ++i)
			append(texts[i]);
		view.setCurrentIndex(model.index(model.rowCount() - 1));
		view.viewport()->grab();
		for (int i = kRows; i < int(texts.size()); ++i) {
			append(texts[i]);
			view.setCurrentIndex(model.index(model.rowCount() - 1));
			view.viewport()->grab();
		}
	});
}

} // namespace

int main(int argc, char **argv)
{
	if (argc > 1)
		lineCount = std::max(10, atoi(argv[1]));
	setenv("QT_QPA_PLATFORM", "offscreen", 0);
	QApplication app(argc, argv);

	for (bool emojiRich : {false, true}) {
		const std::vector<IMMessage> lines = Lines(emojiRich);
		const double chat = ChatMicros(lines);
		const double plain = PlainMicros(lines, false);
		const double wrapped = PlainMicros(lines, true);
		const char *kind = emojiRich ? "emoji-rich lines (40 codes)" : "ordinary lines";
		printf("%s, %d lines after 201:\n", kind, lineCount);
		printf("  chat view (append, scroll, paint):       %9.1f us per line\n", chat);
		printf("  plain QListView of strings (the same):   %9.1f us per line\n", plain);
		printf("  the same with word wrap:                 %9.1f us per line\n", wrapped);
		printf("  ratio chat / plain: %.2f; chat / plain with word wrap: %.2f\n",
		       chat / plain, chat / wrapped);
	}
	return 0;
}
