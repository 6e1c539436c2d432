#pragma once
// Readable QString values in test failure messages.
#include "support/qt_print.h"
