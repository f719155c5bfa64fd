/* The audience interaction settings without widgets: the value field's rule, the guide
 * texts, and loading and storing the three child objects ("audience", "gift", "guide") of
 * the main window's settings object.  Any thread. */
#pragma once

#include <zub-data.h>

#include <QString>

namespace interact
{

/* What the dialog's controls hold. */
struct InteractValues {
	bool welcome = true;
	bool follow = true;
	bool gift = true;
	QString giftValue = "1";
	bool guide = true;
	QString guideText1;
	QString guideText2;
};

/* The value field's rule: true with the text to show instead of text (an empty text and
 * 1 to 999999 stay).  Digits are read as a 64-bit number, so a pasted number of any
 * length above the range becomes "999999"; 0 or no number becomes "1". */
bool FixGiftValue(const QString &text, QString &fixed);

/* The first guide text with the host's nickname (null: an empty name), and the second. */
QString GuideText1(const char *nick);
QString GuideText2();

/* values from the child objects of settings that exist (settings may be null); the
 * guide texts are not loaded. */
void LoadValues(zub_data_t *settings, InteractValues &values);
/* Writes values into settings' three child objects, creating those that are missing;
 * "levelClicked" is left as it is.  "giftValue" is the field's number (0 when empty). */
void StoreValues(zub_data_t *settings, const InteractValues &values);

} // namespace interact
