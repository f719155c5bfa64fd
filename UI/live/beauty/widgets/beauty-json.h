/* Reading the beauty configuration's cJSON nodes: a missing or mistyped member reads as
 * an empty text or 0, as every configuration number does. */
#pragma once

#include <QString>

struct cJSON;

QString BeautyJsonText(const cJSON *object, const char *key);
double BeautyJsonNumber(const cJSON *object, const char *key);
