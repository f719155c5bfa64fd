/* The audience interaction settings rules. */
#include "interact-settings.h"

namespace interact
{

// Held as long long so that it compares with the result of toLongLong without narrowing.
static const long long kMaxGiftValue = 999999;

// Returns false with fixed untouched when text may stay. An empty text is let through first, so
// the user can clear the field while typing.
bool FixGiftValue(const QString &text, QString &fixed)
{
	if (text.isEmpty())
		return false;
	// Tells a number that is too long from text that is no number, since toLongLong fails on both:
	// "99999999999999999999" becomes "999999", while "12a" becomes "1". The test below 128 is
	// needed because isDigit also accepts the digits of other scripts.
	bool all_digits = true;
	for (QChar c : text)
		all_digits = all_digits && c.isDigit() && c.unicode() < 128;
	bool ok = false;
	const long long value = text.toLongLong(&ok);
	/* A run of digits too long for 64 bits is still far above the range. */
	if (all_digits && (!ok || value > kMaxGiftValue)) {
		fixed = QString::number(kMaxGiftValue);
		return true;
	}
	// Negative numbers such as "-5" parse well but end here too, with 0.
	if (!ok || value <= 0) {
		fixed = "1";
		return true;
	}
	return false;
}

QString GuideText1(const char *nick)
{
	return QString::fromUtf8(
		   "欢迎来到【%1】直播间，点关注不迷路，小喜欢您就点关注，大喜欢您就送"
		   "礼物，事不宜迟赶紧行动!")
	    .arg(QString::fromUtf8(nick ? nick : ""));
}

QString GuideText2()
{
	return QString::fromUtf8(
	    "有种喜欢叫关注。有种关心叫守护。有种告白叫陪伴。点关注不迷路。进粉"
	    "丝当守护，刷点小礼物。");
}

void LoadValues(zub_data_t *settings, InteractValues &values)
{
	if (!settings)
		return;
	// A missing child leaves its fields in values as the caller set them. Each child fetched is
	// released again in its own block.
	if (zub_data_t *audience = zub_data_get_obj(settings, "audience")) {
		values.welcome = zub_data_get_bool(audience, "welcomeClicked");
		values.follow = zub_data_get_bool(audience, "followClicked");
		zub_data_release(audience);
	}
	if (zub_data_t *gift = zub_data_get_obj(settings, "gift")) {
		values.gift = zub_data_get_bool(gift, "giftClicked");
		values.giftValue = QString::number(zub_data_get_int(gift, "giftValue"));
		zub_data_release(gift);
	}
	if (zub_data_t *guide = zub_data_get_obj(settings, "guide")) {
		values.guide = zub_data_get_bool(guide, "guideClicked");
		zub_data_release(guide);
	}
}

// Either way the caller gets a reference that it must release. A new child is not yet attached to
// settings; StoreValues does that.
static zub_data_t *ChildOrNew(zub_data_t *settings, const char *name)
{
	zub_data_t *child = zub_data_get_obj(settings, name);
	return child ? child : zub_data_create();
}

void StoreValues(zub_data_t *settings, const InteractValues &values)
{
	// Existing children are reused instead of replaced, so keys that are not written below
	// survive.
	zub_data_t *audience = ChildOrNew(settings, "audience");
	zub_data_t *gift = ChildOrNew(settings, "gift");
	zub_data_t *guide = ChildOrNew(settings, "guide");
	zub_data_set_bool(audience, "welcomeClicked", values.welcome);
	zub_data_set_bool(audience, "followClicked", values.follow);
	zub_data_set_bool(gift, "giftClicked", values.gift);
	bool ok = false;
	const long long value = values.giftValue.toLongLong(&ok);
	zub_data_set_int(gift, "giftValue", ok ? value : 0);
	zub_data_set_bool(guide, "guideClicked", values.guide);
	zub_data_set_string(guide, "GuideText1", values.guideText1.toUtf8().constData());
	zub_data_set_string(guide, "GuideText2", values.guideText2.toUtf8().constData());
	// Attaching must come before the releases: a child newly made by ChildOrNew has no other
	// holder until then.
	zub_data_set_obj(settings, "audience", audience);
	zub_data_set_obj(settings, "gift", gift);
	zub_data_set_obj(settings, "guide", guide);
	zub_data_release(audience);
	zub_data_release(gift);
	zub_data_release(guide);
}

} // namespace interact
