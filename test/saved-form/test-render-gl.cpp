#include "saved-test.h"
