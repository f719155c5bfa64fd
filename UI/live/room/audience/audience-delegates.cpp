/* Painting the audience rows and asking for a viewer's card. */
#include "audience-delegates.h"

#include "audience-card-requests.h"
#include "audience-records.h"
#include "common-tools.h"

#include <QFontMetrics>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

namespace UsersInfos
{

namespace
{

// Paints the rows of two audience lists, the online viewers and the contributors, with shared
// helpers for the nickname, the gender mark and the text. Each delegate reads its own Data record
// from the model under kRoleRecord and draws in coordinates relative to the row's top left corner.
// A double-click is handled in the shared RowDelegate, which gets the viewer's id from the
// delegate's TaviId and passes it to CardRequests.
constexpr int kRowWidth = 230;
// The models must store their record under this same role; a mismatch would give the delegates an
// empty default record.
constexpr int kRoleRecord = Qt::UserRole + 1;

QFont YaHei(int pixels, int weight = QFont::Normal)
{
	QFont font(QStringLiteral("Microsoft YaHei"));
	font.setPixelSize(pixels);
	font.setWeight(weight);
	return font;
}

void DrawText(QPainter *painter, const QRect &rect, const QString &text, const QFont &font,
	      const QColor &colour)
{
	painter->setFont(font);
	painter->setPen(colour);
	painter->drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
}

void DrawNickname(QPainter *painter, const QRect &rect, int elideWidth, const QString &nick)
{
	const QFont font = YaHei(12);
	// Measured with the same font that draws the text; with another font the elided text could be
	// cut off or end too early.
	const QString shown = QFontMetrics(font).elidedText(nick, Qt::ElideRight, elideWidth);
	DrawText(painter, rect, shown, font, QColor(0x7c, 0x7b, 0x80));
}

void DrawGender(QPainter *painter, const QString &sex)
{
	// Anything other than "M", an empty text included, is drawn as female.
	const bool male = sex == QLatin1String("M");
	painter->save();
	painter->setRenderHint(QPainter::Antialiasing);
	painter->setPen(Qt::NoPen);
	painter->setBrush(male ? QColor(0x4c, 0xd3, 0xea) : QColor(0xff, 0x79, 0xb8));
	// The 14 pixel disc at (46, 22) leaves a 2 pixel rim around the 10 pixel icon at (48, 24).
	// Save and restore keep the missing pen and the brush from reaching later drawing.
	painter->drawEllipse(QRect(46, 22, 14, 14));
	painter->restore();
	const QImage icon(male ? QStringLiteral(":/res/images/UI/icon-list-Gender-male.png")
			       : QStringLiteral(":/res/images/UI/icon-list-Gender-Female.png"));
	if (!icon.isNull())
		painter->drawImage(QRect(48, 24, 10, 10), icon);
}

// Leaves the painter saved and moved to the row, so each paint that calls it must end with
// restore().
void BeginRow(QPainter *painter, const QStyleOptionViewItem &option)
{
	painter->save();
	painter->translate(option.rect.topLeft());
	painter->setRenderHint(QPainter::TextAntialiasing);
	painter->setRenderHint(QPainter::SmoothPixmapTransform);
}

} // namespace

// Icons are drawn at half size, centred in the 20 pixel band below the nickname, 5 pixels apart.
// Five icons of 60x30 become 30x15 at y 22, with x 65, 100, 135 and 170; the fifth would end at
// 235, past 230, and is left out.
QList<QRect> BadgeIconPlaces(const QList<QSize> &natural)
{
	QList<QRect> places;
	int x = 65;
	for (const QSize &size : natural) {
		const int w = size.width() / 2;
		const int h = size.height() / 2;
		// Stops at the first icon that does not fit, even if a later one is narrower, so place i
		// belongs to icon i.
		if (x + w > kRowWidth)
			break;
		places << QRect(x, 20 + (20 - h) / 2, w, h);
		x += w + 5;
	}
	return places;
}

QString FortuneIcon(int fortune)
{
	// Levels 0 to 60 have a picture path, both ends included; others give an empty text, which
	// paint treats as no picture.
	if (fortune < 0 || fortune > 60)
		return QString();
	return QStringLiteral(":/rich_level/images/rich-level/%1.png").arg(fortune);
}

QString ScoreUnitText(const QString &unit)
{
	return unit.isEmpty() ? QStringLiteral("星光") : unit;
}

QSize RowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
	return QSize(kRowWidth, 40);
}

