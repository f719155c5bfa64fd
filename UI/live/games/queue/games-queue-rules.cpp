/* The queue window's widget-free rules. */
#include "games-queue-rules.h"

#include "live-endpoints.h"

#include <QUrl>

namespace games
{

namespace
{

// fromUtf8 turns a null pointer into an empty string, so a missing key needs no check.
QString Text(zub_data_t *data, const char *key)
{
	return QString::fromUtf8(zub_data_get_string(data, key));
}

} // namespace

// Copies the values into the card's own strings, so the card stays valid after the record is
// released. "vip" is the zone mark that FillZone writes into the record before it builds the row.
zub_user_card_t ReadUserCard(zub_data_t *record)
{
	zub_user_card_t card;
	card.vip = (int)zub_data_get_int(record, "vip");
	card.btnEnable = (int)zub_data_get_int(record, "btnEnable");
	card.age = (int)zub_data_get_int(record, "age");
	card.taviid = Text(record, "taviid");
	card.name = Text(record, "name");
	card.avatar = Text(record, "avatar");
	card.sex = Text(record, "sex");
	card.teamStatus = zub_data_get_int(record, "teamStatus") != 0;
	card.ticketsDesc = Text(record, "ticketsDesc");
	card.vipTicketsDesc = Text(record, "vipTicketsDesc");
	zub_data_array_t *icons = zub_data_get_array(record, "icons");
	for (size_t i = 0, n = zub_data_array_count(icons); i < n; i++) {
		zub_data_t *icon = zub_data_array_item(icons, i);
		// An icon entry without text still adds an empty string, so the list keeps one element per
		// entry.
		card.icons.append(Text(icon, "icon"));
		zub_data_release(icon);
	}
	zub_data_array_release(icons);
	return card;
}

// teamStatus decides text and colour before btnEnable is looked at, while clickable follows
// btnEnable alone: teamed and not enabled gives the pink look without a click.
ButtonLook RowButtonLook(bool btnEnable, bool teamStatus)
{
	static const char pink[] =
	    "QToolButton{background:qlineargradient(x1:0,y1:0,x2:1,y2:0,stop:0 "
	    "rgba(255,19,133,1),stop:1 rgba(255,69,166,1));border-radius:12px;font-size:12px;"
	    "color:rgba(255,255,255,1);}";
	static const char teal[] = "QToolButton{background-color:rgb(1,209,192);border-radius:12px;"
				   "font-size:12px;color:rgba(255,255,255,1);}";
	static const char grey[] = "QToolButton{background-color:rgb(80,80,80);border-radius:12px;"
				   "font-size:12px;color:rgba(200,200,200,1);}";
	ButtonLook look;
	look.text = QString::fromUtf8(teamStatus ? "结束开黑" : "游戏资料");
	look.style = teamStatus ? pink : btnEnable ? teal : grey;
	look.clickable = btnEnable;
	return look;
}

QString AgeBadgeColour(const QString &sex)
{
	return sex == "M" ? "#4cd3ea" : "#ff79b8";
}

bool IsServicePictureUrl(const QString &url)
{
	const QUrl picture(url, QUrl::StrictMode);
	const QUrl host(QString::fromStdString(GetLiveEndpoints().image_base));
	// The empty-host test matters when the image base has no host either, as two empty hosts would
	// compare equal. With 443 as the default, an address without a port matches one that names
	// 443.
	return picture.isValid() && picture.scheme() == "https" && picture.userInfo().isEmpty() &&
	       !picture.host().isEmpty() &&
	       picture.host().compare(host.host(), Qt::CaseInsensitive) == 0 &&
	       picture.port(443) == host.port(443);
}

QString IconPngPath(const QString &jpgPath)
{
	// Cuts the four characters of the suffix: "jpg/7.jpg" becomes "jpg/7.png". The test is
	// case-sensitive, so "7.JPG" becomes "7.JPG.png".
	if (jpgPath.endsWith(".jpg"))
		return jpgPath.left(jpgPath.size() - 4) + ".png";
	return jpgPath + ".png";
}

QString SummaryPriceText(long long price, long long priceType)
{
	return QString::fromUtf8("%1 张车票/%2")
	    .arg(price)
	    .arg(QString::fromUtf8(priceType == 1 ? "30分钟" : "每局"));
}

QString SummaryMultipleText(long long multiple)
{
	return QString::fromUtf8("%1倍").arg(multiple);
}

QString SummaryUpgradeText(long long multiple, long long price)
{
	// The same product as UpgradeTickets in the settings dialog: multiple 3 at price 30 gives 90.
	return QString::fromUtf8("(再加%1张车票可升级VIP专区)").arg(multiple * price);
}

} // namespace games
