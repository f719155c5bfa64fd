/* The progress rules of the updater's window. */
#include "progress-rules.h"

// Spreads one file's percentage over the whole update by giving each of the n entries an equal
// share: with n = 4, k = 2 and p = 50 the result is 50 + 12.5, cut to 62.
int DownloadProgressTotal(const UpdateData &data, const QString &key, int p)
{
	if (data.update_type == 0)
		return p;
	const int n = (int)data.increase_data.size();
	if (n == 0)
		return p;
	const std::string name = key.toStdString();
	int k = 0;
	for (int i = 0; i < n; ++i)
		if (data.increase_data[i].file_name == name) {
			k = i;
			break;
		}
	if (k == n - 1 && p >= 96)
		return 100;
	return (int)((k > 0 ? k * 100 / n : 0) + (100.0 / n) * (p / 100.0));
}

bool DownloadProgressShown(int total)
{
	return total > 3;
}

bool ReplacementProgressShown(int p)
{
	return p >= 4;
}