// The base class still gets the event after the card is asked for, so its own handling is
// unchanged.
bool RowDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
			      const QStyleOptionViewItem &option, const QModelIndex &index)
{
	if (event->type() == QEvent::MouseButtonDblClick && index.isValid() &&
	    static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
		CardRequests::get_instance().Ask(TaviId(index));
	return QStyledItemDelegate::editorEvent(event, model, option, index);
}

} // namespace UsersInfos

namespace OnlinesV2
{

Delegate::Delegate(QObject *parent) : UsersInfos::RowDelegate(parent) {}

void Delegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
		     const QModelIndex &index) const
{
	if (!index.isValid())
		return;
	const Data row = index.data(UsersInfos::kRoleRecord).value<Data>();
	UsersInfos::BeginRow(painter, option);
	if (!row.headPath.isEmpty())
		painter->drawPixmap(4, 4, CommonTools::CirclePixmap(row.headPath, 32));
	UsersInfos::DrawNickname(painter, QRect(46, 2, 130, 18), 130, row.nickname);
	UsersInfos::DrawGender(painter, row.sex);
	QList<QImage> icons;
	QList<QSize> sizes;
	for (const QString &path : row.icons) {
		icons << QImage(path);
		// An image that failed to load adds an empty size, which keeps both lists in step.
		sizes << icons.last().size();
	}
	const QList<QRect> places = UsersInfos::BadgeIconPlaces(sizes);
	// Runs over places and not icons, because icons without room have no place.
	for (int i = 0; i < places.size(); i++)
		if (!icons[i].isNull())
			painter->drawImage(places[i], icons[i]);
	if (!row.fans_gototext.isEmpty())
		UsersInfos::DrawText(painter, QRect(180, 2, 50, 18), row.fans_gototext,
				     UsersInfos::YaHei(13, 63), QColor(0x7c, 0x7b, 0x80));
	painter->restore();
}

QString Delegate::TaviId(const QModelIndex &index) const
{
	return index.data(UsersInfos::kRoleRecord).value<Data>().taviid;
}

} // namespace OnlinesV2

namespace ContributionV2
{

Delegate::Delegate(QObject *parent) : UsersInfos::RowDelegate(parent) {}

void Delegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
		     const QModelIndex &index) const
{
	if (!index.isValid())
		return;
	const Data row = index.data(UsersInfos::kRoleRecord).value<Data>();
	UsersInfos::BeginRow(painter, option);
	if (!row.headPath.isEmpty())
		painter->drawPixmap(5, 4,
				    CommonTools::RoundedRectPixmap(row.headPath, QSize(32, 32), 16));
	UsersInfos::DrawNickname(painter, QRect(46, 4, 100, 16), 100, row.nickname);
	UsersInfos::DrawGender(painter, row.sex);
	const QString level = UsersInfos::FortuneIcon(row.fortune);
	const QImage levelImage = level.isEmpty() ? QImage() : QImage(level);
	// Also covers a picture that failed to load; the row is then painted without a level.
	if (!levelImage.isNull())
		painter->drawImage(QRect(65, 22, 30, 14), levelImage);
	// Hides the score and its unit together.
	if (!row.hideScore) {
		const QColor grey(0x7c, 0x7b, 0x80);
		UsersInfos::DrawText(painter, QRect(160, 11, 40, 18), row.score_str,
				     UsersInfos::YaHei(12), grey);
		UsersInfos::DrawText(painter, QRect(200, 11, 60, 18),
				     UsersInfos::ScoreUnitText(row.score_unit),
				     UsersInfos::YaHei(12), grey);
	}
	painter->restore();
}

QString Delegate::TaviId(const QModelIndex &index) const
{
	return index.data(UsersInfos::kRoleRecord).value<Data>().taviid;
}

} // namespace ContributionV2
