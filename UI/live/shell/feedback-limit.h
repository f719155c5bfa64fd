/* The feedback text's length rule, without widgets: text over the limit loses the units
 * just typed or pasted (those ending at the cursor), never half of a surrogate pair. */
#pragma once

#include <QString>

struct FeedbackCut {
	QString text;
	int cursor = 0;
	bool cut = false;
};

/* text with the cursor at cursor (in UTF-16 units).  Within limit: unchanged, cut false.
 * Otherwise the length - limit units ending at the cursor are removed, widened by one unit
 * on either side where the cut would split a pair, and the cursor goes where they were. */
FeedbackCut LimitFeedbackText(const QString &text, int cursor, int limit = 200);
