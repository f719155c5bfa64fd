/* What the window's progress bar and text show for a report: the download's overall
 * percentage across the entries of an incremental update, and which values are shown at
 * all.  Free of widgets. */
#pragma once

#include "update-file.h"

#include <QString>

/* The overall download percentage for the download service's report (key, p) under
 * data (the last update description received; update_type 0 when none was): p itself
 * for a full update; else with n entries and k the index of the first entry named key
 * (0 when none is), 100 when k is the last and p >= 96, else k * 100 / n (integers) plus
 * (100 / n) * (p / 100), truncated. */
int DownloadProgressTotal(const UpdateData &data, const QString &key, int p);

/* Download totals above 3 and replacement percentages of 4 or more are shown. */
bool DownloadProgressShown(int total);
bool ReplacementProgressShown(int p);
