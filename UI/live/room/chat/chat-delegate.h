/* Chat::ChatDelegate: lays each chat row's rich text out in a document of its own, kept
 * with the row's size until the row's width or the view's font changes, and paints it;
 * rows get no background and no selection highlight. */
#pragma once

#include <QStyledItemDelegate>

#include <memory>

namespace Chat
{

struct IMMessage;

/* Registers the chat's pictures (emoji, wealth levels, the title button) with the
 * resource system; any number of calls. */
void InitChatResources();

class ChatDelegate : public QStyledItemDelegate
{
      public:
	/* Rows whose layouts are kept: more than a chat list holds (201), so scrolling and
	 * new rows never lay a held row out again. */
	static constexpr int kKeptLayouts = 256;

	explicit ChatDelegate(QObject *parent = nullptr);
	~ChatDelegate() override;

	/* The row's laid-out size at its item width (laid out on the first ask, kept after).
	 * A row without a Chat::IMMessage answers the option's size. */
	QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
	/* Draws the row's own laid-out line at the row's corner, unclipped. */
	void paint(QPainter *painter, const QStyleOptionViewItem &option,
		   const QModelIndex &index) const override;

	/* How many row layouts were made so far (each row once while it is kept, again after a
	 * change of its width or font); for tests and benchmarks. */
	int LayoutsMade() const;

      private:
	struct Layouts;
	std::unique_ptr<Layouts> layouts;
};

} // namespace Chat
