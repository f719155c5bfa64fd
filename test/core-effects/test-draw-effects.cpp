#include "core-effects-fixture.h"
