/* Chat::ChatTools: writes the rich text of one chat line for a chat list (a viewer's
 * message, a coloured message, a gift line with the gift's picture, an entry notice),
 * with the emoji codes of a message turned into their pictures and the sender's wealth
 * level as a leading icon.  Every text of the line is shown as typed: it is escaped
 * before it goes into the markup. */
#pragma once

#include "im-message.h"
#include "singleton.h"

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

	/* The emoji codes in picture order: entry i is the picture tvem<i>; entry 50, "[]",
	 * has none and is never replaced. */
	static const QStringList &EmojiCodes();

      private:
	ChatTools() = default;

	QString NormalMessage(const IMMessage &item, int fontSize);
	QString ReplaceEmoji(const QString &escapedText, int fontSize);

	/* Filled on the first emoji replacement. */
	QStringList emojiTable;
};

} // namespace Chat
