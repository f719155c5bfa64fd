/* The settings dialog's widget-free rules. */
#include "games-setting-rules.h"

#include <cinttypes>
#include <cstdio>

namespace games
{

namespace
{

// Both ends are in the range. The price field's tooltip spells out 1 and 300 as text, so the two
// must change together.
constexpr long long kMinPrice = 1;
constexpr long long kMaxPrice = 300;

/* The decimal value of text, 0 when it is no number; a number beyond 64 bits reads as
 * the largest value. */
long long DecimalValue(const QString &text)
{
	bool ok = false;
	const long long value = text.toLongLong(&ok);
	if (ok)
		return value;
	// toLongLong fails on overflow as well as on text that is no number; a string of digits alone
	// can only have overflowed. Starting from isEmpty keeps empty text from passing as digits.
	bool digits = !text.isEmpty();
	for (const QChar c : text)
		digits = digits && c >= '0' && c <= '9';
	return digits ? INT64_MAX : 0;
}

} // namespace

QString ClampPriceText(const QString &text)
{
	if (text.isEmpty())
		return text;
	const long long value = DecimalValue(text);
	if (value > kMaxPrice)
		return QString::number(kMaxPrice);
	if (value < kMinPrice)
		return QString::number(kMinPrice);
	return text;
}

long long UpgradeTickets(const QString &price, const QString &multiple)
{
	return DecimalValue(price) * DecimalValue(multiple);
}

int MultipleIndex(long long vipMultiple)
{
	// Relies on LoadSettings filling the combo with 2 to 10 in order: 2 gives index 0, 10 gives 8,
	// and 0 or 15 gives 0.
	return vipMultiple >= 2 && vipMultiple <= 10 ? (int)vipMultiple - 2 : 0;
}

std::string SettingsLogText(const char *what, zub_data_t *setting, long long priceTypeLogged)
{
	// A missing value becomes "", because a null pointer for %s is undefined.
	auto text = [setting](const char *key) {
		const char *value = zub_data_get_string(setting, key);
		return value ? value : "";
	};
	const char *format =
		 "%s games settings:\n\tnick           : %s\n\tgame_name      : %s\n\tregion     "
		 "    : %s\n\tprice          : %d\n\tprice_type     : %d\n\tvip_multiple   : "
		 "%d\n\tgame_enable    : %d\n\tdesc           : %s\n";
	auto print = [&](char *out, size_t size) {
		return snprintf(out, size, format, what, text("nick"), text("game_name"), text("region"),
		 (int)zub_data_get_int(setting, "price"), (int)priceTypeLogged,
		 (int)zub_data_get_int(setting, "vip_multiple"),
		 (int)zub_data_get_int(setting, "game_enable"), text("desc"));
	};
	// The first pass writes nothing and returns the length; the extra byte is for the terminating
	// NUL, which the second resize cuts off again.
	std::string line((size_t)print(nullptr, 0) + 1, '\0');
	line.resize((size_t)print(&line[0], line.size()));
	return line;
}

} // namespace games
