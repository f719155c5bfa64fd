/* Chat::ChatTools: writes the rich text of one chat line for a chat list (a viewer's
 * message, a coloured message, a gift line with the gift's picture, an entry notice),
 * with the emoji codes of a message turned into their pictures and the sender's wealth
 * level as a leading icon.  Every text of the line is shown as typed: it is escaped
 * before it goes into the markup.  What one line may cost the chat to lay out is bounded:
 * the texts shown and the pictures made of emoji codes are capped (the item keeps its
 * whole texts). */
#pragma once

#include "im-message.h"
#include "singleton.h"

#include <QHash>
#include <QObject>
#include <QStringList>

namespace Chat
{

class ChatTools : public QObject, public Singleton<ChatTools>
{
	Q_OBJECT
	friend class Singleton<ChatTools>;

      public:
	/* The list a line is built for: the docked chat or the floating chat.  It does not
	 * change the line. */
	enum Target { kDockedChat = 1, kFloatingChat = 2 };

	/* Sets item.html to the line of the item's kind for a list of width pixels at
	 * fontSize points (empty for a kind that is not shown: the caller drops the item)
	 * and item.item_size to (width, 0).  A gift line needs its picture on disk and
	 * fetches it on the calling thread when it is missing (empty when it cannot).  One
	 * thread at a time (the main window's chat pump). */
	void BuildMessageHtml(int target, IMMessage &item, int width, int fontSize);

	/* The line of item at fontSize points, as BuildMessageHtml stores it. */
	QString MessageHtml(const IMMessage &item, int fontSize);

	/* A line built here (MessageHtml) with each of its text spans at fontSize points;
	 * pictures and texts stay as they are.  No fetch: any thread. */
	static QString ResizedLine(const QString &html, int fontSize);

	/* The emoji codes in picture order: entry i is the picture tvem<i>; entry 50, "[]",
	 * has none and is never replaced. */
	static const QStringList &EmojiCodes();

	/* The caps of what one line shows, far above what an ordinary room sends (the
	 * studio's own input takes 40 characters): a text (message or notice) shows at most
	 * kShownTextChars UTF-16 units, a nickname or gift name kShownNameChars, each cut one
	 * followed by "…"; at most kEmojiPicturesPerLine codes become pictures, later ones
	 * stay as typed.  A line past them would freeze the interface thread while it is
	 * laid out. */
	static constexpr int kShownTextChars = 1000;
	static constexpr int kShownNameChars = 64;
	static constexpr int kEmojiPicturesPerLine = 100;

      private:
	ChatTools() = default;

	QString NormalMessage(const IMMessage &item, int fontSize);
	QString ReplaceEmoji(const QString &escapedText, int fontSize);

	/* Each code that becomes a picture and its picture's number; filled on the first
	 * emoji replacement. */
	QHash<QString, int> emojiTable;
	int longestCode = 0;
};

} // namespace Chat
