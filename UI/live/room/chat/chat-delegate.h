/* Chat::ChatDelegate: lays a chat row's rich text out in one shared document and paints
 * it; rows get no background and no selection highlight. */
#pragma once

#include <QStyledItemDelegate>
#include <QTextDocument>

namespace Chat
{

struct IMMessage;

/* Registers the chat's pictures (emoji, wealth levels, the title button) with the
 * resource system; any number of calls. */
void InitChatResources();

class ChatDelegate : public QStyledItemDelegate
{
      public:
	explicit ChatDelegate(QObject *parent = nullptr);

	/* The row's height at its item width: the row's line laid out in the shared document
	 * (again only when the document holds another line).  A row without a
	 * Chat::IMMessage answers the option's size. */
	QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
	/* Draws the row's line at the row's corner, unclipped.  The line is loaded here too
	 * when the document holds another row's, so each row shows its own line whatever
	 * order the view paints in. */
	void paint(QPainter *painter, const QStyleOptionViewItem &option,
		   const QModelIndex &index) const override;

      private:
	/* Loads item's line into the document unless it holds it already. */
	void Load(const IMMessage &item) const;

	mutable QTextDocument document;
	mutable QString laidOutHtml;
};

} // namespace Chat
