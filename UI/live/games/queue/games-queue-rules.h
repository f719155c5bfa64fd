/* The queue window's rules without widgets: a player record read into a card, the action
 * button's look by btnEnable and teamStatus, the pictures that may be fetched, the icon's
 * ".png" path and the summary's texts.  Any thread. */
#pragma once

#include "games-types.h"

#include <zub-data.h>

#include <QString>

namespace games
{

/* The card of a player record (missing texts read as empty, numbers as 0). */
zub_user_card_t ReadUserCard(zub_data_t *record);

/* The action button of a row. */
struct ButtonLook {
	QString text;  /* "结束开黑" when teamed, else "游戏资料" */
	QString style; /* pink gradient (teamed), teal (waiting, enabled), grey (disabled) */
	bool clickable;
};
ButtonLook RowButtonLook(bool btnEnable, bool teamStatus);

/* The age badge's background: "#4cd3ea" for "M", "#ff79b8" for anything else. */
QString AgeBadgeColour(const QString &sex);

/* True when url may be fetched as a picture: https on the service's image host (the
 * endpoint settings' image base: same host and port). */
bool IsServicePictureUrl(const QString &url);

/* The path of a badge icon once renamed: only a ".jpg" suffix becomes ".png" (folder
 * names keep their "jpg"); a path without that suffix gets ".png" appended. */
QString IconPngPath(const QString &jpgPath);

/* The summary's price line "%1 张车票/%2" ("30分钟" for price type 1, else "每局"), its
 * multiple "%1倍" and the trailing "(再加%1张车票可升级VIP专区)". */
QString SummaryPriceText(long long price, long long priceType);
QString SummaryMultipleText(long long multiple);
QString SummaryUpgradeText(long long multiple, long long price);

} // namespace games
