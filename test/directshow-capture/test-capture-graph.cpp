#include "dshow-test.h"
