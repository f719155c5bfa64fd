/* The feedback text's length rule. */
#include "feedback-limit.h"

#include <algorithm>

// Works out the range to remove from the cursor, then widens it around split surrogate pairs
// before a single removal.
FeedbackCut LimitFeedbackText(const QString &text, int cursor, int limit)
{
	FeedbackCut result;
	result.text = text;
	result.cursor = cursor;
	const int n = text.size();
	if (n <= limit)
		return result;
	const int excess = n - limit;
	// With 205 units, limit 200 and cursor 3, end becomes 5 and start 0.
	int end = std::min(std::max(cursor, excess), n);
	int start = end - excess;
	if (start > 0 && text.at(start).isLowSurrogate() && text.at(start - 1).isHighSurrogate())
		--start;
	if (end < n && text.at(end).isLowSurrogate() && text.at(end - 1).isHighSurrogate())
		++end;
	result.text.remove(start, end - start);
	result.cursor = start;
	result.cut = true;
	return result;
}
