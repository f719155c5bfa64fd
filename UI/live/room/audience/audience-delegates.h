/* The row painters of the two audience lists (OnlinesV2::Delegate, ContributionV2::Delegate):
 * every row 230 x 40 with the head picture, the nickname, the gender badge and, in the
 * middle and at the right, the viewer's badges and text or the wealth level and the
 * contribution.  A left double-click on a row asks for the viewer's card.  The places of
 * the parts are widget-free functions below.  Interface thread. */
#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStyledItemDelegate>

namespace UsersInfos
{

/* The places of badge icons of these natural sizes in an online row: drawn at half size
 * from x 65, 5 px apart, centred in y 20..40, stopping before one would pass x 230. */
QList<QRect> BadgeIconPlaces(const QList<QSize> &natural);
/* The wealth level picture of fortune (0..60), else empty. */
QString FortuneIcon(int fortune);
/* The unit drawn after a score: the row's unit, "星光" when it has none. */
QString ScoreUnitText(const QString &unit);

/* What both row painters share: every row 230 x 40, and the card request of a left
 * double-click on a valid row (the row's account id from TaviId); every event then goes
 * to the base delegate, whose answer is returned. */
class RowDelegate : public QStyledItemDelegate
{
      public:
	using QStyledItemDelegate::QStyledItemDelegate;
	QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
	bool editorEvent(QEvent *event, QAbstractItemModel *model,
			 const QStyleOptionViewItem &option, const QModelIndex &index) override;

      protected:
	virtual QString TaviId(const QModelIndex &index) const = 0;
};

} // namespace UsersInfos

namespace OnlinesV2
{

class Delegate : public UsersInfos::RowDelegate
{
	Q_OBJECT

      public:
	explicit Delegate(QObject *parent = nullptr);
	void paint(QPainter *painter, const QStyleOptionViewItem &option,
		   const QModelIndex &index) const override;

      protected:
	QString TaviId(const QModelIndex &index) const override;
};

} // namespace OnlinesV2

namespace ContributionV2
{

class Delegate : public UsersInfos::RowDelegate
{
	Q_OBJECT

      public:
	explicit Delegate(QObject *parent = nullptr);
	void paint(QPainter *painter, const QStyleOptionViewItem &option,
		   const QModelIndex &index) const override;

      protected:
	QString TaviId(const QModelIndex &index) const override;
};

} // namespace ContributionV2
