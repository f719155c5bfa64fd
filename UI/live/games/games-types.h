/* The value types the games queue passes in signals: one player as a row holds it and one
 * picture to load into a label.  Both are Qt meta types (RegisterGamesMetaTypes), passed by
 * value. */
#pragma once

#include <QMetaType>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace games
{

struct zub_user_card_t {
	int vip = 0;
	int btnEnable = 0;
	int age = 0;
	QString taviid;
	QString name;
	QString avatar;
	QString sex;
	bool teamStatus = false;
	QString ticketsDesc;
	QString vipTicketsDesc;
	QStringList icons;
};

struct zub_image_info_t {
	/* The label that shows the picture; guarded, so a label deleted by a refill reads
	 * null instead of another widget that took its address. */
	QPointer<QWidget> label;
	QString url;
	/* The file name without extension. */
	QString name;
	/* The queue's refill that made the label. */
	quint64 refill = 0;
};

/* Registers both types with Qt's meta type system and loads the games windows' images
 * (once; any later call does nothing).  Interface thread. */
void RegisterGamesMetaTypes();

} // namespace games

Q_DECLARE_METATYPE(games::zub_user_card_t)
Q_DECLARE_METATYPE(games::zub_image_info_t)
