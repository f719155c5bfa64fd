/* The settings form of the QuickSync encoders. */
#pragma once

#include "zub-properties.h"

zub_properties_t *qsv_get_properties(void *data);
