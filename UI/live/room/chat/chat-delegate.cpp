/* The chat rows' painter and the layouts it keeps per row. */
#include "chat-delegate.h"

#include "im-message.h"

#include <QCache>
#include <QFont>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QTextDocument>

/* Q_INIT_RESOURCE names a function of the global namespace. */
static void InitChatQrc()
{
	Q_INIT_RESOURCE(chat);
}

namespace Chat
{

void InitChatResources()
{
	InitChatQrc();
}

namespace
{

constexpr int kItemRole = Qt::UserRole + 1;

/* The row's item, or false when the row carries none. */
bool ReadItem(const QModelIndex &index, IMMessage &item)
{
	if (!index.isValid())
		return false;
	const QVariant data = index.data(kItemRole);
	if (!data.isValid() || data.isNull() || !data.canConvert<IMMessage>())
		return false;
	item = data.value<IMMessage>();
	return true;
}

/* What a row's layout depends on.  Rows with the same line, width and font share one
 * layout: it would come out the same. */
struct LayoutKey {
	QString html;
	int width;
	QFont font;

	bool operator==(const LayoutKey &other) const
	{
		return width == other.width && font == other.font && html == other.html;
	}
};

uint qHash(const LayoutKey &key, uint seed = 0)
{
	return ::qHash(key.html, seed) ^ ::qHash(key.font, seed) ^ uint(key.width);
}

/* A row's document.  Its pictures (emoji, wealth badges, gift pictures) are decoded once
 * for all rows and shared: each row decoding its own copies would hold up to 92 emoji
 * pictures per row, in every row of both chats. */
class RowDocument : public QTextDocument
{
      protected:
	QVariant loadResource(int type, const QUrl &name) override
	{
		if (type != QTextDocument::ImageResource)
			return QTextDocument::loadResource(type, name);
		const QString key = QStringLiteral("chat-row:") + name.toString();
		QPixmap picture;
		if (!QPixmapCache::find(key, &picture)) {
			/* The chat's resources and files on disk, which the rich-text engine would
			 * otherwise read again for each document. */
			const QString file = name.scheme() == QLatin1String("qrc")
						 ? QLatin1Char(':') + name.path()
					     : name.isLocalFile() ? name.toLocalFile()
								  : name.toString();
			if (!picture.load(file))
				return QTextDocument::loadResource(type, name);
			QPixmapCache::insert(key, picture);
		}
		addResource(type, name, picture);
		return picture;
	}
};

struct RowLayout {
	RowDocument document;
	QSize size;
};

} // namespace

struct ChatDelegate::Layouts {
	QCache<LayoutKey, RowLayout> kept{kKeptLayouts};
	int made = 0;

	/* The item's layout in font, made and kept when it is not kept yet. */
	RowLayout *Of(const IMMessage &item, const QFont &font)
	{
		LayoutKey key{item.html, item.item_size.width(), font};
		if (RowLayout *layout = kept.object(key))
			return layout;
		auto *layout = new RowLayout;
		QTextDocument &document = layout->document;
		document.setDefaultFont(font);
		document.setHtml(item.html);
		document.setIndentWidth(item.item_size.width());
		/* Laid out once, at the row's width: a fit to the text's own width first would be
		 * thrown away by this. */
		document.setTextWidth(item.item_size.width());
		const QSizeF size = document.size();
		layout->size = QSize(int(size.width()), int(size.height()));
		++made;
		kept.insert(std::move(key), layout);
		return layout;
	}
};

ChatDelegate::ChatDelegate(QObject *parent)
    : QStyledItemDelegate(parent), layouts(std::make_unique<Layouts>())
{
	InitChatResources();
}

ChatDelegate::~ChatDelegate() = default;

int ChatDelegate::LayoutsMade() const
{
	return layouts->made;
}

QSize ChatDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
	IMMessage item;
	if (!ReadItem(index, item) || item.html.isEmpty())
		return option.rect.size();
	return layouts->Of(item, option.font)->size;
}

void ChatDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
			 const QModelIndex &index) const
{
	IMMessage item;
	if (!ReadItem(index, item) || item.html.isEmpty())
		return;
	RowLayout *layout = layouts->Of(item, option.font);
	painter->save();
	painter->translate(option.rect.topLeft());
	layout->document.drawContents(painter);
	painter->restore();
}

} // namespace Chat
