/* The room chat's cost per line: 10,000 mixed lines (viewer messages with emoji codes,
 * coloured messages, gift lines with a picture on disk, entry notices) built with
 * Chat::ChatTools::BuildMessageHtml, appended to the docked chat in batches of 100 (the
 * lines one delivery tick brings in a busy room) with one scroll and one offscreen paint of
 * the chat per batch; beside a plain loop that appends the same lines as HTML to one
 * QTextDocument (keeping the chat's 201 lines) and draws its last screenful per batch, in
 * the same run.  Best of three
 * rounds each; prints lines per second and the ratio.  bench-chat-render [lines]. */
#include "chat-tools.h"
#include "chat-wgt.h"
#include "config-dirs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

using Chat::IMMessage;

static int kLines = 10000;
static const int kBatch = 100;

static std::vector<IMMessage> MixedLines(const QString &giftPicture)
{
	const QStringList &codes = Chat::ChatTools::EmojiCodes();
	std::vector<IMMessage> lines;
	for (int i = 0; i < kLines; ++i) {
		IMMessage item;
		item.nick = QStringLiteral("观众%1").arg(i % 97);
		item.type = QStringLiteral("Message");
		item.fortune = i % 61;
		switch (i % 4) {
		case 0:
			item.style = QStringLiteral("NORMAL_MSG");
			item.text = QStringLiteral("主播好 %1 %2 hello").arg(codes[i % 50], codes[51 + i % 42]);
			break;
		case 1:
			item.style = QStringLiteral("VIDEVEDE_MSG");
			item.text = QStringLiteral("彩色的消息 %1").arg(i);
			item.nick_color = QStringLiteral("33ccff");
			item.is_show_colon = true;
			break;
		case 2:
			item.style = QStringLiteral("PAY_MSG");
			item.gift_id = QStringLiteral("BENCH1");
			item.gift_name = QStringLiteral("玫瑰");
			item.gift_count = i % 9 + 1;
			item.gift_image_url = giftPicture;
			break;
		default:
			item.type = QStringLiteral("EnterRoom");
			item.text = QStringLiteral("观众%1 进入了直播间").arg(i % 97);
			break;
		}
		lines.push_back(item);
	}
	return lines;
}

static double BestSeconds(const std::function<void()> &run)
{
	double best = 1e9;
	for (int round = 0; round < 3; ++round) {
		QElapsedTimer clock;
		clock.start();
		run();
		best = std::min(best, clock.nsecsElapsed() / 1e9);
	}
	return best;
}

int main(int argc, char **argv)
{
	if (argc > 1)
		kLines = std::max(kBatch, atoi(argv[1]) / kBatch * kBatch);
	QTemporaryDir root;
	setenv("TAVI_CONFIG_ROOT", root.path().toUtf8().constData(), 1);
	setenv("QT_QPA_PLATFORM", "offscreen", 0);
	QApplication app(argc, argv);

	const QString picture = QString::fromStdString(GetGiftImageDir() + "BENCH1.png");
	QImage gift(50, 50, QImage::Format_ARGB32);
	gift.fill(QColor(240, 80, 120));
	if (!gift.save(picture)) {
		fprintf(stderr, "cannot write the gift picture %s\n", picture.toUtf8().constData());
		return 1;
	}
	const std::vector<IMMessage> lines = MixedLines(picture);

	std::vector<QString> built;
	const double chatSeconds = BestSeconds([&]() {
		Chat::ChatWgt chat;
		chat.resize(250, 364);
		QImage frame(chat.size(), QImage::Format_ARGB32_Premultiplied);
		built.clear();
		for (int start = 0; start < kLines; start += kBatch) {
			for (int i = start; i < start + kBatch; ++i) {
				IMMessage item = lines[i];
				Chat::ChatTools::get_instance().BuildMessageHtml(1, item, 240, 10);
				built.push_back(item.html);
				chat.AppendMessage(item);
			}
			chat.ScrollToBottom();
			chat.render(&frame);
		}
	});

	const double plainSeconds = BestSeconds([&]() {
		QTextDocument document;
		document.setUndoRedoEnabled(false);
		document.setTextWidth(240);
		QTextCursor cursor(&document);
		QImage frame(240, 308, QImage::Format_ARGB32_Premultiplied);
		for (int start = 0; start < kLines; start += kBatch) {
			for (int i = start; i < start + kBatch; ++i) {
				cursor.movePosition(QTextCursor::End);
				cursor.insertHtml(built[i]);
				cursor.insertBlock();
				/* The chat's 201 lines, so both keep the same amount of text. */
				while (document.blockCount() > 202) {
					QTextCursor first(document.firstBlock());
					first.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
					first.removeSelectedText();
				}
			}
			/* The last screenful, as the scrolled chat shows it. */
			frame.fill(QColor("#26232c"));
			QPainter painter(&frame);
			const qreal top = std::max<qreal>(0, document.size().height() - frame.height());
			painter.translate(0, -top);
			document.drawContents(&painter, QRectF(0, top, 240, frame.height()));
		}
	});

	const double chatRate = kLines / chatSeconds;
	const double plainRate = kLines / plainSeconds;
	printf("chat (build, append, one paint per %d lines): %.0f lines/s\n", kBatch, chatRate);
	printf("plain QTextDocument (append, draw per %d lines): %.0f lines/s\n", kBatch, plainRate);
	printf("ratio chat / plain: %.2f\n", chatRate / plainRate);
	return 0;
}
