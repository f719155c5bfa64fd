/* The whole card kit: enumerations, formats, device features, cards, scanner, payload
 * identifiers and test patterns. */
#pragma once

#include "aja-kit-card.h"
#include "aja-kit-devices.h"
#include "aja-kit-enums.h"
#include "aja-kit-formats.h"
#include "aja-kit-vpid.h"
#include "aja-kit-xpt.h"
