/* The settings dialog's rules without widgets: the price kept between 1 and 300, the VIP
 * upgrade price, the multiple's combo entry and the load and save log texts.  Any
 * thread. */
#pragma once

#include <zub-data.h>

#include <QString>

#include <string>

namespace games
{

/* The price text after a change: empty stays empty; digits are read as a 64-bit number
 * (so a pasted value beyond the int range still counts as large), above 300 gives "300",
 * below 1 or no number gives "1"; a value in range is returned unchanged. */
QString ClampPriceText(const QString &text);

/* The tickets that upgrade to the VIP zone: price text times multiple text, each read as
 * a decimal integer (text that is no number counts as 0). */
long long UpgradeTickets(const QString &price, const QString &multiple);

/* The multiple combo's entry ("2" to "10") of a stored "vip_multiple": its value minus 2
 * for 2 to 10, else the first entry. */
int MultipleIndex(long long vipMultiple);

/* The info lines "load games settings:" and "save games settings:" with the object's
 * values (priceTypeLogged: the price type as the line shows it). */
std::string SettingsLogText(const char *what, zub_data_t *setting, long long priceTypeLogged);

} // namespace games
